#include "log/sqlite_store.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>

#include "host/file_system.h"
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
  StatementHandle wal = Prepare(db, "PRAGMA journal_mode = WAL", problem);
  if (!wal) return false;
  const bool row = sqlite3_step(wal.get()) == SQLITE_ROW;
  const unsigned char* mode = row ? sqlite3_column_text(wal.get(), 0) : nullptr;
  const bool inWal =
      mode != nullptr && std::string_view(reinterpret_cast<const char*>(mode)) == "wal";
  if (!row) problem = sqlite3_errmsg(db);
  wal.reset();
  if (row && !inWal) problem = "the write-ahead journal cannot be used here";
  return inWal;
}

// Why the database's files at `path` may not be written: the file itself and its journals'.
std::string LogFilesRefusal(const std::string& path) {
  for (const char* end : {"", "-journal", "-wal", "-shm"})
    if (std::string reason = files::InPlaceRefusal(path + end); !reason.empty())
      return path + end + ": " + reason;
  return "";
}

class SqliteStore : public LogStore {
 public:
  SqliteStore(Db db, StatementHandle operation, StatementHandle step)
      : db_(std::move(db)), operation_(std::move(operation)), step_(std::move(step)) {}

  bool Write(const LogRecord& r, std::string& problem) override {
    if (!Exec(db_.get(), "BEGIN IMMEDIATE", problem)) return false;
    const bool inserted = InsertAll(r);
    if (!inserted) problem = sqlite3_errmsg(db_.get());
    return EndTransaction(db_.get(), inserted, problem);
  }

 private:
  bool Run(sqlite3_stmt* s) {
    const int step = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return step == SQLITE_DONE;
  }

  bool InsertAll(const LogRecord& r) {
    sqlite3_stmt* o = operation_.get();
    int at = 0;
    ForEachField(r, [o, &at](const RecordField&, const auto& value) { Bind(o, ++at, value); });
    if (!Run(o)) return false;
    // A record taken in again from the spool is there already, steps and all.
    if (sqlite3_changes(db_.get()) == 0) return true;
    for (size_t i = 0; i < r.Steps.size(); ++i) {
      sqlite3_stmt* s = step_.get();
      Bind(s, 1, r.Id);
      sqlite3_bind_int64(s, 2, static_cast<int64_t>(i) + 1);
      Bind(s, 3, r.Steps[i].Step);
      Bind(s, 4, r.Steps[i].Result);
      if (!Run(s)) return false;
    }
    return true;
  }

  Db db_;
  StatementHandle operation_;
  StatementHandle step_;
};

}  // namespace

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
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(real.c_str(), &raw,
                                     flags | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE, nullptr);
  Db db(raw);
  if (opened == SQLITE_OK) {
    // Until it is known for a log, a database is only read: the last connection's close would
    // fold another program's write-ahead journal into its file.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return db;
  }
  problem = path + ": " + (raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(opened));
  return nullptr;
}

void KnownForALog(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
}

Db OpenLogDb(const std::string& path, std::string& problem) {
  Db db =
      OpenLogFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, problem);
  if (!db) return nullptr;
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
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
    if (problem != sqlite3_errstr(SQLITE_BUSY) || std::chrono::steady_clock::now() > until)
      return nullptr;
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
