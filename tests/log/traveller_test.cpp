// The lot traveller against logs of known contents: the lot's figures apart from other lots, its
// count from the lots table, the over-count flag, logs of earlier schemas, the page's escaping,
// and the Pareto chart and the heading's filters both pages share.

#include "log/traveller.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

#include "log/html_report.h"
#include "log/report_text.h"
#include "log/schema.h"
#include "tests/log/log_fixture.h"

namespace trimlex {
namespace {

using namespace prodlog;
using test::FixtureLog;
using test::FixtureRecord;

const std::string kJobA(64, 'a'), kJobB(64, 'b');

void Exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(done, SQLITE_OK) << (error != nullptr ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// One holder's row of a lot's places, with the lot's count.
std::string LotRow(const std::string& job, const char* lot, int count, const char* holder) {
  return "INSERT INTO lots VALUES ('" + job + "', 'J', '" + lot + "', " + std::to_string(count) +
         ", '', 'B1', '" + holder + "', 0, 0, 0, 0, '2026-12-24T10:00:00.000Z');";
}

FixtureRecord Record(const char* id, const char* minute, const char* bench, const char* result,
                     const char* reason, const char* cause, const std::string& job = kJobA) {
  FixtureRecord r{id,           std::string("2026-12-24T07:") + minute + ":00.000Z",
                  bench,        "L1",
                  "QM310",      "auto",
                  "A.HEX",      result,
                  std::nullopt, reason,
                  {},           job};
  r.Cause = cause;
  return r;
}

std::unique_ptr<LogReader> Open(const std::string& path) {
  std::string problem;
  std::unique_ptr<LogReader> reader = LogReader::Open(path, problem);
  EXPECT_TRUE(reader) << problem;
  return reader;
}

// A lot of two jobs, its records judged, failed by cause or by reason only (a program from
// before causes were kept), and counted apart; another lot beside it.
std::vector<FixtureRecord> LotRecords() {
  std::vector<FixtureRecord> records = {
      Record("r01", "00", "B1", "pass", "", ""),
      Record("r02", "01", "B2", "pass", "", ""),
      Record("r03", "02", "B1", "chip failed", "VERIFY", "verify-mismatch"),
      Record("r04", "03", "B2", "chip failed", "FAIL", ""),
      Record("r05", "04", "B1", "socket", "FAULTY DEVICE", ""),
      Record("r06", "05", "B2", "socket", "EMPTY SOCKET", ""),
      Record("r07", "06", "B1", "socket", "foreign part refused", ""),
      Record("r08", "07", "B2", "link", "No Response", ""),
      Record("r09", "08", "B1", "interrupted", "interrupted", "interrupted"),
      Record("r10", "09", "B2", "pass", "", "", kJobB),
      Record("o01", "10", "B1", "pass", "", ""),
  };
  records[0].Serial = 7;
  records[2].FailAddress = 0x10;
  records[10].Lot = "L2";
  records[9].File = "B.HEX";
  return records;
}

TEST(ReadTraveller, TheLotsFiguresCountAndJobsApartFromOtherLots) {
  test::CentralEuropeanTime zone;
  FixtureLog log(LotRecords());
  // Two holders of job A's places carry its count of 3 each; job B's lot of the same name 2.
  Exec(log.Path(), LotRow(kJobA, "L1", 3, "h1") + LotRow(kJobA, "L1", 3, "h2") +
                       LotRow(kJobB, "L1", 2, "h1") + LotRow(std::string(64, 'c'), "L2", 9, "h1"));
  const std::unique_ptr<LogReader> reader = Open(log.Path());
  EXPECT_EQ(LotCounts(*reader), (std::map<std::string, int64_t>{{"L1", 5}, {"L2", 9}}));

  Filter lot;
  lot.Lot = "L1";
  const Traveller t = ReadTraveller(*reader, lot);
  EXPECT_EQ(t.Records, 10);
  EXPECT_EQ(t.Judged, 6);  // 3 passed, a verify mismatch, a failure by its reason, a faulty chip
  EXPECT_EQ(t.Passed, 3);
  EXPECT_EQ(std::vector<int64_t>({t.Interrupted, t.LinkFaults, t.EmptySockets, t.ForeignParts}),
            std::vector<int64_t>({1, 1, 1, 1}));
  ASSERT_EQ(t.Causes.size(), 3u);  // ties in byte order of the names
  EXPECT_EQ(TalliesText(t.Causes), "FAIL 1, faulty 1, verify-mismatch 1");
  EXPECT_EQ(t.Count, 5);
  EXPECT_TRUE(t.OverCount());
  ASSERT_EQ(t.Jobs.size(), 2u);
  EXPECT_EQ(std::make_tuple(t.Jobs[0].JobSha256, t.Jobs[0].File, t.Jobs[0].Records),
            std::make_tuple(kJobA, std::string("A.HEX"), int64_t{9}));
  EXPECT_EQ(std::make_tuple(t.Jobs[1].JobSha256, t.Jobs[1].File, t.Jobs[1].Records),
            std::make_tuple(kJobB, std::string("B.HEX"), int64_t{1}));
  ASSERT_EQ(t.Chips.size(), 10u);
  EXPECT_EQ(t.Chips[0].Time, "2026-12-24 08:00:00");  // local time
  EXPECT_EQ(t.Chips[0].Serial, "7");
  EXPECT_EQ(std::make_tuple(t.Chips[2].Cause, t.Chips[2].FailAddress, t.Chips[2].Judged),
            std::make_tuple(std::string("verify-mismatch"), std::string("0010"), true));
  EXPECT_EQ(std::make_tuple(t.Chips[7].Cause, t.Chips[7].Judged),
            std::make_tuple(std::string("link-fault"), false));
  ASSERT_EQ(t.Hours.size(), 1u);
  EXPECT_EQ(std::make_tuple(t.Hours[0].Label, t.Hours[0].Judged, t.Hours[0].Passed),
            std::make_tuple(std::string("2026-12-24 08:00"), int64_t{6}, int64_t{3}));

  // Another filter narrows the lot's records; the count stays the lot's.
  Filter bench = lot;
  bench.Bench = "B2";
  const Traveller b2 = ReadTraveller(*reader, bench);
  EXPECT_EQ(std::make_tuple(b2.Records, b2.Judged, b2.Passed), std::make_tuple(5, 3, 2));
  EXPECT_FALSE(b2.OverCount());
}

// A log from before the lots were kept has no count and flags nothing; one from before the
// stations' slots and signers reads with those empty.
TEST(ReadTraveller, LogsOfEarlierSchemas) {
  FixtureLog beforeLots(LotRecords(), 6);
  Filter lot;
  lot.Lot = "L1";
  const Traveller t = ReadTraveller(*Open(beforeLots.Path()), lot);
  EXPECT_EQ(t.Records, 10);
  EXPECT_FALSE(t.Count);
  EXPECT_FALSE(t.OverCount());

  // A log of schema 7 made by its own statements: no slot or signer column at all.
  FixtureLog dir({});
  const std::string path = dir.Dir() + "/v7.db";
  std::string sql;
  for (int n = 0; n < 7; ++n)
    sql += std::string(kMigrations[n]);
  Exec(path, sql + "UPDATE schema_version SET version = 7;" +
                 "INSERT INTO operations (id, started_utc, duration_ms, bench, operator, lot, "
                 "port, device_path, firmware, device, package, operation, file, checksum, sha256, "
                 "result, reason, version, job, job_sha256, cause) VALUES ('x', "
                 "'2026-12-24T07:00:00.000Z', 1, 'B1', 'ann', 'L1', 'COM1', '', '', 'QM310', "
                 "'40PIN', 'auto', 'A.HEX', '1A2B', '', 'pass', '', '4.7', 'J', '', '');" +
                 LotRow(kJobA, "L1", 1, "h1"));
  const Traveller v7 = ReadTraveller(*Open(path), lot);
  ASSERT_EQ(v7.Chips.size(), 1u);
  EXPECT_EQ(v7.Chips[0].Slot, "");
  EXPECT_EQ(v7.Jobs[0].Signer, "");
  EXPECT_EQ(v7.Count, 1);
}

// Every text of the log reaches the page escaped, its control characters shown as the terminal
// reports show them; the page refers to nothing outside it and flags a lot over its count only.
TEST(TravellerHtml, EscapesTheLogsTextsAndFlagsALotOverItsCount) {
  const std::string hostile = "<script>alert('x')</script>&\"\x1b[2J\x07\r\x7f";
  const std::string escaped =
      "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;\\x1B[2J\\x07\\x0D\\x7F";
  Traveller t;
  t.Lot = hostile;
  t.Jobs = {{hostile, hostile, hostile, hostile, hostile, hostile, hostile, 1}};
  t.Records = t.Judged = 1;
  t.Causes = {{hostile, 1}};
  t.Hours = {{hostile, 1, 0}};
  t.Chips = {{hostile, hostile, hostile, hostile, hostile, hostile, hostile, hostile, true}};
  Filter f;
  f.Lot = f.Bench = f.Device = hostile;
  const std::string page = TravellerHtml(t, {f, hostile}, hostile, hostile);
  for (const char* absent : {"<script", "alert('x')", "src=", "href=", "url(", "@import"})
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  for (const char c : page)
    EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F))
        << "a raw control character " << static_cast<int>(c);
  EXPECT_NE(page.find("<h1>Lot traveller: <span id=\"lot\">" + escaped), std::string::npos);
  EXPECT_NE(page.find("<td>" + escaped + "</td><td>" + escaped), std::string::npos);  // a chip
  EXPECT_EQ(page.find("id=\"over-count\""), std::string::npos);  // no count: no flag

  for (const auto& [count, flagged] : {std::pair{1, false}, std::pair{0, true}}) {
    t.Count = count;
    const std::string counted = TravellerHtml(t, {f, "log"}, "now", "UTC");
    EXPECT_EQ(counted.find("id=\"over-count\"") != std::string::npos, flagged) << count;
  }
}

// The report's heading states its filters; its lot table gives each lot's count and marks and
// names a lot that judged more chips than its count.
TEST(HtmlReport, StatesTheFiltersAndFlagsALotOverItsCount) {
  test::CentralEuropeanTime zone;
  FixtureLog log(LotRecords());
  Exec(log.Path(), LotRow(kJobA, "L1", 5, "h1") + LotRow(std::string(64, 'c'), "L2", 1, "h1"));
  const std::unique_ptr<LogReader> reader = Open(log.Path());
  Filter f;
  f.Device = "QM310";
  HtmlReportInput in{"log.db", "CET", "now", {}, {}};
  in.Filters = FilterText(f);
  in.LotCounts = LotCounts(*reader);
  SummaryRequest request;
  in.ByTime = Summarize(*reader, f, request);
  request.By = GroupBy::Lot;
  in.ByName.push_back(Summarize(*reader, f, request));
  const std::string page = HtmlReport(in);
  EXPECT_NE(page.find("<p class=\"filters\" id=\"filters\">Records: device QM310</p>"),
            std::string::npos);
  // L1 judged 6 of 5, L2 1 of 1.
  EXPECT_NE(page.find("<tr class=\"group over-count\"><td>L1</td>"), std::string::npos);
  EXPECT_NE(page.find("<tr class=\"group\"><td>L2</td>"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"over-count\">lot L1: 6 chips made, 1 more than its count of "
                      "5</p>"),
            std::string::npos);
  EXPECT_EQ(page.find("lot L2:"), std::string::npos);
}

// The Pareto chart shows the ten most frequent causes and the rest as one bar; a label cut to
// its bar's room never splits a character.
TEST(ParetoChart, TheRestOfTheCausesAsOneBarAndLabelsCutWhole) {
  std::vector<Tally> causes;
  for (int i = 0; i < 13; ++i)
    causes.push_back({"cause " + std::to_string(i), 20 - i});
  causes[0].What = std::string(40, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9";
  const std::string svg = ParetoChart(causes);
  size_t bars = 0;
  for (size_t at = svg.find("class=\"cause-bar\""); at != std::string::npos;
       at = svg.find("class=\"cause-bar\"", at + 1))
    ++bars;
  EXPECT_EQ(bars, kChartCauses + 1);
  // The three least frequent, 10 + 9 + 8 failures, as one bar that brings the share to 100 %.
  EXPECT_NE(svg.find("data-cause=\"other causes\" data-count=\"27\" data-cumulative=\"100.0\""),
            std::string::npos);
  const size_t cut = svg.find("&#8230;");
  ASSERT_NE(cut, std::string::npos);
  EXPECT_NE(static_cast<unsigned char>(svg[cut - 1]) & 0xC0, 0x80u) << "a cut UTF-8 sequence";
  EXPECT_NE(ParetoChart({}).find("no failures"), std::string::npos);
}

TEST(FilterText, NamesEveryFilterInLocalTime) {
  test::CentralEuropeanTime zone;
  struct Case {
    Filter F;
    std::string Text;
  };
  Filter all;
  all.Lot = "L-7";
  all.Bench = "B1";
  all.Device = "QM310";
  all.File = "A.HEX";
  all.Operation = "auto";
  all.Result = "chip failed";
  all.Serial = "12";
  ASSERT_TRUE(SetTimeBounds(all, "2026-12-24", "2026-12-24"));
  Filter until;
  ASSERT_TRUE(SetTimeBounds(until, "", "2026-12-24 06:00"));
  const Case cases[] = {
      {Filter{}, "every record"},
      {all,
       "lot L-7, bench B1, device QM310, file A.HEX, operation auto, result chip failed, "
       "serial 12, started from 2026-12-24 00:00, before 2026-12-25 00:00"},
      {until, "started before 2026-12-24 06:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FilterText(c.F), c.Text);
}

}  // namespace
}  // namespace trimlex
