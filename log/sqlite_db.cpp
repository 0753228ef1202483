#include "log/sqlite_db.h"

namespace trimlex::prodlog {

void CloseDb::operator()(sqlite3* db) const {
  sqlite3_close_v2(db);
}

void FinalizeStatement::operator()(sqlite3_stmt* s) const {
  sqlite3_finalize(s);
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
  sqlite3_bind_text(s, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void Bind(sqlite3_stmt* s, int at, int64_t value) {
  sqlite3_bind_int64(s, at, value);
}

void Bind(sqlite3_stmt* s, int at, const std::optional<int64_t>& value) {
  if (value) {
    Bind(s, at, *value);
  } else {
    sqlite3_bind_null(s, at);
  }
}

bool EndTransaction(sqlite3* db, bool ok, std::string& problem) {
  if (ok && Exec(db, "COMMIT", problem)) return true;
  std::string ignored;
  Exec(db, "ROLLBACK", ignored);
  return false;
}

}  // namespace trimlex::prodlog
