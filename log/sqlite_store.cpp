#include "log/sqlite_store.h"

#include <sqlite3.h>

#include <chrono>
#include <string_view>
#include <thread>

#include "log/sqlite_schema.h"

namespace trimlex::prodlog {

namespace {

// How long the set-up of a log that another program is making waits before it tries again.
constexpr std::chrono::milliseconds kSetUpRetry{20};

// The record's fields bound in the columns' order.
std::string InsertOperation() {
  std::string columns, values;
  for (size_t i = 0; i < kOperationColumns.size(); ++i) {
    columns += (i == 0 ? "" : ", ") + std::string(kOperationColumns[i]);
    values += (i == 0 ? "?" : ", ?") + std::to_string(i + 1);
  }
  return "INSERT INTO operations (" + columns + ") VALUES (" + values +
         ") ON CONFLICT (id) DO NOTHING";
}
constexpr std::string_view kInsertStep =
    "INSERT INTO steps (operation_id, seq, step, result) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (operation_id, seq) DO NOTHING";

// The write-ahead journal, which lets readers on while one program writes.
bool UseWal(sqlite3* db, std::string& problem) {
  const std::optional<std::string> mode = TextOf(db, "PRAGMA journal_mode = WAL", problem);
  if (mode && *mode != "wal") problem = "the write-ahead journal cannot be used here";
  return mode == "wal";
}

class SqliteStore : public LogStore {
 public:
  SqliteStore(Db db, StatementHandle operation, StatementHandle step)
      : db_(std::move(db)), operation_(std::move(operation)), step_(std::move(step)) {}

  bool Write(const LogRecord& r, std::string& problem) override {
    if (!Exec(db_.get(), "BEGIN IMMEDIATE", problem)) return false;
    const bool inserted = InsertAll(r, problem);
    return EndTransaction(db_.get(), inserted, problem);
  }

 private:
  bool InsertAll(const LogRecord& r, std::string& problem) {
    sqlite3_stmt* o = operation_.get();
    int at = 0;
    ForEachField(r, [o, &at](const RecordField&, const auto& value) { Bind(o, ++at, value); });
    if (!Run(o, problem)) return false;
    // A record taken in again from the spool is there already, steps and all.
    if (Changes(db_.get()) == 0) return true;
    for (size_t i = 0; i < r.Steps.size(); ++i) {
      sqlite3_stmt* s = step_.get();
      Bind(s, 1, r.Id);
      Bind(s, 2, static_cast<int64_t>(i) + 1);
      Bind(s, 3, r.Steps[i].Step);
      Bind(s, 4, r.Steps[i].Result);
      if (!Run(s, problem)) return false;
    }
    return true;
  }

  // Members are destroyed in reverse order, so db_ comes first: the statements go before their
  // connection.
  Db db_;
  StatementHandle operation_;
  StatementHandle step_;
};

}  // namespace

Db OpenLogDb(const std::string& path, std::string& problem) {
  Db db =
      OpenLogFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, problem);
  if (!db) return nullptr;
  WaitWhenBusy(db.get(), kBusyTimeoutMs);
  // While another program makes the same log, the journal's change or the migration may be
  // refused at once: the database gives up instead of waiting where a wait could deadlock. The
  // set-up is then tried again, as a busy write waits, up to the same time. A database of
  // another program's is only read: it is refused before the journal's change touches it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    problem.clear();
    if (LogVersion(db.get(), path, problem) && UseWal(db.get(), problem) &&
        Exec(db.get(), "PRAGMA synchronous = FULL", problem) &&
        Exec(db.get(), "PRAGMA foreign_keys = ON", problem) &&
        MigrateSqlite(db.get(), path, problem)) {
      KnownForALog(db.get());
      return db;
    }
    if (!Busy(problem) || std::chrono::steady_clock::now() > until) return nullptr;
    std::this_thread::sleep_for(kSetUpRetry);
  }
}

std::unique_ptr<LogStore> OpenSqliteStore(const std::string& path, std::string& problem) {
  Db db = OpenLogDb(path, problem);
  if (!db) return nullptr;
  StatementHandle operation =
      Prepare(db.get(), InsertOperation(), problem, SQLITE_PREPARE_PERSISTENT);
  StatementHandle step = Prepare(db.get(), kInsertStep, problem, SQLITE_PREPARE_PERSISTENT);
  if (!operation || !step) return nullptr;
  return std::make_unique<SqliteStore>(std::move(db), std::move(operation), std::move(step));
}

}  // namespace trimlex::prodlog
