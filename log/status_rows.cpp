#include "log/status_rows.h"

#include "log/sqlite_store.h"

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

void StatusBoard::Write() {
  std::string problem;
  if (!db_) {
    db_ = OpenLogDb(path_, problem);
    // The records' connection syncs each commit; a status row is rewritten at the next step.
    if (db_ && Exec(db_.get(), "PRAGMA synchronous = NORMAL", problem))
      upsert_ = Prepare(db_.get(), kUpsert, problem, SQLITE_PREPARE_PERSISTENT);
    // Tried again at the next row: the log's folder is made with its first record.
    if (!upsert_) {
      db_.reset();
      return;
    }
  }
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
