#pragma once
// The embedded database's handles and the calls every user of the log file makes: the store,
// the reader, the floor's queue, the lots' places and the serial numbers. No other file of the
// program calls the database's library. A call that fails says so by its value (false, empty,
// nothing) and sets `problem` to the database's own words: a writer never throws, as a record
// the database refuses goes to the spool with the reason.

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

// The database file `path` opened with `flags` (SQLITE_OPEN_...); nothing, with `problem`, when
// it cannot be.
Db OpenDb(const std::string& path, int flags, std::string& problem);

// Every open of a log file to write goes through here: the database file `path` opened with
// `flags` (SQLITE_OPEN_...), following no link; nothing, with `problem` ("PATH: REASON"), when a
// link or what is no regular file of one name is at its path or at one of its journal's, or the
// open fails.
// Until KnownForALog(db) says the database is a production log, its close folds no write-ahead
// journal into its file, so that a database of another program's is left as it was.
Db OpenLogFile(const std::string& path, int flags, std::string& problem);
void KnownForALog(sqlite3* db);

// Statements on `db` wait up to `ms` for another program's lock before they fail as busy.
void WaitWhenBusy(sqlite3* db, int ms);
// True when `problem` is the database's word for a lock another program holds.
bool Busy(const std::string& problem);
// The rows the last statement on `db` changed.
int Changes(sqlite3* db);

// Runs `sql`; false, with `problem`, when it fails.
bool Exec(sqlite3* db, const char* sql, std::string& problem);
// The statement of `sql` (prepared with `flags`); empty, with `problem`, when it cannot be.
StatementHandle Prepare(sqlite3* db, std::string_view sql, std::string& problem,
                        unsigned flags = 0);

void Bind(sqlite3_stmt* s, int at, std::string_view text);
void Bind(sqlite3_stmt* s, int at, int64_t value);
// A NULL where there is no value.
void Bind(sqlite3_stmt* s, int at, const std::optional<int64_t>& value);
void BindNull(sqlite3_stmt* s, int at);

// Where a step of a statement stood: on a row, at the statement's end, or at a fault.
enum class Stepped { Row, End, Fault };
// Steps `s`; a fault sets `problem`.
Stepped NextRow(sqlite3_stmt* s, std::string& problem);
// Steps `s` to its end and readies it to be bound and run again; false, with `problem`, on a
// fault.
bool Run(sqlite3_stmt* s, std::string& problem);
// Readies `s` to run again, its parameters unbound.
void Reset(sqlite3_stmt* s);

// A column of the row `s` stands on, from 0. A NULL is empty text, or none.
std::string_view Text(sqlite3_stmt* s, int column);
std::optional<std::string> OptionalText(sqlite3_stmt* s, int column);
int64_t Int(sqlite3_stmt* s, int column);
std::optional<int64_t> OptionalInt(sqlite3_stmt* s, int column);

// True when the table `table` of `db` has the column `column`.
bool HasColumn(sqlite3* db, const char* table, const char* column);

// The first column of the first row of `sql` as text, empty without a row; nothing, with
// `problem`, on a fault.
std::optional<std::string> TextOf(sqlite3* db, const char* sql, std::string& problem);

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
