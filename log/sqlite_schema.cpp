/*
 * Brings a log database to kSchemaVersion inside one transaction. MigrateSqlite begins it,
 * MigrateInside reads the version, refuses a foreign or newer database and runs the steps still
 * lacking, and EndTransaction commits or, on a failure, rolls the whole upgrade back.
 */
#include "log/sqlite_schema.h"

#include <optional>

#include "log/schema.h"
#include "log/sqlite_db.h"

namespace trimlex::prodlog {

namespace {

// The one integer the query gives; nothing when it gives no row or fails.
std::optional<int64_t> QueryInt(sqlite3* db, const char* sql, std::string& problem) {
  sqlite3_stmt* s = nullptr;
  std::optional<int64_t> value;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
    problem = sqlite3_errmsg(db);
    return value;
  }
  const int step = sqlite3_step(s);
  if (step == SQLITE_ROW) value = sqlite3_column_int64(s, 0);
  if (step != SQLITE_ROW && step != SQLITE_DONE) problem = sqlite3_errmsg(db);
  sqlite3_finalize(s);
  return value;
}

bool MigrateInside(sqlite3* db, const std::string& path, std::string& problem) {
  const std::optional<int64_t> known = QueryInt(
      db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'",
      problem);
  if (!known) return false;
  std::optional<int64_t> version = int64_t{0};
  if (*known > 0) version = QueryInt(db, "SELECT version FROM schema_version", problem);
  if (!version) {
    // A query without a row leaves `problem` untouched, so an empty one here means the table holds
    // no version; this counts on `problem` being empty on entry.
    if (problem.empty()) problem = "the log's schema version is missing";
    return false;
  }
  // A database of something else is left as it is: the log's tables go only into an empty one.
  if (*known == 0) {
    const std::optional<int64_t> others =
        QueryInt(db, "SELECT count(*) FROM sqlite_master", problem);
    if (!others) return false;
    if (*others > 0) {
      problem = path + " is not a production log";
      return false;
    }
  }
  if (*version > kSchemaVersion) {
    problem = path + " is a production log of schema version " + std::to_string(*version) +
              ", newer than this program's " + std::to_string(kSchemaVersion) +
              ": write it with a newer trimlex9";
    return false;
  }
  // From version 3, entries 3 and 4 run and give 5; a new database starts at 0 and runs all five.
  // The steps do not raise the stored version themselves, so it is written once after the last of
  // them.
  for (int64_t v = *version; v < kSchemaVersion; ++v)
    if (!Exec(db, std::string(kMigrations[v]).c_str(), problem)) return false;
  return *version == kSchemaVersion ||
         Exec(db, ("UPDATE schema_version SET version = " + std::to_string(kSchemaVersion)).c_str(),
              problem);
}

}  // namespace

bool MigrateSqlite(sqlite3* db, const std::string& path, std::string& problem) {
  // IMMEDIATE takes the write lock before the version is read, so two programs that start together
  // cannot both run the same step.
  if (!Exec(db, "BEGIN IMMEDIATE", problem)) return false;
  return EndTransaction(db, MigrateInside(db, path, problem), problem);
}

}  // namespace trimlex::prodlog
