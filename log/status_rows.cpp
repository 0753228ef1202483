#include "log/status_rows.h"

#include <sys/stat.h>

#include "log/schema.h"
#include "log/sqlite_schema.h"

namespace trimlex::prodlog {

namespace {

constexpr std::string_view kUpsert =
    "INSERT INTO bench_status (bench, slot, step, since_ms, last_result, lot, job_sha256, "
    "updated_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (bench, slot) DO UPDATE SET "
    "step = excluded.step, since_ms = excluded.since_ms, last_result = excluded.last_result, "
    "lot = excluded.lot, job_sha256 = excluded.job_sha256, updated_ms = excluded.updated_ms";

}  // namespace

int64_t EpochMs(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

StatusBoard::StatusBoard(std::string path, StatusRow row, Now now)
    : path_(std::move(path)), row_(std::move(row)), now_(std::move(now)) {}

StatusBoard::~StatusBoard() = default;

void StatusBoard::Step(std::string_view step) {
  row_.Step = step;
  row_.SinceMs = EpochMs(now_());
  row_.UpdatedMs = row_.SinceMs;
  Write();
}

void StatusBoard::Result(std::string_view result) {
  row_.LastResult = result;
  Step(kWaitingStep);
}

bool StatusBoard::Open() {
  // The log's writer makes it and brings it up to date (with the command's first record): until
  // then the rows wait, and none waits for the database's set-up.
  struct stat made {};
  if (stat(path_.c_str(), &made) != 0) return false;
  std::string problem;
  Db db = OpenLogFile(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, problem);
  if (!db || TextOf(db.get(), "PRAGMA journal_mode", problem) != "wal" ||
      LogVersion(db.get(), path_, problem) != kSchemaVersion)
    return false;
  KnownForALog(db.get());
  // A row never waits for another program's write: it is skipped, and the next step's goes in.
  WaitWhenBusy(db.get(), 0);
  // The records' connection syncs each commit; a status row is rewritten at the next step.
  if (!Exec(db.get(), "PRAGMA synchronous = NORMAL", problem)) return false;
  upsert_ = Prepare(db.get(), kUpsert, problem, SQLITE_PREPARE_PERSISTENT);
  if (!upsert_) return false;
  db_ = std::move(db);
  return true;
}

void StatusBoard::Write() {
  if (!db_ && !Open()) return;
  std::string problem;
  sqlite3_stmt* s = upsert_.get();
  int at = 0;
  for (std::string_view text : {row_.Bench, row_.Slot, row_.Step})
    Bind(s, ++at, text);
  Bind(s, ++at, row_.SinceMs);
  for (std::string_view text : {row_.LastResult, row_.Lot, row_.JobSha256})
    Bind(s, ++at, text);
  Bind(s, ++at, row_.UpdatedMs);
  Run(s, problem);
}

}  // namespace trimlex::prodlog
