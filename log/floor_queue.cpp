#include "log/floor_queue.h"

#include <sys/stat.h>

#include <string_view>

#include "log/sqlite_schema.h"
#include "log/sqlite_store.h"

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

class LocalQuery {
 public:
  LocalQuery(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) s_ = nullptr;
  }
  ~LocalQuery() { sqlite3_finalize(s_); }
  LocalQuery(const LocalQuery&) = delete;
  LocalQuery& operator=(const LocalQuery&) = delete;

  bool Ok() const { return s_ != nullptr; }
  void Bind(int at, int64_t value) { sqlite3_bind_int64(s_, at, value); }
  void Bind(int at, const std::string& text) {
    sqlite3_bind_text(s_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  // SQLITE_ROW, SQLITE_DONE or a fault.
  int Step() { return sqlite3_step(s_); }
  void Reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  int64_t Int(int column) const { return sqlite3_column_int64(s_, column); }
  std::optional<std::string> Text(int column) const {
    const unsigned char* text = sqlite3_column_text(s_, column);
    if (text == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(s_, column)));
  }
  FloorRow Row(int from, int count) const {
    FloorRow row;
    for (int c = from; c < from + count; ++c)
      row.push_back(Text(c));
    return row;
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

bool Fault(sqlite3* db, std::string& problem) {
  problem = sqlite3_errmsg(db);
  return false;
}

bool ReadSteps(sqlite3* db, LocalQuery& steps, const std::string& id, FloorBatch& batch,
               std::string& problem) {
  steps.Bind(1, id);
  int step;
  while ((step = steps.Step()) == SQLITE_ROW)
    batch.Steps.push_back(steps.Row(0, static_cast<int>(kStepColumns.size())));
  steps.Reset();
  return step == SQLITE_DONE || Fault(db, problem);
}

// True once the log's writer has set the file up for readers beside it: the database in the
// write-ahead journal's mode. Asked of the library: a descriptor of our own on the file would,
// once closed, drop every lock this program's other connections hold on it, and another
// program would then take the log for unused and fold its journal away under them.
bool InWal(sqlite3* db) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr) != SQLITE_OK) return false;
  const bool row = sqlite3_step(s) == SQLITE_ROW;
  const auto* mode = row ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : nullptr;
  const bool wal = mode != nullptr && std::string_view(mode) == "wal";
  sqlite3_finalize(s);
  return wal;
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
  std::unique_ptr<FloorQueue> queue(new FloorQueue(opened.release(), server));
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // So is one its writer has not set up yet: its journal, its tables.
  if (!InWal(db) || sqlite3_table_column_metadata(db, nullptr, "schema_version", "version", nullptr,
                                                  nullptr, nullptr, nullptr, nullptr) != SQLITE_OK)
    return nullptr;
  if (!MigrateSqlite(db, path, problem)) return nullptr;
  KnownForALog(db);
  return queue;
}

FloorQueue::~FloorQueue() {
  sqlite3_close_v2(db_);
}

bool FloorQueue::Next(int limit, FloorBatch& batch, std::string& problem) {
  batch = FloorBatch{};
  // One snapshot: the waiting records, their steps and the last row agree.
  if (!Exec(db_, "BEGIN", problem)) return false;
  static const std::string waitingSql = WaitingSql();
  LocalQuery waiting(db_, waitingSql.c_str()), steps(db_, kStepsSql), last(db_, kLastRowSql);
  bool ok = waiting.Ok() && steps.Ok() && last.Ok();
  if (ok) {
    waiting.Bind(1, after_);
    waiting.Bind(2, server_);
    waiting.Bind(3, limit);
  }
  int step = SQLITE_DONE;
  while (ok && (step = waiting.Step()) == SQLITE_ROW) {
    batch.LastRowId = waiting.Int(0);
    batch.Operations.push_back(waiting.Row(1, static_cast<int>(kOperationColumns.size())));
    ok = ReadSteps(db_, steps, batch.Operations.back()[0].value_or(""), batch, problem);
  }
  ok = ok && (step == SQLITE_DONE || Fault(db_, problem));
  // None waits: every row so far is confirmed, and the next query starts above them.
  if (ok && batch.Operations.empty()) {
    ok = last.Step() == SQLITE_ROW || Fault(db_, problem);
    if (ok) after_ = last.Int(0);
  }
  if (!ok && problem.empty()) problem = sqlite3_errmsg(db_);
  std::string ignored;
  Exec(db_, "COMMIT", ignored);
  return ok;
}

bool FloorQueue::Confirm(const FloorBatch& batch, std::string& problem) {
  if (!Exec(db_, "BEGIN IMMEDIATE", problem)) return false;
  LocalQuery confirm(db_, kConfirmSql);
  bool ok = confirm.Ok();
  for (size_t i = 0; ok && i < batch.Operations.size(); ++i) {
    confirm.Bind(1, server_);
    confirm.Bind(2, batch.Operations[i][0].value_or(""));
    ok = confirm.Step() == SQLITE_DONE;
    confirm.Reset();
  }
  if (!ok) problem = sqlite3_errmsg(db_);
  if (!EndTransaction(db_, ok, problem)) return false;
  after_ = batch.LastRowId;
  return true;
}

std::optional<int64_t> FloorQueue::Waiting(std::string& problem) {
  LocalQuery count(db_, kCountSql);
  if (!count.Ok()) {
    Fault(db_, problem);
    return std::nullopt;
  }
  count.Bind(1, after_);
  count.Bind(2, server_);
  if (count.Step() != SQLITE_ROW) {
    Fault(db_, problem);
    return std::nullopt;
  }
  return count.Int(0);
}

}  // namespace trimlex::prodlog
