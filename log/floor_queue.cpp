#include "log/floor_queue.h"

#include <sys/stat.h>

#include <string_view>

#include "log/sqlite_schema.h"
#include "log/sqlite_store.h"
#include "log/status_rows.h"

namespace trimlex::prodlog {

namespace {

// The waiting records above a row, oldest first: the row number, then kOperationColumns (all of
// the table's columns, so that a column a migration adds travels too).
std::string WaitingSql() {
  std::string sql = "SELECT o.rowid";
  for (std::string_view c : kOperationColumns)
    sql += ", o." + std::string(c);
  return sql +
         " FROM operations o WHERE o.rowid > ?1 AND NOT EXISTS (SELECT 1 FROM floor_sent f "
         "WHERE f.server = ?2 AND f.id = o.id) ORDER BY o.rowid LIMIT ?3";
}
constexpr const char* kStepsSql =
    "SELECT operation_id, seq, step, result FROM steps WHERE operation_id = ?1 ORDER BY seq";
constexpr const char* kCountSql =
    "SELECT count(*) FROM operations o WHERE o.rowid > ?1 AND NOT EXISTS (SELECT 1 FROM "
    "floor_sent f WHERE f.server = ?2 AND f.id = o.id)";
constexpr const char* kLastRowSql = "SELECT coalesce(max(rowid), 0) FROM operations";
constexpr const char* kConfirmSql = "INSERT OR IGNORE INTO floor_sent (server, id) VALUES (?1, ?2)";

// Columns `from` to `from + count - 1` of the row `s` stands on.
FloorRow RowOf(sqlite3_stmt* s, int from, int count) {
  FloorRow row;
  for (int c = from; c < from + count; ++c)
    row.push_back(OptionalText(s, c));
  return row;
}

bool ReadSteps(sqlite3_stmt* steps, const std::string& id, FloorBatch& batch,
               std::string& problem) {
  Bind(steps, 1, id);
  Stepped at;
  while ((at = NextRow(steps, problem)) == Stepped::Row)
    batch.Steps.push_back(RowOf(steps, 0, static_cast<int>(kStepColumns.size())));
  Reset(steps);
  return at == Stepped::End;
}

// True once the log's writer has set the file up for readers beside it: the database in the
// write-ahead journal's mode. Asked of the library: a descriptor of our own on the file would,
// once closed, drop every lock this program's other connections hold on it, and another
// program would then take the log for unused and fold its journal away under them.
bool InWal(sqlite3* db) {
  std::string ignored;
  return TextOf(db, "PRAGMA journal_mode", ignored) == "wal";
}

}  // namespace

std::unique_ptr<FloorQueue> FloorQueue::Open(const std::string& path, const std::string& server,
                                             std::string& problem) {
  problem.clear();
  // A log not made yet is looked at again later.
  struct stat made {};
  if (stat(path.c_str(), &made) != 0) return nullptr;
  Db opened = OpenLogFile(path, SQLITE_OPEN_READWRITE, problem);
  if (!opened) return nullptr;
  sqlite3* db = opened.get();
  std::unique_ptr<FloorQueue> queue(new FloorQueue(std::move(opened), server));
  WaitWhenBusy(db, kBusyTimeoutMs);
  // So is one its writer has not set up yet: its journal, its tables.
  if (!InWal(db) || !HasColumn(db, "schema_version", "version")) return nullptr;
  if (!MigrateSqlite(db, path, problem)) return nullptr;
  KnownForALog(db);
  return queue;
}

FloorQueue::~FloorQueue() = default;

bool FloorQueue::Next(int limit, FloorBatch& batch, std::string& problem) {
  batch = FloorBatch{};
  // One snapshot: the waiting records, their steps and the last row agree.
  if (!Exec(db_.get(), "BEGIN", problem)) return false;
  static const std::string waitingSql = WaitingSql();
  const StatementHandle waiting = Prepare(db_.get(), waitingSql, problem),
                        steps = Prepare(db_.get(), kStepsSql, problem),
                        last = Prepare(db_.get(), kLastRowSql, problem);
  bool ok = waiting && steps && last;
  if (ok) {
    Bind(waiting.get(), 1, after_);
    Bind(waiting.get(), 2, server_);
    Bind(waiting.get(), 3, int64_t{limit});
  }
  Stepped at = Stepped::End;
  while (ok && (at = NextRow(waiting.get(), problem)) == Stepped::Row) {
    batch.LastRowId = Int(waiting.get(), 0);
    batch.Operations.push_back(RowOf(waiting.get(), 1, static_cast<int>(kOperationColumns.size())));
    ok = ReadSteps(steps.get(), batch.Operations.back()[0].value_or(""), batch, problem);
  }
  ok = ok && at == Stepped::End;
  // None waits: every row so far is confirmed, and the next query starts above them.
  if (ok && batch.Operations.empty()) {
    ok = NextRow(last.get(), problem) == Stepped::Row;
    if (ok) after_ = Int(last.get(), 0);
  }
  std::string ignored;
  Exec(db_.get(), "COMMIT", ignored);
  return ok;
}

bool FloorQueue::Confirm(const FloorBatch& batch, std::string& problem) {
  if (!Exec(db_.get(), "BEGIN IMMEDIATE", problem)) return false;
  const StatementHandle confirm = Prepare(db_.get(), kConfirmSql, problem);
  bool ok = confirm != nullptr;
  for (size_t i = 0; ok && i < batch.Operations.size(); ++i) {
    Bind(confirm.get(), 1, server_);
    Bind(confirm.get(), 2, batch.Operations[i][0].value_or(""));
    ok = Run(confirm.get(), problem);
  }
  if (!EndTransaction(db_.get(), ok, problem)) return false;
  after_ = batch.LastRowId;
  return true;
}

std::optional<int64_t> FloorQueue::Waiting(std::string& problem) {
  const std::optional<std::optional<int64_t>> count =
      Step(db_.get(), kCountSql, problem, after_, server_);
  if (!count) return std::nullopt;
  return count->value_or(0);
}

bool FloorQueue::StatusRows(std::vector<FloorRow>& rows, std::string& problem) {
  rows.clear();
  static const std::string sql = [] {
    std::string s = "SELECT ";
    for (std::string_view c : kStatusColumns)
      s += (s.size() > 7 ? ", " : "") + std::string(c);
    return s + " FROM bench_status ORDER BY bench, slot";
  }();
  const StatementHandle status = Prepare(db_.get(), sql, problem);
  if (!status) return false;
  Stepped at;
  while ((at = NextRow(status.get(), problem)) == Stepped::Row)
    rows.push_back(RowOf(status.get(), 0, static_cast<int>(kStatusColumns.size())));
  return at == Stepped::End;
}

}  // namespace trimlex::prodlog
