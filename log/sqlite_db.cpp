#include "log/sqlite_db.h"

#include <filesystem>

#include "host/file_system.h"

namespace trimlex::prodlog {

namespace {

// Why the database's files at `path` may not be written: the file itself and its journals'.
std::string LogFilesRefusal(const std::string& path) {
  for (const char* end : {"", "-journal", "-wal", "-shm"})
    if (std::string reason = files::InPlaceRefusal(path + end); !reason.empty())
      return path + end + ": " + reason;
  return "";
}

}  // namespace

void CloseDb::operator()(sqlite3* db) const {
  sqlite3_close_v2(db);
}

void FinalizeStatement::operator()(sqlite3_stmt* s) const {
  sqlite3_finalize(s);
}

Db OpenDb(const std::string& path, int flags, std::string& problem) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Db db(raw);
  if (opened == SQLITE_OK) return db;
  problem = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(opened);
  return nullptr;
}

Db OpenLogFile(const std::string& path, int flags, std::string& problem) {
  // The database writes its files in place: what is at their paths is looked at first, so that
  // a FIFO, on which a read would wait for ever, is never opened; no link is followed.
  problem = LogFilesRefusal(path);
  if (!problem.empty()) return nullptr;
  // The database refuses a link anywhere in the name it is given; a link among the folders is
  // the user's to make, so it is given the folder's own path.
  std::error_code ignored;
  const std::filesystem::path name(path);
  const std::filesystem::path folder =
      std::filesystem::canonical(name.has_parent_path() ? name.parent_path() : ".", ignored);
  const std::string real = folder.empty() ? path : (folder / name.filename()).string();
  Db db = OpenDb(real, flags | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE, problem);
  if (!db) {
    problem = path + ": " + problem;
    return nullptr;
  }
  // Until it is known for a log, a database is only read: the last connection's close would
  // fold another program's write-ahead journal into its file.
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  return db;
}

void KnownForALog(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
}

void WaitWhenBusy(sqlite3* db, int ms) {
  sqlite3_busy_timeout(db, ms);
}

bool Busy(const std::string& problem) {
  return problem == sqlite3_errstr(SQLITE_BUSY);
}

int Changes(sqlite3* db) {
  return sqlite3_changes(db);
}

bool Exec(sqlite3* db, const char* sql, std::string& problem) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  problem = sqlite3_errmsg(db);
  return false;
}

StatementHandle Prepare(sqlite3* db, std::string_view sql, std::string& problem, unsigned flags) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &s, nullptr) !=
      SQLITE_OK)
    problem = sqlite3_errmsg(db);
  return StatementHandle(s);
}

void Bind(sqlite3_stmt* s, int at, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may end before the
  // statement is stepped.
  sqlite3_bind_text(s, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void Bind(sqlite3_stmt* s, int at, int64_t value) {
  sqlite3_bind_int64(s, at, value);
}

void Bind(sqlite3_stmt* s, int at, const std::optional<int64_t>& value) {
  if (value) {
    Bind(s, at, *value);
  } else {
    BindNull(s, at);
  }
}

Stepped NextRow(sqlite3_stmt* s, std::string& problem) {
  const int step = sqlite3_step(s);
  if (step == SQLITE_ROW) return Stepped::Row;
  if (step == SQLITE_DONE) return Stepped::End;
  problem = sqlite3_errmsg(sqlite3_db_handle(s));
  return Stepped::Fault;
}

bool Run(sqlite3_stmt* s, std::string& problem) {
  const int step = sqlite3_step(s);
  if (step != SQLITE_DONE) problem = sqlite3_errmsg(sqlite3_db_handle(s));
  Reset(s);
  return step == SQLITE_DONE;
}

void Reset(sqlite3_stmt* s) {
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
}

std::string_view Text(sqlite3_stmt* s, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  if (text == nullptr) return {};
  return {text, static_cast<size_t>(sqlite3_column_bytes(s, column))};
}

std::optional<std::string> OptionalText(sqlite3_stmt* s, int column) {
  if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
  return std::string(Text(s, column));
}

int64_t Int(sqlite3_stmt* s, int column) {
  return sqlite3_column_int64(s, column);
}

std::optional<int64_t> OptionalInt(sqlite3_stmt* s, int column) {
  if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
  return Int(s, column);
}

bool HasColumn(sqlite3* db, const char* table, const char* column) {
  return sqlite3_table_column_metadata(db, nullptr, table, column, nullptr, nullptr, nullptr,
                                       nullptr, nullptr) == SQLITE_OK;
}

std::optional<std::string> TextOf(sqlite3* db, const char* sql, std::string& problem) {
  const StatementHandle s = Prepare(db, sql, problem);
  if (!s) return std::nullopt;
  const Stepped at = NextRow(s.get(), problem);
  if (at == Stepped::Fault) return std::nullopt;
  return std::string(at == Stepped::Row ? Text(s.get(), 0) : "");
}

void BindNull(sqlite3_stmt* s, int at) {
  sqlite3_bind_null(s, at);
}

bool EndTransaction(sqlite3* db, bool ok, std::string& problem) {
  if (ok && Exec(db, "COMMIT", problem)) return true;
  // The rollback's own error is set aside, so `problem` keeps the reason the transaction failed.
  std::string ignored;
  Exec(db, "ROLLBACK", ignored);
  return false;
}

}  // namespace trimlex::prodlog
