#include "log/sqlite_schema.h"

#include <optional>

#include "log/schema.h"
#include "log/sqlite_db.h"

namespace trimlex::prodlog {

namespace {

// The one integer the query gives; nothing when it gives no row or fails.
std::optional<int64_t> QueryInt(sqlite3* db, const char* sql, std::string& problem) {
  const std::optional<std::optional<int64_t>> value = Step(db, sql, problem);
  return value ? *value : std::nullopt;
}

}  // namespace

std::optional<int64_t> LogVersion(sqlite3* db, const std::string& path, std::string& problem) {
  // One statement, so that what it sees is of one moment while another program makes the log:
  // 1 for a log's version table, 2 for the tables of something else, 0 for an empty database.
  const std::optional<int64_t> kind = QueryInt(
      db,
      "SELECT CASE WHEN EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
      "'schema_version') THEN 1 WHEN EXISTS (SELECT 1 FROM sqlite_master) THEN 2 ELSE 0 END",
      problem);
  if (!kind) return std::nullopt;
  if (*kind == 0) return 0;
  if (*kind == 2) {
    // A database of something else is left as it is: the log's tables go only into an empty one.
    problem = path + " is not a production log";
    return std::nullopt;
  }
  const std::optional<int64_t> version =
      QueryInt(db, "SELECT version FROM schema_version", problem);
  if (!version && problem.empty()) problem = "the log's schema version is missing";
  return version;
}

namespace {

bool MigrateInside(sqlite3* db, const std::string& path, std::string& problem) {
  const std::optional<int64_t> version = LogVersion(db, path, problem);
  if (!version) return false;
  if (*version > kSchemaVersion) {
    problem = path + " is a production log of schema version " + std::to_string(*version) +
              ", newer than this program's " + std::to_string(kSchemaVersion) +
              ": write it with a newer trimlex9";
    return false;
  }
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
