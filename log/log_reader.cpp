#include "log/log_reader.h"

#include <sys/stat.h>

#include "host/escape.h"
#include "log/schema.h"

namespace trimlex::prodlog {

namespace {

// The schema version the log at `db` names; nothing when it has no version table.
std::optional<int64_t> VersionOf(sqlite3* db) {
  try {
    Statement s(db, "SELECT max(version) FROM schema_version");
    if (!s.Step()) return std::nullopt;
    return s.OptionalInt(0);
  } catch (const LogError&) {
    return std::nullopt;
  }
}

}  // namespace

std::unique_ptr<LogReader> LogReader::Open(const std::string& path, std::string& problem) {
  const std::string shown = EscapeControls(path);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    problem = "no production log at " + shown;
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    problem = shown + " is not a file";
    return nullptr;
  }
  sqlite3* db = nullptr;
  // One thread reads: no lock around each call for a column.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    problem = "cannot open the production log " + shown + ": " + sqlite3_errmsg(db);
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<LogReader> reader(new LogReader(db));
  // A writer holds its lock for one record at a time: wait that long rather than fail.
  sqlite3_busy_timeout(db, 5000);
  const std::optional<int64_t> version = VersionOf(db);
  if (!version || *version < 1) {
    problem = shown + " is not a production log (it has no schema version)";
    return nullptr;
  }
  if (*version > kSchemaVersion) {
    problem = "the production log " + shown + " has schema version " + std::to_string(*version) +
              ", newer than the version " + std::to_string(kSchemaVersion) +
              " this trimlex9 reads: use a newer trimlex9";
    return nullptr;
  }
  reader->version_ = *version;
  return reader;
}

LogReader::~LogReader() {
  sqlite3_close(db_);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK)
    throw LogError(sqlite3_errmsg(db));
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

void Statement::Bind(int index, std::string_view text) {
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK)
    throw LogError(sqlite3_errmsg(db_));
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw LogError(sqlite3_errmsg(db_));
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
}

std::string_view Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  return {text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}

int64_t Statement::Int(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::optional<int64_t> Statement::OptionalInt(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  return Int(column);
}

}  // namespace trimlex::prodlog
