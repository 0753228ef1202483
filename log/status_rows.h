#pragma once
// What each bench and slot is doing now: one row of the log's `bench_status` per bench and slot,
// rewritten at each step of its chip work. A row is one statement on a connection of its own,
// committed without waiting for the disk: a row lost to a power cut is rewritten at the next
// step, and the chip work never waits on it: a row another program's write holds up is skipped.
// A row the log does not take changes nothing of the chip work and is not said: the records say
// what the log could not keep.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "log/sqlite_db.h"

namespace trimlex::prodlog {

// The columns of `bench_status` in the order the floor's sender reads and stores them.
inline constexpr std::array<std::string_view, 8> kStatusColumns = {
    "bench", "slot", "step", "since_ms", "last_result", "lot", "job_sha256", "updated_ms"};

// The step of a bench between two chips, and once its command has ended.
inline constexpr std::string_view kWaitingStep = "waiting";
inline constexpr std::string_view kStoppedStep = "stopped";

struct StatusRow {
  std::string Bench, Slot;
  std::string Step;
  int64_t SinceMs = 0;  // UTC milliseconds since the epoch
  std::string LastResult, Lot, JobSha256;
  int64_t UpdatedMs = 0;
};

// The UTC milliseconds since the epoch of `t`.
int64_t EpochMs(std::chrono::system_clock::time_point t);

// The status rows of one bench and slot in the log file at `path`, opened at the first row once
// the log's writer has made it (a row before that is not kept), and tried again at each row while
// it cannot be.
class StatusBoard {
 public:
  using Now = std::function<std::chrono::system_clock::time_point()>;
  // `row` gives the bench, slot, lot and job; `now` the time of each change.
  StatusBoard(std::string path, StatusRow row, Now now = std::chrono::system_clock::now);
  ~StatusBoard();
  StatusBoard(const StatusBoard&) = delete;
  StatusBoard& operator=(const StatusBoard&) = delete;

  // A new step begins now.
  void Step(std::string_view step);
  // The chip is over with `result` (one of kResults); the bench waits for the next.
  void Result(std::string_view result);
  // The command ended.
  void Stop() { Step(kStoppedStep); }

  const StatusRow& Row() const { return row_; }

 private:
  bool Open();
  void Write();

  std::string path_;
  StatusRow row_;
  Now now_;
  Db db_;
  StatementHandle upsert_;
};

}  // namespace trimlex::prodlog
