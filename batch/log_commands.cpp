/*
 * Declares the subcommands that read the production log and runs the one chosen. AddLogCommands
 * binds the options to a LogOptions, which the command line parser fills and RunLogCommand then
 * turns into a Filter and a SummaryRequest. A log on the floor's server is first copied to a local
 * file, so list, summary, export and report all work through one LogReader; serials goes its own
 * way to the counters. Results go to standard output, or to the HTML page for report, while
 * messages go to standard error, and each path ends in an exit status.
 */
#include "batch/log_commands.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "batch/exit_codes.h"
#include "batch/serial_log.h"
#include "host/escape.h"
#include "log/export.h"
#include "log/floor_copy.h"
#include "log/floor_server.h"
#include "log/floor_target.h"
#include "log/html_report.h"
#include "log/log_reader.h"
#include "log/log_settings.h"
#include "log/log_time.h"
#include "log/operations.h"
#include "log/report_text.h"
#include "log/schema.h"
#include "log/summary.h"

namespace trimlex::batch {

namespace {

using namespace prodlog;
using nlohmann::json;

// Returns the status so that a caller can report and leave in one statement. Using standard error
// keeps the message out of exported data.
int Fail(Exit code, const std::string& message) {
  std::fprintf(stderr, "trimlex9: %s\n", message.c_str());
  return Code(code);
}

// A JSON value as one line; text from the log that is no UTF-8 is replaced, not refused.
std::string Line(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace) + '\n';
}

// The options store straight into o, which must therefore outlive the parsing. Several subcommands
// bind the same fields, which works because exactly one of them is chosen in a run.
void AddFilters(CLI::App& c, LogOptions& o) {
  c.add_option("--log", o.Log,
               "the log file, or the floor's server as postgresql://... (default: the log the "
               "settings name)");
  c.add_option("--since", o.Since, "records started at or after, local time (DATE or DATE HH:MM)");
  c.add_option("--until", o.Until, "records started before, local time (a DATE includes its day)");
  c.add_option("--device", o.Device, "records of this device");
  c.add_option("--file", o.File, "records of this file, as the log names it");
  c.add_option("--lot", o.Lot, "records of this lot");
  c.add_option("--bench", o.Bench, "records of this bench");
  std::vector<std::string> results(kResults.begin(), kResults.end());
  c.add_option("--result", o.Result, "records of this result")->check(CLI::IsMember(results));
  c.add_option("--operation", o.Operation, "records of this operation (program, auto, ...)");
  c.add_option("--serial", o.Serial, "the record of the chip that got this serial number")
      ->check(CLI::NonNegativeNumber);
}

void AddGrouping(CLI::App& c, LogOptions& o) {
  c.add_option("--by", o.By, "day, hour, shift, device, file, lot or bench (default: day)")
      ->check(
          CLI::IsMember(std::vector<std::string>(std::begin(kGroupWords), std::end(kGroupWords))));
  c.add_option("--shifts", o.Shifts, "shift starts, local time (default: 06:00,14:00,22:00)");
}

// The filter the options give; nothing, after a message, for a time that cannot be read.
std::optional<Filter> FilterOf(const LogOptions& o) {
  // Filled by position, so the order must follow the fields of Filter. The two empty strings are
  // the time bounds, which SetTimeBounds sets from the local times.
  Filter f{"", "", o.Device, o.File, o.Lot, o.Bench, o.Result, o.Operation, o.Serial};
  if (SetTimeBounds(f, o.Since, o.Until)) return f;
  // SetTimeBounds does not say which time failed, so --since is parsed again: if it is given and
  // unreadable it is named, otherwise --until is.
  const std::string& bad = !o.Since.empty() && !ParseLocal(o.Since) ? o.Since : o.Until;
  Fail(Exit::Usage, "cannot read the time " + EscapeControls(bad) +
                        " (give YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS], local time)");
  return std::nullopt;
}

// The exit status once the output is out: a file error when standard output could not take it
// all (a full disk under an export), so a cut export never passes for a whole one.
int Written() {
  // Output waits in a buffer, so a write error may show only after the flush; testing the stream
  // before it could miss the loss.
  std::cout.flush();
  if (!std::cout) return Fail(Exit::File, "cannot write the standard output");
  return Code(Exit::Pass);
}

GroupBy GroupNamed(const std::string& word) {
  // The place of a word in kGroupWords is cast to GroupBy, so both must keep the same order. A
  // word that is not found, such as an empty one, means day.
  for (size_t i = 0; i < std::size(kGroupWords); ++i)
    if (kGroupWords[i] == word) return static_cast<GroupBy>(i);
  return GroupBy::Day;
}

int List(const LogReader& log, const Filter& f, bool asJson) {
  if (!asJson) std::cout << ListHeading();
  // Each record is printed as it is read, so a long log is not gathered here first.
  ForEachOperation(log, f, asJson, [asJson](const OperationRecord& r) {
    std::cout << (asJson ? Line(OperationJson(r, true)) : ListLine(r));
  });
  return Written();
}

int SummaryCommand(const LogReader& log, const Filter& f, const SummaryRequest& request,
                   bool asJson) {
  const Summary s = Summarize(log, f, request);
  if (!asJson) {
    std::cout << SummaryText(s, ZoneName(std::time(nullptr)));
    return Written();
  }
  for (const Group& g : s.Groups)
    std::cout << Line(GroupJson(g));
  // The total comes after the groups in the same shape. Its "group" is null, which is how a reader
  // of the lines tells it from a real group.
  json total = GroupJson(s.Total);
  total["group"] = nullptr;
  std::cout << Line(total);
  return Written();
}

int Export(const LogReader& log, const Filter& f, bool asCsv) {
  // The heading is written before any record is read, so an export without matches still has its
  // column names.
  if (asCsv) std::cout << CsvLine(CsvHeading());
  ForEachOperation(log, f, true, [asCsv](const OperationRecord& r) {
    std::cout << (asCsv ? CsvLine(CsvFields(r)) : Line(OperationJson(r, true)));
  });
  return Written();
}

int Report(const LogReader& log, const std::string& path, const Filter& f, SummaryRequest request,
           const std::string& html) {
  const time_t now = std::time(nullptr);
  HtmlReportInput in{path, ZoneName(now), LocalText(now, "%Y-%m-%d %H:%M"), {}, {}};
  // The charts need a time axis, so a grouping such as lot falls back to day here; the tables by
  // name below are made in any case. The request is a copy, so these changes do not reach the
  // caller.
  if (!IsTimeGroup(request.By)) request.By = GroupBy::Day;
  request.Top = kChartReasons;
  in.ByTime = Summarize(log, f, request);
  request.Top = kTableTallies;
  // The order here is the order of the summaries in in.ByName.
  for (GroupBy by : {GroupBy::Device, GroupBy::File, GroupBy::Lot, GroupBy::Bench}) {
    request.By = by;
    in.ByName.push_back(Summarize(log, f, request));
  }
  // Opening empties the page, so it waits until the summaries are done: a log error thrown while
  // they are made leaves an earlier page as it was.
  std::ofstream out(html, std::ios::binary | std::ios::trunc);
  out << HtmlReport(in);
  // Closing writes out what is still buffered, so the test after it also finds a disk that filled
  // up at the end. A failed open shows there too.
  out.close();
  if (!out) return Fail(Exit::File, "cannot write " + EscapeControls(html));
  return Code(Exit::Pass);
}

// The counters of the floor's server and the blocks of numbers each has handed out.
int ServerSerials(const std::string& uri, bool asJson) {
  if (std::string refused = CheckServerTarget(uri); !refused.empty())
    return Fail(Exit::Usage, refused);
  std::string problem;
  const std::unique_ptr<FloorServer> server = FloorServer::Connect(uri, problem);
  std::optional<std::vector<ServerCounter>> counters;
  if (server) counters = server->SerialCounters(problem);
  // A failed connection and a failed query both end here without counters, with the reason in
  // problem.
  if (!counters)
    return Fail(Exit::File, "cannot read the serial numbers on " + EscapeControls(uri) + ": " +
                                EscapeControls(problem));
  if (!asJson)
    std::printf("%-24s %12s %10s %8s  %s\n", "NAME", "NEXT", "HANDED OUT", "BLOCKS", "SCHEME");
  for (const ServerCounter& c : *counters) {
    int64_t handedOut = 0;
    json blocks = json::array();
    for (const ServerCounter::Block& b : c.Blocks) {
      // Both ends of a block belong to it, hence the 1: first 100, last 190 and step 10 make 90 /
      // 10 + 1 = 10 numbers.
      handedOut += (b.Last - b.First) / b.Step + 1;
      blocks.push_back({{"bench", b.Bench},
                        {"first", b.First},
                        {"last", b.Last},
                        {"step", b.Step},
                        {"takenUtc", b.TakenUtc}});
    }
    if (asJson) {
      json j = {{"name", c.Name},
                {"scheme", c.Scheme},
                {"next", nullptr},
                {"handedOut", handedOut},
                {"blocks", blocks}};
      // A negative Next means there is no next number; JSON then keeps the null set above, and the
      // text form prints "none".
      if (c.Next >= 0) j["next"] = c.Next;
      std::cout << j.dump() << '\n';
    } else {
      std::printf("%-24s %12s %10lld %8zu  %s\n", EscapeControls(c.Name).c_str(),
                  c.Next >= 0 ? std::to_string(c.Next).c_str() : "none",
                  static_cast<long long>(handedOut), c.Blocks.size(),
                  EscapeControls(c.Scheme).c_str());
    }
  }
  return Code(Exit::Pass);
}

// The counters of the serial numbers in the production log at `path`, or on the floor's server
// it names.
int Serials(const std::string& path, bool asJson) {
  if (IsServerTarget(path)) return ServerSerials(path, asJson);
  std::string problem;
  const std::unique_ptr<SerialLog> log = SerialLog::Open(path, problem);
  std::optional<std::vector<SerialTally>> tallies;
  if (log) tallies = log->Tallies(problem);
  // Covers a log that did not open as well as one whose counters could not be read, since tallies
  // stays empty in both cases.
  if (!tallies) {
    std::fprintf(stderr, "trimlex9: production log %s: %s\n", EscapeControls(path).c_str(),
                 problem.c_str());
    return Code(Exit::File);
  }
  if (!asJson)
    std::printf("%-24s %12s %8s %8s %8s %8s %8s  %s\n", "NAME", "NEXT", "USED", "BURNT", "RESERVED",
                "FREE", "AHEAD", "SCHEME");
  for (const SerialTally& t : *tallies) {
    const std::string next = t.Next ? std::to_string(*t.Next) : "none";
    if (asJson) {
      json j = {{"name", t.Name}, {"scheme", t.Scheme}, {"next", nullptr},
                {"used", t.Used}, {"burnt", t.Burnt},   {"reserved", t.Reserved},
                {"free", t.Free}, {"ahead", t.Ahead}};
      if (t.Next) j["next"] = *t.Next;
      // The "server" key is present only for a counter fed by a server, whereas "next" is there
      // for each counter and may be null.
      if (!t.Server.empty()) j["server"] = t.Server;
      std::cout << j.dump() << '\n';
    } else {
      // A counter the floor's server feeds: its scheme is followed by that server.
      const std::string from = t.Server.empty() ? "" : " from " + EscapeControls(t.Server);
      std::printf("%-24s %12s %8lld %8lld %8lld %8lld %8lld  %s%s\n",
                  EscapeControls(t.Name).c_str(), next.c_str(), static_cast<long long>(t.Used),
                  static_cast<long long>(t.Burnt), static_cast<long long>(t.Reserved),
                  static_cast<long long>(t.Free), static_cast<long long>(t.Ahead),
                  EscapeControls(t.Scheme).c_str(), from.c_str());
    }
  }
  return Code(Exit::Pass);
}

}  // namespace

void AddLogCommands(CLI::App& log, LogOptions& o) {
  // Exactly one subcommand must be given; RunLogCommand relies on this when it takes the first one
  // without looking whether there is any.
  log.require_subcommand(1, 1);
  CLI::App* list = log.add_subcommand("list", "the records, oldest first");
  AddFilters(*list, o);
  list->add_flag("--json", o.Json, "one JSON object per record, its steps included");
  CLI::App* summary = log.add_subcommand(
      "summary", "tested, passed, failed, yield and the most frequent failures per group");
  AddFilters(*summary, o);
  AddGrouping(*summary, o);
  summary->add_flag("--json", o.Json, "one JSON object per group, the total last");
  CLI::App* exported = log.add_subcommand("export", "every field of the records, as CSV or JSON");
  AddFilters(*exported, o);
  CLI::Option* csv = exported->add_flag("--csv", o.Csv, "RFC 4180 CSV with a heading line");
  CLI::Option* asJson = exported->add_flag("--json", o.Json, "one JSON object per record");
  // Giving both forms is refused while parsing. Giving neither can be seen only afterwards, so
  // RunLogCommand tests for that.
  csv->excludes(asJson);
  CLI::App* report = log.add_subcommand(
      "report", "one HTML page: yield and failure charts and the summary tables");
  AddFilters(*report, o);
  AddGrouping(*report, o);
  report->add_option("--html", o.Html, "the page to write")->required();
  CLI::App* serials = log.add_subcommand(
      "serials", "each serial number scheme with its next number, numbers used and burnt");
  serials->add_option("--log", o.Log, "the log file (default: the log the settings name)");
  serials->add_flag("--json", o.Json, "one JSON object per scheme");
}

int RunLogCommand(const CLI::App& log, const LogOptions& o) {
  // Filter and shifts are worked out for every subcommand, also those that do not offer these
  // options, so the defaults in LogOptions must be readable too.
  const std::optional<Filter> filter = FilterOf(o);
  if (!filter) return Code(Exit::Usage);
  SummaryRequest request;
  request.By = GroupNamed(o.By);
  const std::optional<std::vector<int>> shifts = ParseShifts(o.Shifts);
  if (!shifts)
    return Fail(Exit::Usage, "cannot read the shifts " + EscapeControls(o.Shifts) +
                                 " (give their starts as HH:MM,HH:MM,...)");
  request.Shifts = *shifts;
  const std::string word = log.get_subcommands().front()->get_name();
  // Leaves before a LogReader is opened, because the counters are read through SerialLog or
  // FloorServer instead.
  if (word == "serials") return Serials(o.Log, o.Json);
  // Tested before the log is touched, so a usage error does not wait for a server's records to be
  // copied.
  if (word == "export" && !o.Csv && !o.Json) return Fail(Exit::Usage, "give --csv or --json");
  const std::string& path = o.Log;
  std::string problem;
  // The floor's log on a database server: its records copied into a log file of their own,
  // which the same reports then read.
  std::unique_ptr<ServerLogCopy> copy;
  if (IsServerTarget(path)) {
    if (std::string refused = CheckServerTarget(path); !refused.empty())
      return Fail(Exit::Usage, refused);
    copy = ServerLogCopy::Make(path, problem);
    if (!copy)
      return Fail(Exit::File, "cannot read the production log on " + EscapeControls(path) + ": " +
                                  EscapeControls(problem));
  }
  // Only the reader gets the path of the copy. Messages and the report keep the target the user
  // gave.
  const std::unique_ptr<LogReader> reader = LogReader::Open(copy ? copy->Path() : path, problem);
  if (!reader) return Fail(Exit::File, problem);
  try {
    if (word == "list") return List(*reader, *filter, o.Json);
    if (word == "summary") return SummaryCommand(*reader, *filter, request, o.Json);
    if (word == "export") return Export(*reader, *filter, o.Csv);
    // What is left must be report, so a new subcommand needs its own test above this line.
    return Report(*reader, path, *filter, request, o.Html);
  } catch (const LogError& e) {
    return Fail(Exit::File, "cannot read the production log " + EscapeControls(path) + ": " +
                                EscapeControls(e.what()));
  }
}

}  // namespace trimlex::batch
