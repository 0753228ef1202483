// The status rows of the benches in the log: one row per bench and slot, rewritten at each step
// with the step's start, the last chip's result kept until the next; a log its writer makes only
// after the first step, and one another program holds, which the rows skip without waiting; and
// the floor's sender reading every row of the log in its column order.

#include "log/status_rows.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "log/floor_queue.h"
#include "log/sqlite_store.h"
#include "tests/log/log_db.h"
#include "tests/support/test_program.h"

namespace trimlex::prodlog {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using std::chrono::milliseconds;
using std::chrono::system_clock;

// The log as its writer makes it at a command's first record.
void MakeLog(const std::string& path) {
  std::string problem;
  ASSERT_TRUE(OpenLogDb(path, problem)) << problem;
}

TEST(StatusRowsTest, OneRowPerBenchAndSlotRewrittenAtEachStep) {
  const test::TempCurrentDir dir;
  const std::string path = dir.path() + "/production.db";
  MakeLog(path);
  system_clock::time_point now{milliseconds(1'000)};
  const auto clock = [&now] { return now; };
  StatusBoard one(path, {"B1", "", "", 0, "", "LOT-7", "JOB", 0}, clock);
  StatusBoard slot(path, {"B1", "2", "", 0, "", "", "", 0}, clock);
  const auto rows = [&] {
    return test::QueryRows(path,
                           "SELECT bench, slot, step, since_ms, last_result, lot, job_sha256, "
                           "updated_ms FROM bench_status ORDER BY bench, slot");
  };

  one.Step("program");
  now += milliseconds(500);
  slot.Step("blank check");
  now += milliseconds(700);
  one.Step("verify");
  EXPECT_EQ(rows(), (Rows{{"B1", "", "verify", "2200", "", "LOT-7", "JOB", "2200"},
                          {"B1", "2", "blank check", "1500", "", "", "", "1500"}}));
  now += milliseconds(300);
  one.Result("chip failed");
  now += milliseconds(100);
  one.Step("program");
  EXPECT_EQ(rows()[0], (std::vector<std::string>{"B1", "", "program", "2600", "chip failed",
                                                 "LOT-7", "JOB", "2600"}));
  one.Result("pass");
  one.Stop();
  EXPECT_EQ(rows()[0][2], "stopped");
  EXPECT_EQ(rows()[0][4], "pass");

  std::string problem;
  const auto queue = FloorQueue::Open(path, "postgresql://floor/trimlex", problem);
  ASSERT_TRUE(queue) << problem;
  std::vector<FloorRow> read;
  ASSERT_TRUE(queue->StatusRows(read, problem)) << problem;
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1], (FloorRow{"B1", "2", "blank check", "1500", "", "", "", "1500"}));
}

TEST(StatusRowsTest, ALogNotMadeYetOrHeldByAnotherProgramTakesTheRowOfALaterStep) {
  const test::TempCurrentDir dir;
  // The log's folder and file are made with the command's first record, after its first step.
  const std::string folder = dir.path() + "/trimlex9", path = folder + "/production.db";
  StatusBoard board(path, {"B1", "", "", 0, "", "", "", 0});
  board.Step("blank check");
  EXPECT_EQ(board.Row().Step, "blank check");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  MakeLog(path);
  board.Result("socket");
  const std::string sql = "SELECT step, last_result FROM bench_status";
  EXPECT_EQ(test::QueryRows(path, sql), (Rows{{"waiting", "socket"}}));

  // Another program's write under way: the step is not kept, and the chip work does not wait
  // for it (a write of the log waits up to 3 s for a lock).
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto before = std::chrono::steady_clock::now();
  board.Step("program");
  EXPECT_LT(std::chrono::steady_clock::now() - before, milliseconds(kBusyTimeoutMs / 2));
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(test::QueryRows(path, sql), (Rows{{"waiting", "socket"}}));
  board.Step("verify");
  EXPECT_EQ(test::QueryRows(path, sql), (Rows{{"verify", "socket"}}));
}

}  // namespace
}  // namespace trimlex::prodlog
