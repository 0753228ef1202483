// The line's health per bench: the link faults of each bench split by kind, their rate over the
// bench's working time, the limit of the settings file, and how the summary text, its JSON and
// the HTML page show a bench above it.

#include <gtest/gtest.h>

#include <memory>

#include "log/export.h"
#include "log/html_report.h"
#include "log/log_reader.h"
#include "log/log_settings.h"
#include "log/report_text.h"
#include "log/summary.h"
#include "tests/log/log_fixture.h"

namespace trimlex {
namespace {

using namespace prodlog;
using test::FixtureLog;
using test::FixtureRecord;

FixtureRecord Record(std::string id, std::string startedUtc, std::string bench, std::string result,
                     std::string reason, std::string cause, int64_t durationMs) {
  FixtureRecord r{std::move(id),
                  "2026-12-24T" + std::move(startedUtc) + ".000Z",
                  std::move(bench),
                  "LOT1",
                  "QM310",
                  "program",
                  "A.HEX",
                  std::move(result),
                  std::nullopt,
                  std::move(reason),
                  {}};
  r.Cause = std::move(cause);
  r.DurationMs = durationMs;
  return r;
}

constexpr int64_t kMinute = 60'000;

// The benches of one day (UTC): CLEAN fails a chip but never its line; NOISY has nine link
// faults in two hours; SHORT one in its only, short record; PAIR ran two ports at once, so its
// operations' durations sum to more than its span; GONE was noisy the day before only.
std::vector<FixtureRecord> Benches() {
  std::vector<FixtureRecord> records = {
      Record("c1", "08:00:00", "CLEAN", "pass", "", "", kMinute),
      Record("c2", "09:00:00", "CLEAN", "pass", "", "", kMinute),
      Record("c3", "10:00:00", "CLEAN", "chip failed", "VERIFY", "verify-mismatch", kMinute),
      Record("n1", "08:00:00", "NOISY", "pass", "", "", kMinute),
      Record("n2", "08:10:00", "NOISY", "link", "COMMS ERROR", "link-fault", 10'000),
      Record("n3", "08:20:00", "NOISY", "link", "COMMS ERROR", "link-fault", 10'000),
      Record("n4", "08:30:00", "NOISY", "link", "COMMS ERROR", "link-fault", 10'000),
      Record("n5", "09:00:00", "NOISY", "link", "No Response", "link-fault", 10'000),
      // An older program's record names no cause: its result tells the link fault.
      Record("n6", "09:10:00", "NOISY", "link", "No Response", "", 10'000),
      Record("n7", "09:20:00", "NOISY", "link", "PC comms error", "link-fault", 10'000),
      Record("n8", "09:30:00", "NOISY", "link", "programmer reset during the operation",
             "link-fault", 10'000),
      // A status reply that names no result: the full screen's COMMS ERROR.
      Record("n9", "09:35:00", "NOISY", "link", "no result in the programmer's status",
             "link-fault", 10'000),
      Record("n10", "09:40:00", "NOISY", "socket", "EMPTY SOCKET", "empty-socket", 10'000),
      Record("n11", "09:45:00", "NOISY", "link", "PC comms error", "link-fault", 10'000),
      Record("n12", "09:59:00", "NOISY", "pass", "", "", kMinute),
      Record("s1", "12:00:00", "SHORT", "link", "No Response", "link-fault", 1500),
      Record("p1", "08:00:00", "PAIR", "pass", "", "", 40 * kMinute),
      Record("p2", "08:00:00", "PAIR", "link", "COMMS ERROR", "link-fault", 40 * kMinute),
  };
  for (int i = 0; i < 5; ++i) {
    records.push_back(Record("g" + std::to_string(i), "10:00:00", "GONE", "link", "COMMS ERROR",
                             "link-fault", 0));
    records.back().StartedUtc = "2026-12-23T10:0" + std::to_string(i) + ":00.000Z";
  }
  return records;
}

const Filter kTheDay{.SinceUtc = "2026-12-24T00:00:00.000Z"};

Summary ByBench(const FixtureLog& log, std::optional<double> limit) {
  std::string problem;
  const std::unique_ptr<LogReader> reader = LogReader::Open(log.Path(), problem);
  EXPECT_NE(reader, nullptr) << problem;
  SummaryRequest request;
  request.By = GroupBy::Bench;
  request.LineFaultLimit = limit;
  return Summarize(*reader, kTheDay, request);
}

TEST(LineFaults, PerBenchOverItsWorkingTime) {
  FixtureLog log(Benches());
  const Summary s = ByBench(log, 2.0);
  struct Expected {
    std::string Bench;
    int64_t CommsError, NoResponse, Other, WorkingMs;
    double PerHour;
    bool AboveLimit;
  };
  const Expected expected[] = {
      {"CLEAN", 0, 0, 0, 2 * 60 * kMinute + kMinute, 0.0, false},
      {"NOISY", 4, 2, 3, 2 * 60 * kMinute, 4.5, true},
      {"PAIR", 1, 0, 0, 80 * kMinute, 0.75, false},  // the summed durations, not the span
      {"SHORT", 0, 1, 0, 1500, 1.0, false},          // a run under an hour counts as one
  };
  ASSERT_EQ(s.Groups.size(), std::size(expected));  // GONE has no record of the day
  for (size_t i = 0; i < s.Groups.size(); ++i) {
    const Group& g = s.Groups[i];
    const Expected& e = expected[i];
    ASSERT_TRUE(g.Line) << e.Bench;
    EXPECT_EQ(g.Label, e.Bench);
    EXPECT_EQ(g.Line->CommsError, e.CommsError) << e.Bench;
    EXPECT_EQ(g.Line->NoResponse, e.NoResponse) << e.Bench;
    EXPECT_EQ(g.Line->Other, e.Other) << e.Bench;
    EXPECT_EQ(g.Line->WorkingMs, e.WorkingMs) << e.Bench;
    EXPECT_DOUBLE_EQ(g.Line->PerHour(), e.PerHour) << e.Bench;
    EXPECT_EQ(g.Line->AboveLimit, e.AboveLimit) << e.Bench;
  }
  // The link faults still count apart, and the yield stays what it was.
  EXPECT_EQ(s.Groups[1].Apart, 10);
  EXPECT_EQ(s.Groups[1].Tested, 2);
  ASSERT_TRUE(s.Total.Line);
  EXPECT_EQ(s.Total.Line->Count(), 11);
  EXPECT_EQ(s.Total.Line->WorkingMs, 121 * kMinute + 120 * kMinute + 80 * kMinute + 1500);
  EXPECT_FALSE(s.Total.Line->AboveLimit);
  // Without a limit no bench is above it.
  for (const Group& g : ByBench(log, std::nullopt).Groups)
    EXPECT_FALSE(g.Line->AboveLimit) << g.Label;
}

// The JSON of a bench's group carries its line faults; a group of another grouping has none.
TEST(LineFaults, OnlyTheBenchesGroupsCarryThem) {
  FixtureLog log(Benches());
  const Summary s = ByBench(log, 2.0);
  EXPECT_EQ(GroupJson(s.Groups[1])["lineFaults"], (nlohmann::json{{"count", 9},
                                                                  {"commsError", 4},
                                                                  {"noResponse", 2},
                                                                  {"other", 3},
                                                                  {"workingHours", 2.0},
                                                                  {"perHour", 4.5},
                                                                  {"aboveLimit", true}}));
  std::string problem;
  const std::unique_ptr<LogReader> reader = LogReader::Open(log.Path(), problem);
  for (GroupBy by : {GroupBy::Day, GroupBy::Hour, GroupBy::Shift, GroupBy::Device, GroupBy::File,
                     GroupBy::Lot}) {
    SummaryRequest request;
    request.By = by;
    request.LineFaultLimit = 0.0;
    const Summary other = Summarize(*reader, kTheDay, request);
    const std::string text = SummaryText(other, "UTC");
    EXPECT_EQ(text.find("PER HOUR"), std::string::npos) << text;
    EXPECT_EQ(text.find("above the limit"), std::string::npos) << text;
    for (const Group& g : other.Groups) {
      EXPECT_FALSE(g.Line) << g.Label;
      EXPECT_FALSE(GroupJson(g).contains("lineFaults")) << g.Label;
    }
  }
}

// The text names the bench above the limit under the table and marks its rate; the page marks
// its row and names it under the bench table.
TEST(LineFaults, TheTextAndThePageNameTheBenchAboveTheLimit) {
  FixtureLog log(Benches());
  const std::string text = SummaryText(ByBench(log, 2.0), "UTC");
  EXPECT_NE(text.find("   APART   LINE PER HOUR  COMMS NO RESP  OTHER  MOST FREQUENT"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("NOISY                   2        2        0  100.0%       10      9     "
                      "4.5*      4       2      3  -"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nbench NOISY: 4.5 line faults per hour, above the limit of 2\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("bench CLEAN:"), std::string::npos) << text;
  EXPECT_EQ(SummaryText(ByBench(log, std::nullopt), "UTC").find('*'), std::string::npos);

  HtmlReportInput in{"log.db", "UTC", "now", {}, {ByBench(log, 2.5)}};
  const std::string page = HtmlReport(in);
  EXPECT_NE(page.find("<th>yield</th><th>line faults</th><th>per hour</th><th>COMMS ERROR</th>"
                      "<th>No Response</th><th>other link faults</th>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr class=\"group above-limit\"><td>NOISY</td>"), std::string::npos);
  EXPECT_EQ(page.find("above-limit\"><td>CLEAN"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"n\">100.0%</td><td class=\"n\">9</td><td class=\"n\">4.5</td>"
                      "<td class=\"n\">4</td><td class=\"n\">2</td><td class=\"n\">3</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<p class=\"above-limit\">bench NOISY: 4.5 line faults per hour, above the "
                      "limit of 2.5</p>"),
            std::string::npos);
}

TEST(ReportSettings, ReadTheLineFaultLimit) {
  struct Case {
    std::string Text;
    std::optional<double> Limit;
    bool Readable;
  };
  const Case cases[] = {
      {"bench = B1\n", std::nullopt, true},
      {"line_faults_per_hour = 2\n", 2.0, true},
      {"line_faults_per_hour=0.5", 0.5, true},
      {"line_faults_per_hour = 0", 0.0, true},
      {"line_faults_per_hour = -1", std::nullopt, false},
      {"line_faults_per_hour = 2/h", std::nullopt, false},
      {"line_faults_per_hour = 1e3", std::nullopt, false},
      {"line_faults_per_hour = nan", std::nullopt, false},
      {"line_faults_per_hour =", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const ReportSettings s = ReportSettingsOf(ReadSettingsText(c.Text));
    EXPECT_EQ(s.LineFaultLimit, c.Limit) << c.Text;
    // A value it cannot read is named with its key, for a usage error.
    EXPECT_EQ(s.Problem.find("line_faults_per_hour") != std::string::npos, !c.Readable) << c.Text;
  }
}

}  // namespace
}  // namespace trimlex
