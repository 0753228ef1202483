// The chips of a lot that a resumed run finds in the log and its spool: each record counted once,
// in the lot of its own job file only.

#include "log/lot_records.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "log/log_record.h"
#include "tests/log/log_fixture.h"

namespace trimlex {
namespace {

using test::FixtureLog;
using test::FixtureRecord;

TEST(CountLot, CountsEachJudgedChipOfItsJobOnce) {
  const std::string job(64, 'a'), other(64, 'b');
  struct Row {
    const char* Result;
    const char* Reason;
    std::string Job;
  };
  const Row rows[] = {
      {"pass", "", job},
      {"pass", "", job},
      {"chip failed", "FAIL", job},
      {"socket", "FAULTY DEVICE", job},
      {"socket", "SECURED", job},
      // No chip of the lot was judged: these go in again.
      {"socket", "EMPTY SOCKET", job},
      {"socket", "foreign part refused", job},
      {"link", "No Response", job},
      {"interrupted", "interrupted", job},
      // Another job's lot, and work outside any job.
      {"pass", "", other},
      {"chip failed", "FAIL", other},
      {"pass", "", ""},
  };
  std::vector<FixtureRecord> records;
  for (const Row& r : rows) {
    const std::string n = std::to_string(records.size());
    records.push_back({"id" + n,
                       "2026-12-24T06:" + std::string(n.size() < 2 ? "0" : "") + n + ":00.000Z",
                       "B1",
                       "L1",
                       "QM310",
                       "auto",
                       "A.HEX",
                       r.Result,
                       std::nullopt,
                       r.Reason,
                       {},
                       r.Job});
  }
  const FixtureLog log(records);
  std::string problem;
  const std::unique_ptr<prodlog::LogReader> reader = prodlog::LogReader::Open(log.Path(), problem);
  ASSERT_NE(reader, nullptr) << problem;
  const prodlog::LotCounts counts = prodlog::CountLot(reader.get(), "", job);
  EXPECT_EQ(counts.Passed, 2);
  EXPECT_EQ(counts.Failed, 3);
  const prodlog::LotCounts none = prodlog::CountLot(reader.get(), "", std::string(64, 'c'));
  EXPECT_EQ(none.Passed + none.Failed, 0);
  // The spool holds records the database has not taken in yet, and may hold one it took in
  // just before a crash: each id counts once. A line that is no record is passed over.
  prodlog::LogRecord spooled;
  spooled.Id = "id0";  // in the database already
  spooled.Result = "pass";
  spooled.JobSha256 = job;
  std::string spool = prodlog::ToJson(spooled).dump() + "\n{\"half\n";
  spooled.Id = "late";
  spooled.Result = "chip failed";
  spool += prodlog::ToJson(spooled).dump() + "\n";
  const prodlog::LotCounts both = prodlog::CountLot(reader.get(), spool, job);
  EXPECT_EQ(both.Passed, 2);
  EXPECT_EQ(both.Failed, 4);
  const prodlog::LotCounts spoolOnly = prodlog::CountLot(nullptr, spool, job);
  EXPECT_EQ(spoolOnly.Passed + spoolOnly.Failed, 2);
}

}  // namespace
}  // namespace trimlex
