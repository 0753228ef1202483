// The live floor page's figures against a log of known contents: the tiles of each bench and slot
// (its status row, its chips this local hour and day, its yield of judged chips, its line faults
// marked over the limit), the open lots (short of their count with the time to finish at the last
// hour's rate, or past it and flagged; a lot made exactly is closed), the latest failures newest
// first; and the logs the page refuses.

#include "log/floor_page_data.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "log/log_time.h"
#include "log/schema.h"
#include "log/status_rows.h"
#include "tests/log/log_fixture.h"

namespace trimlex::prodlog {
namespace {

using nlohmann::json;
using test::FixtureRecord;

void Exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

FixtureRecord Chip(std::string id, std::string at, std::string bench, std::string result,
                   std::string cause = "", std::string job = "") {
  return {id,           "2026-12-25T" + at + ":00.000Z",
          bench,        "",
          "QM9X490",    "auto",
          "A.HEX",      result,
          std::nullopt, "",
          {},           job,
          std::nullopt, cause};
}

class FloorPageDataTest : public ::testing::Test {
 protected:
  // 10:30 UTC is 11:30 in central Europe: the local hour began at 10:00 UTC, the local day at
  // 23:00 UTC the day before.
  const test::CentralEuropeanTime zone_;
  const time_t now_ = *ParseUtc("2026-12-25T10:30:00.000Z");

  std::optional<json> Page(const std::string& path, const PageOptions& options) {
    std::string problem;
    const auto source = OpenFloorPageSource(path, problem);
    EXPECT_TRUE(source) << problem;
    if (!source) return std::nullopt;
    const auto page = FloorPageData(*source, PageTimesAt(now_), options, problem);
    EXPECT_TRUE(page) << problem;
    return page;
  }
};

TEST_F(FloorPageDataTest, TilesLotsAndFailuresOfAKnownLog) {
  std::vector<FixtureRecord> records = {
      Chip("a1", "10:05", "B1", "pass", "", "JOB-B"),
      Chip("a2", "10:10", "B1", "pass", "", "JOB-B"),
      Chip("a3", "10:15", "B1", "link", "link-fault"),
      Chip("a4", "10:20", "B1", "chip failed", "verify-mismatch", "JOB-B"),
      Chip("a5", "09:50", "B1", "pass"),  // today, not this hour
      Chip("s1", "10:25", "<B&2>", "socket", "empty-socket"),
      Chip("s2", "10:26", "<B&2>", "socket", "faulty"),  // a faulty chip is judged
  };
  FixtureRecord lateYesterday = Chip("a6", "00:00", "B1", "pass");
  lateYesterday.StartedUtc = "2026-12-24T23:30:00.000Z";  // local 00:30: today
  FixtureRecord yesterday = Chip("a7", "00:00", "B1", "pass");
  yesterday.StartedUtc = "2026-12-24T22:30:00.000Z";  // local 23:30 the day before
  records.insert(records.end(), {lateYesterday, yesterday});
  // Lot A made 4 of its 3 chips (its places say 3, changed today); lot C is complete; lot B has
  // 2 of 10 in the last hour, 8 to go at 2 an hour; lot D is done by its places, days ago, and not
  // looked at again.
  for (int i = 0; i < 4; ++i)
    records.push_back(
        Chip("o" + std::to_string(i), "08:0" + std::to_string(i), "B9", "pass", "", "JOB-A"));
  for (int i = 0; i < 2; ++i)
    records.push_back(
        Chip("c" + std::to_string(i), "07:0" + std::to_string(i), "B9", "pass", "", "JOB-C"));
  const test::FixtureLog log(records);
  Exec(log.Path(),
       "UPDATE operations SET slot = '1' WHERE bench = '<B&2>';"
       "INSERT INTO lots VALUES ('JOB-A', 'job a', 'LOT-A', 3, '', 'B9', 'h', 3, 3, 0, 0, "
       "'2026-12-25T08:03:00.000Z');"
       "INSERT INTO lots VALUES ('JOB-D', 'job d', 'LOT-D', 5, '', 'B9', 'h', 5, 5, 0, 0, "
       "'2026-12-20T08:03:00.000Z');"
       "INSERT INTO lots VALUES ('JOB-B', 'job b', 'LOT-B', 10, '', 'B1', 'h', 4, 2, 1, 0, '');"
       "INSERT INTO lots VALUES ('JOB-B', 'job b', 'LOT-B', 10, '', 'B9', 'h', 0, 0, 0, 0, '');"
       "INSERT INTO lots VALUES ('JOB-C', 'job c', 'LOT-C', 2, '', 'B9', 'h', 2, 2, 0, 0, '');"
       "INSERT INTO bench_status VALUES ('B1', '', 'verify', 1000, 'chip failed', 'LOT-B', "
       "'JOB-B', 2000);"
       "INSERT INTO bench_status VALUES ('<B&2>', '2', 'waiting', 3000, 'pass', '', '', 3000);");
  const auto page = Page(log.Path(), {100.0, 2});
  ASSERT_TRUE(page);

  // B1: six chips today (the local day began at 23:00 UTC), four this hour; of the five judged
  // four passed; one line fault in 9 s of chip time, far above 100 an hour.
  const json& tiles = (*page)["tiles"];
  ASSERT_EQ(tiles.size(), 4u) << tiles.dump();
  EXPECT_EQ(tiles[0]["bench"], "<B&2>");
  EXPECT_EQ(tiles[0]["slot"], "1");
  EXPECT_EQ(tiles[0]["chipsThisHour"], 2);
  EXPECT_EQ(tiles[0]["judgedToday"], 1);
  EXPECT_EQ(tiles[0]["yieldToday"], 0.0);
  EXPECT_TRUE(tiles[0]["step"].is_null());  // records only, no status row
  // A status row of a slot without a record today: its tile, with nothing counted.
  EXPECT_EQ(tiles[1]["slot"], "2");
  EXPECT_EQ(tiles[1]["step"], "waiting");
  EXPECT_EQ(tiles[1]["chipsToday"], 0);
  EXPECT_TRUE(tiles[1]["yieldToday"].is_null());
  const json& b1 = tiles[2];
  EXPECT_EQ(b1["bench"], "B1");
  EXPECT_EQ(b1["step"], "verify");
  EXPECT_EQ(b1["sinceMs"], 1000);
  EXPECT_EQ(b1["lastResult"], "chip failed");
  EXPECT_EQ(b1["lot"], "LOT-B");
  EXPECT_EQ(b1["chipsThisHour"], 4);
  EXPECT_EQ(b1["chipsToday"], 6);
  EXPECT_EQ(b1["passedToday"], 4);
  EXPECT_EQ(b1["judgedToday"], 5);
  EXPECT_DOUBLE_EQ(b1["yieldToday"].get<double>(), 0.8);
  EXPECT_EQ(b1["lineFaultsToday"], 1);
  EXPECT_DOUBLE_EQ(b1["lineFaultsPerHour"].get<double>(), 400.0);
  EXPECT_TRUE(b1["lineFaultsAbove"]);
  EXPECT_EQ(tiles[3]["bench"], "B9");
  EXPECT_FALSE(tiles[3]["lineFaultsAbove"]);

  const json& lots = (*page)["lots"];
  ASSERT_EQ(lots.size(), 2u) << lots.dump();
  EXPECT_EQ(lots[0]["lot"], "LOT-A");
  EXPECT_EQ(lots[0]["done"], 4);
  EXPECT_EQ(lots[0]["count"], 3);
  EXPECT_TRUE(lots[0]["over"]);
  EXPECT_TRUE(lots[0]["minutesToFinish"].is_null());
  EXPECT_EQ(lots[1]["lot"], "LOT-B");
  EXPECT_EQ(lots[1]["count"], 10);  // one count for the lot, whatever its holders
  EXPECT_EQ(lots[1]["done"], 2);
  EXPECT_EQ(lots[1]["judged"], 3);
  EXPECT_EQ(lots[1]["passedLastHour"], 2);
  EXPECT_EQ(lots[1]["minutesToFinish"], 240);
  EXPECT_FALSE(lots[1]["over"]);

  const json& failures = (*page)["failures"];
  ASSERT_EQ(failures.size(), 2u);  // the latest two asked for
  EXPECT_EQ(failures[0]["time"], "2026-12-25T10:26:00.000Z");
  EXPECT_EQ(failures[0]["cause"], "faulty");
  EXPECT_EQ(failures[0]["slot"], "1");
  EXPECT_EQ(failures[1]["cause"], "empty-socket");
}

TEST_F(FloorPageDataTest, AnEmptyLogHasNoTileLotOrFailure) {
  const test::FixtureLog log({});
  const auto page = Page(log.Path(), {});
  ASSERT_TRUE(page);
  EXPECT_EQ((*page)["tiles"], json::array());
  EXPECT_EQ((*page)["lots"], json::array());
  EXPECT_EQ((*page)["failures"], json::array());
}

TEST_F(FloorPageDataTest, TheLogsThePageRefuses) {
  const test::FixtureLog older({}, kSchemaVersion - 1), newer({}, kSchemaVersion + 1);
  const struct {
    std::string Path, Says;
  } cases[] = {
      {older.Path(), "older than this program's"},
      {newer.Path(), "newer than"},
      {older.Dir() + "/none.db", "no production log at"},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_FALSE(OpenFloorPageSource(c.Path, problem)) << c.Path;
    EXPECT_NE(problem.find(c.Says), std::string::npos) << problem;
  }
}

}  // namespace
}  // namespace trimlex::prodlog
