// The reports against a log of known contents: the summary's figures per period and per name,
// the filters, the CSV and JSON export, the HTML page's escaping, and the logs the reader refuses.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "log/export.h"
#include "log/html_report.h"
#include "log/log_reader.h"
#include "log/log_time.h"
#include "log/operations.h"
#include "log/report_text.h"
#include "log/schema.h"
#include "log/summary.h"
#include "tests/log/log_fixture.h"

namespace trimlex {
namespace {

using namespace prodlog;
using test::FixtureLog;
using test::FixtureRecord;

// Seven records over two local days (central European time, UTC+1 in December) and four shifts
// of 06:00, 14:00 and 22:00; comments give the local start.
const std::vector<FixtureRecord> kRecords = {
    // 2026-12-24 00:30, before the day's first shift: the night shift of the 23rd.
    {"r7",
     "2026-12-23T23:30:00.000Z",
     "B2",
     "LOT1",
     "QM310",
     "auto",
     "A.HEX",
     "interrupted",
     std::nullopt,
     "",
     {"blank:pass"},
     "",
     std::nullopt,
     "interrupted"},
    // 06:30
    {"r1",
     "2026-12-24T05:30:00.000Z",
     "B1",
     "LOT1",
     "QM310",
     "auto",
     "A.HEX",
     "pass",
     std::nullopt,
     "",
     {"blank:pass", "program:pass", "verify:pass"},
     "",
     1001},
    // 07:10
    {"r2",
     "2026-12-24T06:10:00.000Z",
     "B1",
     "LOT1",
     "QM310",
     "auto",
     "A.HEX",
     "chip failed",
     0x1A2F,
     "VERIFY",
     {"blank:pass", "program:pass", "verify:fail"},
     "",
     std::nullopt,
     "verify-mismatch"},
    // 13:59:59.999, the last moment of the morning shift
    {"r3",
     "2026-12-24T12:59:59.999Z",
     "B2",
     "LOT1",
     "QM9X490",
     "auto",
     "B.HEX",
     "chip failed",
     0x1A2F,
     "VERIFY",
     {},
     "",
     std::nullopt,
     "verify-mismatch"},
    // 14:00 sharp, the first moment of the afternoon shift
    {"r4",
     "2026-12-24T13:00:00.000Z",
     "B2",
     "LOT2",
     "QM9X490",
     "program",
     "B.HEX",
     "socket",
     std::nullopt,
     "EMPTY SOCKET",
     {}},
    // 23:30
    {"r5",
     "2026-12-24T22:30:00.000Z",
     "B1",
     "LOT2",
     "QM310",
     "auto",
     "A.HEX",
     "pass",
     std::nullopt,
     "",
     {}},
    // 2026-12-25 05:00, still the night shift of the 24th
    {"r6",
     "2026-12-25T04:00:00.000Z",
     "B1",
     "LOT2",
     "QM310",
     "auto",
     "A.HEX",
     "chip failed",
     0x0100,
     "BLANK",
     {"blank:fail"},
     "",
     std::nullopt,
     "blank-check"},
};

// The check is an EXPECT because gtest's ASSERT macros do a bare return, which a function
// returning a value cannot hold. A log that will not open therefore prints the reader's problem
// text and still hands back null. The callers dereference the result at once, so pass only logs
// that the reader accepts; the refusals are tested through LogReader::Open directly.
std::unique_ptr<LogReader> Open(const FixtureLog& log) {
  std::string problem;
  std::unique_ptr<LogReader> reader = LogReader::Open(log.Path(), problem);
  EXPECT_NE(reader, nullptr) << problem;
  return reader;
}

// A group as one line: "label tested passed apart | causes | addresses | causes apart".
std::string Line(const Group& g) {
  // An empty tally prints as "-", so each of the four columns is present in every line. A shift
  // holding only an interruption reads "2026-12-23 22:00 0 0 1 | - | - | interrupted 1". One
  // string per group lets a test compare label, counts and causes in one go.
  return g.Label + " " + std::to_string(g.Tested) + " " + std::to_string(g.Passed) + " " +
         std::to_string(g.Apart) + " | " + TalliesText(g.Causes) + " | " +
         TalliesText(g.Addresses) + " | " + TalliesText(g.ApartCauses);
}

// The chips tested are the chips judged: an interruption and an empty socket (the latter in a
// record that names no cause, as an older program wrote it) count apart, not as failures.
TEST(Summarize, CountsEveryGroupingOfAKnownLog) {
  // Must outlive every call below that turns times into labels: the records store UTC, while the
  // expected labels are local. At UTC+1 the start 23:30Z on the 23rd becomes 00:30 on the 24th,
  // which moves r7 to another day.
  test::CentralEuropeanTime zone;
  FixtureLog log(kRecords);
  const std::unique_ptr<LogReader> reader = Open(log);
  struct Case {
    GroupBy By;
    std::vector<std::string> Lines;  // the groups, then the total
  };
  // Tested are r1, r2, r3, r5 and r6; passed are r1 and r5; apart are r4 and r7. That makes 5 2 2
  // out of seven records. Tallies run from the largest count down, and equal counts go by name,
  // hence empty-socket before interrupted. The total is the same for every grouping, as each
  // record falls into exactly one group.
  const std::string total =
      "total 5 2 2 | verify-mismatch 2, blank-check 1 | 1A2F 2, 0100 1 | empty-socket 1, "
      "interrupted 1";
  // Day and shift place r7 differently: at 00:30 it belongs to the calendar day of the 24th, but
  // to the shift that began at 22:00 on the 23rd. In the same way r6, at 05:00 on the 25th, is
  // counted with r5 in the shift of the 24th. Time groups stand in time order and named groups in
  // name order, and hours without a record get no line.
  const Case cases[] = {
      {GroupBy::Day,
       {"2026-12-24 4 2 2 | verify-mismatch 2 | 1A2F 2 | empty-socket 1, interrupted 1",
        "2026-12-25 1 0 0 | blank-check 1 | 0100 1 | -", total}},
      {GroupBy::Shift,
       {"2026-12-23 22:00 0 0 1 | - | - | interrupted 1",
        "2026-12-24 06:00 3 1 0 | verify-mismatch 2 | 1A2F 2 | -",
        "2026-12-24 14:00 0 0 1 | - | - | empty-socket 1",
        "2026-12-24 22:00 2 1 0 | blank-check 1 | 0100 1 | -", total}},
      {GroupBy::Hour,
       {"2026-12-24 00:00 0 0 1 | - | - | interrupted 1", "2026-12-24 06:00 1 1 0 | - | - | -",
        "2026-12-24 07:00 1 0 0 | verify-mismatch 1 | 1A2F 1 | -",
        "2026-12-24 13:00 1 0 0 | verify-mismatch 1 | 1A2F 1 | -",
        "2026-12-24 14:00 0 0 1 | - | - | empty-socket 1", "2026-12-24 23:00 1 1 0 | - | - | -",
        "2026-12-25 05:00 1 0 0 | blank-check 1 | 0100 1 | -", total}},
      {GroupBy::Device,
       {"QM310 4 2 1 | blank-check 1, verify-mismatch 1 | 0100 1, 1A2F 1 | interrupted 1",
        "QM9X490 1 0 1 | verify-mismatch 1 | 1A2F 1 | empty-socket 1", total}},
      {GroupBy::File,
       {"A.HEX 4 2 1 | blank-check 1, verify-mismatch 1 | 0100 1, 1A2F 1 | interrupted 1",
        "B.HEX 1 0 1 | verify-mismatch 1 | 1A2F 1 | empty-socket 1", total}},
      {GroupBy::Lot,
       {"LOT1 3 1 1 | verify-mismatch 2 | 1A2F 2 | interrupted 1",
        "LOT2 2 1 1 | blank-check 1 | 0100 1 | empty-socket 1", total}},
      {GroupBy::Bench,
       {"B1 4 2 0 | blank-check 1, verify-mismatch 1 | 0100 1, 1A2F 1 | -",
        "B2 1 0 2 | verify-mismatch 1 | 1A2F 1 | empty-socket 1, interrupted 1", total}},
  };
  for (const Case& c : cases) {
    // Only By is set, so the shift case runs on the request's own default shifts, which the
    // expected labels show to be 06:00, 14:00 and 22:00.
    SummaryRequest request;
    request.By = c.By;
    const Summary s = Summarize(*reader, Filter{}, request);
    std::vector<std::string> lines;
    for (const Group& g : s.Groups)
      lines.push_back(Line(g));
    lines.push_back(Line(s.Total));
    // Comparing whole vectors also fixes the number and order of the groups, so an extra, missing
    // or misplaced group fails. The word for the grouping is looked up by the enum's value, so
    // kGroupWords has to keep the order of GroupBy.
    EXPECT_EQ(lines, c.Lines) << kGroupWords[static_cast<int>(c.By)];
  }
}

// The keys that signed a lot's job, each once, under the summary by lot, in the list (its first
// digits) and in the page; a log from before signers were kept has none and is read all the same.
TEST(Summarize, TheSignersOfEachLot) {
  test::CentralEuropeanTime zone;
  const std::string alice = "ed25519:aaaa1111bbbb2222cccc3333dddd4444";
  const std::string bob = "ed25519:bbbb1111bbbb2222cccc3333dddd4444";
  std::vector<FixtureRecord> records = kRecords;
  // LOT1 holds r7, r1, r2 and r3. Three get the first key and r3 the second, so a list of two keys
  // from four records shows that repeats are dropped. LOT2 stays unsigned to cover the empty list.
  for (FixtureRecord& r : records)
    if (r.Lot == "LOT1") r.Signer = r.Id == "r3" ? bob : alice;
  FixtureLog log(records);
  SummaryRequest request;
  request.By = GroupBy::Lot;
  // The reader is a temporary that is destroyed at the end of this statement, so the summary used
  // below must not depend on an open log.
  const Summary s = Summarize(*Open(log), Filter{}, request);
  // An ASSERT, since the lines below index both groups and would read past the end if one were
  // absent.
  ASSERT_EQ(s.Groups.size(), 2u);
  EXPECT_EQ(s.Groups[0].Signers, (std::vector<std::string>{alice, bob}));
  EXPECT_TRUE(s.Groups[1].Signers.empty());
  const std::string text = SummaryText(s, "CET");
  // The line breaks at both ends pin the complete line: nothing may precede "lot" or follow the
  // last key.
  EXPECT_NE(text.find("\nlot LOT1: signed by " + alice + ", " + bob + "\n"), std::string::npos)
      << text;
  // A lot without signers gets no line at all, rather than one with an empty list.
  EXPECT_EQ(text.find("lot LOT2:"), std::string::npos) << text;
  EXPECT_NE(HtmlReport({"p.db", "CET", "now", {}, {s}}).find("lot LOT1: signed by " + alice),
            std::string::npos);
  LogRecord signed_;
  signed_.Signer = alice;
  // The two searches fix the length of the cut: the first sixteen digits must appear, and the same
  // digits with the next one, "c", must not.
  const std::string line = ListLine(signed_);
  EXPECT_NE(line.find("aaaa1111bbbb2222"), std::string::npos) << line;
  EXPECT_EQ(line.find("aaaa1111bbbb2222c"), std::string::npos) << line;
  EXPECT_NE(ListHeading().find(" SIGNER "), std::string::npos);

  // The same records, signers included, go into a log one schema version below kSignerVersion. The
  // lots must still be grouped as before, with only the signers empty.
  FixtureLog older(records, LogReader::kSignerVersion - 1);
  const Summary before = Summarize(*Open(older), Filter{}, request);
  ASSERT_EQ(before.Groups.size(), 2u);
  EXPECT_TRUE(before.Groups[0].Signers.empty());
}

TEST(Summarize, YieldAndTheShiftsAsked) {
  test::CentralEuropeanTime zone;
  FixtureLog log(kRecords);
  const std::unique_ptr<LogReader> reader = Open(log);
  SummaryRequest request;
  request.By = GroupBy::Shift;
  // Given out of order on purpose, since shifts may be listed in any order. The result can be
  // dereferenced unchecked because this text is well formed; ParseShifts returns an empty optional
  // for text it refuses.
  request.Shifts = *ParseShifts("12:00,00:00");
  const Summary s = Summarize(*reader, Filter{}, request);
  std::vector<std::string> labels;
  for (const Group& g : s.Groups)
    labels.push_back(g.Label + " " + std::to_string(g.Tested));
  // The shift from 00:00 on the 24th holds r7, r1 and r2 but tests only 2, because r7 was
  // interrupted. The one from 12:00 holds r3, r4 and r5, again 2, because r4 was an empty socket.
  // Only r6 falls on the 25th.
  EXPECT_EQ(labels, (std::vector<std::string>{"2026-12-24 00:00 2", "2026-12-24 12:00 2",
                                              "2026-12-25 00:00 1"}));
  // The yield is taken over the chips tested, not over all records: 2 of 5 is 40 percent, where 2
  // of 7 would be about 28.6. Failed is likewise tested less passed, 5 - 2 = 3, so the two records
  // set apart never count as failures.
  EXPECT_NEAR(s.Total.YieldPercent(), 100.0 * 2 / 5, 1e-9);
  EXPECT_EQ(s.Total.Failed(), 3);
}

// The autumn night of the clock change: the hour 02:00 comes twice and stays two groups, and
// the day of 25 hours is one.
TEST(Summarize, TheRepeatedHourOfTheClockChange) {
  test::CentralEuropeanTime zone;
  // The first two starts both read 02:30 locally: 00:30Z while summer time (UTC+2) still holds,
  // and 01:30Z after the change to UTC+1. The third, 22:30Z, is 23:30. This day runs from 22:00Z
  // on the 24th to 23:00Z on the 25th, so a day taken as midnight plus 24 hours would end at
  // 22:00Z and lose the third record.
  FixtureLog log(
      {{"a", "2026-10-25T00:30:00.000Z", "B1", "", "QM310", "auto", "", "pass", {}, "", {}},
       {"b", "2026-10-25T01:30:00.000Z", "B1", "", "QM310", "auto", "", "pass", {}, "", {}},
       {"c", "2026-10-25T22:30:00.000Z", "B1", "", "QM310", "auto", "", "pass", {}, "", {}}});
  const std::unique_ptr<LogReader> reader = Open(log);
  struct Case {
    GroupBy By;
    std::vector<std::string> Labels;
  };
  // The two 02:00 groups carry the same label, so hours cannot be told apart by label alone;
  // merging them would give a single line with 2.
  const Case cases[] = {
      {GroupBy::Hour, {"2026-10-25 02:00 1", "2026-10-25 02:00 1", "2026-10-25 23:00 1"}},
      {GroupBy::Day, {"2026-10-25 3"}},
  };
  for (const Case& c : cases) {
    SummaryRequest request;
    request.By = c.By;
    std::vector<std::string> labels;
    for (const Group& g : Summarize(*reader, Filter{}, request).Groups)
      labels.push_back(g.Label + " " + std::to_string(g.Tested));
    EXPECT_EQ(labels, c.Labels);
  }
}

TEST(ForEachOperation, EachFilterChoosesItsRecordsInStartOrder) {
  test::CentralEuropeanTime zone;
  FixtureLog log(kRecords);
  const std::unique_ptr<LogReader> reader = Open(log);
  // The time bounds are kept as text beside the filter, because SetTimeBounds converts them as
  // local time and is itself part of what is tested.
  struct Case {
    const char* What;
    Filter F;
    const char* Since;
    const char* Until;
    std::string Ids;
  };
  // The record r4 starts at exactly 14:00 and so tests both ends: a since of 14:00 takes it, an
  // until of 14:00 leaves it out. An until that is only a date reaches to the end of that day, so
  // r5 at 23:30 on the 24th is in and r6 on the 25th is out. Several conditions must all hold:
  // LOT2 with B1 drops r4, which ran on B2.
  const Case cases[] = {
      {"none", {}, "", "", "r7 r1 r2 r3 r4 r5 r6"},
      {"lot", {.Lot = "LOT2"}, "", "", "r4 r5 r6"},
      {"device", {.Device = "QM9X490"}, "", "", "r3 r4"},
      {"file", {.File = "B.HEX"}, "", "", "r3 r4"},
      {"result", {.Result = "chip failed"}, "", "", "r2 r3 r6"},
      {"operation", {.Operation = "program"}, "", "", "r4"},
      {"bench and lot", {.Lot = "LOT2", .Bench = "B1"}, "", "", "r5 r6"},
      {"since a time, inclusive", {}, "2026-12-24 14:00", "", "r4 r5 r6"},
      {"until a time, exclusive", {}, "", "2026-12-24T14:00", "r7 r1 r2 r3"},
      {"until a date: its whole day", {}, "", "2026-12-24", "r7 r1 r2 r3 r4 r5"},
      {"one day", {}, "2026-12-24", "2026-12-24", "r7 r1 r2 r3 r4 r5"},
      {"since a date", {}, "2026-12-25", "", "r6"},
      {"seconds", {}, "2026-12-24 07:10:00", "2026-12-24 07:10:01", "r2"},
      {"a lot and a time", {.Lot = "LOT1"}, "2026-12-24 07:00", "", "r2 r3"},
      {"nothing", {.Lot = "LOT9"}, "", "", ""},
      {"the chip of a serial number", {.Serial = "1001"}, "", "", "r1"},
      {"a serial number no chip got", {.Serial = "1002"}, "", "", ""},
  };
  for (const Case& c : cases) {
    Filter f = c.F;
    // Works on a copy, as the cases are const. An empty since or until is accepted and leaves that
    // side open. The ASSERT stops the test on refused bounds, since the ids chosen by such a
    // filter would mean nothing.
    ASSERT_TRUE(SetTimeBounds(f, c.Since, c.Until)) << c.What;
    std::string ids;
    ForEachOperation(*reader, f, false,
                     [&ids](const LogRecord& r) { ids += (ids.empty() ? "" : " ") + r.Id; });
    // The ids are joined in the order of the calls, so this checks the order as well as the
    // choice: r7 comes first because it started first, whatever its id.
    EXPECT_EQ(ids, c.Ids) << c.What;
  }
}

TEST(ParseLocal, TakesDatesAndTimesAndRefusesTheRest) {
  test::CentralEuropeanTime zone;
  struct Case {
    const char* Text;
    const char* Start;  // UTC; "" when refused
    const char* End;
  };
  // A bare date spans its whole local day, from midnight to the next midnight, while a text with a
  // time gives the same moment as start and end. The offset follows the season: midnight is 23:00Z
  // the day before in December but 22:00Z in July. Dates that do not exist, such as 2026-02-29,
  // are refused and not rolled over into the next month, and year 26 stays year 26.
  const Case cases[] = {
      {"2026-12-24", "2026-12-23T23:00:00.000Z", "2026-12-24T23:00:00.000Z"},
      {"2026-07-01", "2026-06-30T22:00:00.000Z", "2026-07-01T22:00:00.000Z"},
      {"2026-12-24 14:05", "2026-12-24T13:05:00.000Z", "2026-12-24T13:05:00.000Z"},
      {"2026-12-24T14:05:09", "2026-12-24T13:05:09.000Z", "2026-12-24T13:05:09.000Z"},
      {"0026-12-24", "0026-12-23T23:00:00.000Z", "0026-12-24T23:00:00.000Z"},
      {"2026-12-24 24:00", "", ""},
      {"2026-12-24 14:05:60", "", ""},
      {"2026-13-01", "", ""},
      {"2026-12-24x", "", ""},
      {"2026-12-24 14", "", ""},
      {"2026-12-24 14:05:09junk", "", ""},
      {"2026-12-24 14:05junk", "", ""},
      {"2026-02-29", "", ""},
      {"2028-02-29", "2028-02-28T23:00:00.000Z", "2028-02-29T23:00:00.000Z"},
      {"2026-04-31", "", ""},
      {"24.12.2026", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<LocalBound> b = ParseLocal(c.Text);
    // A refused text yields an empty optional, which is turned into "" here so that both outcomes
    // are compared in the same way.
    EXPECT_EQ(b ? UtcText(b->Start) : "", c.Start) << c.Text;
    EXPECT_EQ(b ? UtcText(b->End) : "", c.End) << c.Text;
  }
  // In turn: no shift at all, an hour of one digit, a trailing comma, the same start twice, an
  // hour past the day's end, and a wrong separator.
  const char* const badShifts[] = {"", "6:00", "06:00,", "06:00,06:00", "25:00", "06:00;14:00"};
  for (const char* text : badShifts)
    EXPECT_FALSE(ParseShifts(text)) << text;
  // The starts come back as minutes after midnight and sorted, whatever their order in the text:
  // 06:00 is 360, 14:30 is 14 * 60 + 30 = 870, and 22:00 is 1320.
  EXPECT_EQ(*ParseShifts("22:00,06:00,14:30"), (std::vector<int>{360, 870, 1320}));
}

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::string Text, Field;
  };
  // A comma, a quote, a line feed or a carriage return each force quoting, and a quote inside is
  // doubled, so a single quote becomes four characters. Blanks at the ends are kept without
  // quotes.
  const Case cases[] = {
      {"plain", "plain"},
      {"", ""},
      {" blanks kept ", " blanks kept "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CsvField(c.Text), c.Field) << c.Text;
  // The empty last field still gets its comma, which keeps the number of columns constant, and the
  // line ends in CR LF.
  EXPECT_EQ(CsvLine({"a", "b,c", ""}), "a,\"b,c\",\r\n");
}

TEST(Export, ARecordAsCsvAndJsonWithItsSteps) {
  FixtureLog log({{"x1",
                   "2026-12-24T06:10:00.000Z",
                   "B1",
                   "LOT \"7\", A",
                   "QM310",
                   "auto",
                   "A.HEX",
                   "chip failed",
                   0x1A2F,
                   "VERIFY",
                   {"blank:pass", "verify:fail"},
                   "",
                   std::nullopt,
                   "verify-mismatch"}});
  const std::unique_ptr<LogReader> reader = Open(log);
  std::string csv = CsvLine(CsvHeading());
  nlohmann::json json;
  // The true asks for the steps as well, which the last CSV column and the JSON array need. The
  // log holds one record, so the callback runs once and json keeps that record's object.
  ForEachOperation(*reader, Filter{}, true, [&](const LogRecord& r) {
    csv += CsvLine(CsvFields(r));
    json = OperationJson(r, true);
  });
  // The address is written as hexadecimal digits without a prefix, and the steps are flattened
  // into one field, parted by blanks. Columns without a value, such as serial and slot, stay empty
  // but keep their commas.
  EXPECT_EQ(csv,
            "logId,start,durationMs,bench,operator,lot,port,devicePath,firmware,device,package,"
            "operation,file,checksum,sha256,result,failAddress,reason,version,job,jobSha256,"
            "serial,cause,slot,signer,steps\r\n"
            "x1,2026-12-24T06:10:00.000Z,1500,B1,ann,\"LOT \"\"7\"\", A\",COM1,/dev/ttyS0,4.2,"
            "QM310,40PIN,auto,A.HEX,1A2B,ab12,chip failed,1A2F,VERIFY,4.7,,,,verify-mismatch,,,"
            "blank:pass verify:fail\r\n");
  // In the loop that follows, serial is the one column allowed to be absent from the object, as
  // this record has no serial number.
  EXPECT_EQ(json["cause"], "verify-mismatch");
  // The same names and the same address as the CSV's, as the chip commands' records have them.
  for (const std::string& name : CsvHeading())
    EXPECT_TRUE(name == "serial" || json.contains(name)) << name;
  // Text and not a number, so that a search for an address finds the same digits in both exports.
  EXPECT_EQ(json["failAddress"], "1A2F");
  EXPECT_EQ(json["lot"], "LOT \"7\", A");
  // Unlike the CSV's flat field, JSON keeps each step as an object, numbered from 1 in the order
  // the steps ran.
  EXPECT_EQ(json["steps"], nlohmann::json::parse(R"([{"seq":1,"step":"blank","result":"pass"},
                                                     {"seq":2,"step":"verify","result":"fail"}])"));
}

// Every text of the log reaches the page escaped, its control characters shown as the
// terminal reports show them, and the page refers to nothing outside it.
TEST(HtmlReport, EscapesTheLogsTextsAndStandsAlone) {
  test::CentralEuropeanTime zone;
  // Joins markup, both kinds of quote and an ampersand with control characters: a terminal's
  // clear-screen sequence, a bell, a carriage return and DEL.
  const std::string hostile = "<script>alert('x')</script>&\"\x1b[2J\x07\r\x7f";
  FixtureLog log({{"h1",
                   "2026-12-24T06:10:00.000Z",
                   hostile,
                   hostile,
                   hostile,
                   "auto",
                   hostile,
                   "chip failed",
                   1,
                   hostile,
                   {}}});
  const std::unique_ptr<LogReader> reader = Open(log);
  HtmlReportInput in{hostile, "CET", hostile, {}, {}};
  SummaryRequest request;
  // Taken before the loop changes request.By, so this summary uses the request's default grouping.
  in.ByTime = Summarize(*reader, Filter{}, request);
  for (GroupBy by : {GroupBy::Device, GroupBy::File, GroupBy::Lot, GroupBy::Bench}) {
    request.By = by;
    in.ByName.push_back(Summarize(*reader, Filter{}, request));
  }
  // The hostile text arrives by two ways: directly, as the log's path and the time in the heading,
  // and through the summaries, as device, file, lot, bench and reason.
  const std::string page = HtmlReport(in);
  // The first two would show markup or quotes that were not escaped; the other four are the ways
  // in which HTML and CSS refer to something outside the page.
  for (const char* absent : {"<script", "alert('x')", "src=", "href=", "url(", "@import"})
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  // The cast matters where char is signed: a byte of 0x80 or more, as in UTF-8 text, would be
  // negative there and wrongly fail the comparison with 0x20.
  for (const char c : page)
    EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F))
        << "a raw control character " << static_cast<int>(c);
  // Control characters are expected as visible text, a backslash, an x and two capital hexadecimal
  // digits, so the carriage return reads \x0D. The doubled backslashes stand for single ones in
  // the page.
  const std::string escaped =
      "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;\\x1B[2J\\x07\\x0D\\x7F";
  size_t times = 0;
  for (size_t at = page.find(escaped); at != std::string::npos; at = page.find(escaped, at + 1))
    ++times;
  // The heading's path and time, the causes chart's label and bar (a failure that names no cause
  // is shown by its reason), and each name table's label and cause cells.
  EXPECT_GE(times, 12u);
  EXPECT_NE(page.find("<svg id=\"yield-chart\""), std::string::npos);
  EXPECT_NE(page.find("<svg id=\"cause-chart\""), std::string::npos);
}

TEST(LogReader, RefusesWhatIsNoLogItReads) {
  FixtureLog newer({}, kSchemaVersion + 1);
  FixtureLog current({});
  const std::string notALog = current.Dir() + "/other.db";
  std::ofstream(notALog) << "";  // an empty file opens as a database without tables
  const std::string garbage = current.Dir() + "/garbage.db";
  // Both files are written through unnamed streams, which are closed at the end of their
  // statement, so the contents are on disk before the reader opens them. This one is not empty but
  // holds no database, and it must get the same message as the empty file.
  std::ofstream(garbage) << std::string(4096, 'x');
  struct Case {
    std::string Path;
    std::string Problem;  // "" when it opens
  };
  // The messages are compared in full, as they are what the user sees: each names the path, and
  // the one for a newer log gives both versions.
  const Case cases[] = {
      {current.Path(), ""},
      {newer.Path(), "the production log " + newer.Path() + " has schema version " +
                         std::to_string(kSchemaVersion + 1) + ", newer than the version " +
                         std::to_string(kSchemaVersion) +
                         " this trimlex9 reads: use a newer "
                         "trimlex9"},
      {current.Dir() + "/missing.db", "no production log at " + current.Dir() + "/missing.db"},
      {current.Dir(), current.Dir() + " is not a file"},
      {notALog, notALog + " is not a production log (it has no schema version)"},
      {garbage, garbage + " is not a production log (it has no schema version)"},
  };
  for (const Case& c : cases) {
    // Fresh for every case, so the log that opens also shows that Open leaves the problem text
    // empty on success.
    std::string problem;
    const bool opened = LogReader::Open(c.Path, problem) != nullptr;
    EXPECT_EQ(opened, c.Problem.empty()) << c.Path;
    EXPECT_EQ(problem, c.Problem) << c.Path;
  }
}

}  // namespace
}  // namespace trimlex
