/*
 * Opens a production log in stages, each refusing with its own one-line problem: the path, the
 * database, then the schema version. A reader is handed out only after its version is stored,
 * since the choice of columns depends on it. Statement turns the faults of preparing and stepping
 * into LogError, so a report's loop can run without checking each call.
 */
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
    // max() yields a row even over an empty table, with null in it, so the missing version shows
    // here and not as a missing row.
    return s.OptionalInt(0);
  } catch (const LogError&) {
    // SQLite may not look at a file's contents until the first query, so a file that is no
    // database can fail here; that counts as having no version.
    return std::nullopt;
  }
}

}  // namespace

std::unique_ptr<LogReader> LogReader::Open(const std::string& path, std::string& problem) {
  // The escaped path is for the messages only; stat and the open take the path as given.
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
  // One thread reads: no lock around each call for a column.
  std::string why;
  prodlog::Db db = OpenDb(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, why);
  if (!db) {
    problem = "cannot open the production log " + shown + ": " + why;
    return nullptr;
  }
  // A writer holds its lock for one record at a time: wait that long rather than fail.
  WaitWhenBusy(db.get(), 5000);
  std::unique_ptr<LogReader> reader(new LogReader(std::move(db)));
  const std::optional<int64_t> version = VersionOf(reader->Db());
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

Statement::Statement(sqlite3* db, std::string_view sql) {
  std::string problem;
  stmt_ = Prepare(db, sql, problem);
  if (!stmt_) throw LogError(problem);
}

void Statement::Bind(int index, std::string_view text) {
  prodlog::Bind(stmt_.get(), index, text);
}

bool Statement::Step() {
  std::string problem;
  const Stepped at = NextRow(stmt_.get(), problem);
  if (at == Stepped::Fault) throw LogError(problem);
  // False means that the rows have ended, as a fault has already been thrown.
  return at == Stepped::Row;
}

void Statement::Reset() {
  prodlog::Reset(stmt_.get());
}

std::string_view Statement::Text(int column) const {
  return prodlog::Text(stmt_.get(), column);
}

int64_t Statement::Int(int column) const {
  return prodlog::Int(stmt_.get(), column);
}

std::optional<int64_t> Statement::OptionalInt(int column) const {
  return prodlog::OptionalInt(stmt_.get(), column);
}

}  // namespace trimlex::prodlog
