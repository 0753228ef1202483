#pragma once
// The embedded database's handles and the few calls every user of the log file makes, each
// reporting a failure in the database's own words.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trimlex::prodlog {

struct CloseDb {
  void operator()(sqlite3* db) const;
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

struct FinalizeStatement {
  void operator()(sqlite3_stmt* s) const;
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Runs `sql`; false, with `problem`, when it fails.
bool Exec(sqlite3* db, const char* sql, std::string& problem);
// The statement of `sql` (prepared with `flags`); empty, with `problem`, when it cannot be.
StatementHandle Prepare(sqlite3* db, std::string_view sql, std::string& problem,
                        unsigned flags = 0);

void Bind(sqlite3_stmt* s, int at, std::string_view text);
void Bind(sqlite3_stmt* s, int at, int64_t value);
// A NULL where there is no value.
void Bind(sqlite3_stmt* s, int at, const std::optional<int64_t>& value);

// Binds `values` in turn to a statement of `sql` and steps it once: the first row's first
// column, empty when there is no row or it is NULL; nothing, with `problem` set, on an error.
template <typename... Values>
std::optional<std::optional<int64_t>> Step(sqlite3* db, const char* sql, std::string& problem,
                                           const Values&... values) {
  const StatementHandle s = Prepare(db, sql, problem);
  if (!s) return std::nullopt;
  int at = 0;
  (Bind(s.get(), ++at, values), ...);
  const int step = sqlite3_step(s.get());
  if (step == SQLITE_ROW)
    return sqlite3_column_type(s.get(), 0) == SQLITE_NULL
               ? std::optional<int64_t>{}
               : std::optional<int64_t>{sqlite3_column_int64(s.get(), 0)};
  if (step == SQLITE_DONE) return std::optional<int64_t>{};
  problem = sqlite3_errmsg(db);
  return std::nullopt;
}

// Ends the transaction under way: commits when `ok`, else (or when the commit fails) rolls
// back; true when the commit went through.
bool EndTransaction(sqlite3* db, bool ok, std::string& problem);

}  // namespace trimlex::prodlog
