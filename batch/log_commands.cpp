#include "batch/log_commands.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "batch/ending.h"
#include "batch/exit_codes.h"
#include "batch/serve_start.h"
#include "batch/option_values.h"
#include "batch/serial_scheme.h"
#include "host/escape.h"
#include "host/file_system.h"
#include "log/export.h"
#include "log/floor_copy.h"
#include "log/floor_server.h"
#include "log/floor_target.h"
#include "log/html_report.h"
#include "log/json_line.h"
#include "log/log_reader.h"
#include "log/log_settings.h"
#include "log/log_time.h"
#include "log/operations.h"
#include "log/page_pdf.h"
#include "log/report_text.h"
#include "log/schema.h"
#include "log/serial_log.h"
#include "log/summary.h"
#include "log/traveller.h"

namespace trimlex::batch {

namespace {

using namespace prodlog;
using nlohmann::json;

// What the log commands' options say.
struct LogOptions {
  std::string Log;  // the log file; the one the settings name when empty
  std::string Since, Until, Device, File, Lot, Bench, Result, Operation, Serial;
  std::string By = "day", Shifts = "06:00,14:00,22:00", Html, Pdf;
  bool Json = false, Csv = false;
  std::optional<std::string> Drain;  // log sync --log-drain
  HostLogOptions Host;               // the host options' log settings, below the command's own
  ServeOptions Serve;                // log serve
};

void AddFilters(CLI::App& c, LogOptions& o) {
  c.add_option("--log", o.Log,
               "the log file, or the floor's server as postgresql://... (default: the log the "
               "settings name)");
  c.add_option("--since", o.Since, "records started at or after, local time (DATE or DATE HH:MM)")
      ->check(LocalTime());
  c.add_option("--until", o.Until, "records started before, local time (a DATE includes its day)")
      ->check(LocalTime());
  c.add_option("-d,--device", o.Device, "records of this device");
  c.add_option("--file", o.File, "records of this file, as the log names it");
  c.add_option("--lot", o.Lot, "records of this lot");
  c.add_option("--bench", o.Bench, "records of this bench");
  // "failed" is the word of the summary's column; the log's own is "chip failed".
  std::vector<std::string> results(kResults.begin(), kResults.end());
  results.insert(results.begin() + 1, "failed");
  const CLI::Validator failed(
      [](std::string& word) {
        if (word == "failed") word = "chip failed";
        return std::string();
      },
      "");
  c.add_option("--result", o.Result, "records of this result (failed: the log's \"chip failed\")")
      ->transform(failed)
      ->check(CLI::IsMember(results));
  c.add_option("--operation", o.Operation, "records of this operation (program, auto, ...)");
  c.add_option("--serial", o.Serial, "the record of the chip that got this serial number")
      ->transform(WholeNumberFrom(0, kMaxSerial));
}

void AddGrouping(CLI::App& c, LogOptions& o) {
  c.add_option("--by", o.By, "day, hour, shift, device, file, lot or bench (default: day)")
      ->check(
          CLI::IsMember(std::vector<std::string>(std::begin(kGroupWords), std::end(kGroupWords))));
  c.add_option("--shifts", o.Shifts, "shift starts, local time (default: 06:00,14:00,22:00)")
      ->check(ShiftStarts());
}

// The filter the options give; nothing, after a message, for a time that cannot be read.
std::optional<Filter> FilterOf(const LogOptions& o, const Ending& end) {
  Filter f{"", "", o.Device, o.File, o.Lot, o.Bench, o.Result, o.Operation, o.Serial};
  if (SetTimeBounds(f, o.Since, o.Until)) return f;
  const std::string& bad = !o.Since.empty() && !ParseLocal(o.Since) ? o.Since : o.Until;
  end.Say(Exit::Usage, "cannot read the time " + EscapeControls(bad) +
                           " (give YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS], local time)");
  return std::nullopt;
}

// The exit status once the output is out: a file error when standard output could not take it
// all (a full disk under an export), so a cut export never passes for a whole one.
int Written(const Ending& end) {
  std::cout.flush();
  if (!std::cout) return end.Say(Exit::File, "cannot write the standard output");
  return Code(Exit::Pass);
}

GroupBy GroupNamed(const std::string& word) {
  // The place of a word in kGroupWords is cast to GroupBy, so both must keep the same order. A
  // word that is not found, such as an empty one, means day.
  for (size_t i = 0; i < std::size(kGroupWords); ++i)
    if (kGroupWords[i] == word) return static_cast<GroupBy>(i);
  return GroupBy::Day;
}

int List(const LogReader& log, const Filter& f, bool asJson, const Ending& end) {
  if (!asJson) std::cout << ListHeading();
  ForEachOperation(log, f, asJson, [asJson](const LogRecord& r) {
    std::cout << (asJson ? JsonLine(OperationJson(r, true)) : ListLine(r));
  });
  return Written(end);
}

int SummaryCommand(const LogReader& log, const Filter& f, const SummaryRequest& request,
                   bool asJson, const Ending& end) {
  const Summary s = Summarize(log, f, request);
  if (!asJson) {
    std::cout << SummaryText(s, ZoneName(std::time(nullptr)));
    return Written(end);
  }
  for (const Group& g : s.Groups)
    std::cout << JsonLine(GroupJson(g));
  json total = GroupJson(s.Total);
  total["group"] = nullptr;
  std::cout << JsonLine(total);
  return Written(end);
}

// The fields of a record as CSV; on a terminal a control character of a field (ESC, CR...) is
// shown as \xHH, as the list shows it, and never reaches the terminal raw. A file or a pipe
// gets the fields as the log holds them.
std::string CsvRecord(const LogRecord& r, bool terminal) {
  std::vector<std::string> fields = CsvFields(r);
  if (terminal)
    for (std::string& field : fields)
      field = EscapeControls(field);
  return CsvLine(fields);
}

int Export(const LogReader& log, const Filter& f, bool asCsv, const Ending& end) {
  if (asCsv) std::cout << CsvLine(CsvHeading());
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  ForEachOperation(log, f, true, [asCsv, terminal](const LogRecord& r) {
    std::cout << (asCsv ? CsvRecord(r, terminal) : JsonLine(OperationJson(r, true)));
  });
  return Written(end);
}

// The report's page: the lot's traveller when --lot names one, else the summaries' page.
std::string ReportPage(const LogReader& log, const std::string& path, const Filter& f,
                       SummaryRequest request) {
  if (!f.Lot.empty()) return LotTravellerHtml(log, {f, path});
  const time_t now = std::time(nullptr);
  HtmlReportInput in{path, ZoneName(now), LocalText(now, "%Y-%m-%d %H:%M"), {}, {}};
  in.Filters = FilterText(f);
  in.LotCounts = LotCounts(log);
  if (!IsTimeGroup(request.By)) request.By = GroupBy::Day;
  // Every cause for the Pareto chart; its table cells show kTableTallies of them.
  request.Top = std::numeric_limits<size_t>::max();
  in.ByTime = Summarize(log, f, request);
  request.Top = kTableTallies;
  for (GroupBy by : {GroupBy::Device, GroupBy::File, GroupBy::Lot, GroupBy::Bench}) {
    request.By = by;
    in.ByName.push_back(Summarize(log, f, request));
  }
  return HtmlReport(in);
}

// Writes the page to --html and prints it to --pdf, each that is given.
int Report(const LogReader& log, const std::string& path, const Filter& f,
           const SummaryRequest& request, const LogOptions& o, const Ending& end) {
  const std::string page = ReportPage(log, path, f, request);
  std::string reason;
  if (!o.Html.empty() && !files::ReplaceFile(o.Html, page, reason))
    return end.Say(Exit::File, "cannot write " + EscapeControls(o.Html) + ": " + reason);
  if (!o.Pdf.empty() && !PrintToPdf(page, o.Pdf, reason))
    return end.Say(Exit::File, "cannot print " + EscapeControls(o.Pdf) + ": " + reason);
  return Code(Exit::Pass);
}

// The counters of the floor's server and the blocks of numbers each has handed out.
int ServerSerials(const std::string& uri, const Ending& end) {
  const bool asJson = end.Json();
  if (std::string refused = CheckServerTarget(uri); !refused.empty())
    return end.Say(Exit::Usage, refused);
  std::string problem;
  const std::unique_ptr<FloorServer> server = FloorServer::ConnectForReading(uri, problem);
  std::optional<std::vector<ServerCounter>> counters;
  if (server) counters = server->SerialCounters(problem);
  if (!counters)
    return end.Say(Exit::File, "cannot read the serial numbers on " + EscapeControls(uri) + ": " +
                                   EscapeControls(problem));
  if (!asJson)
    std::printf("%-24s %12s %10s %8s  %s\n", "NAME", "NEXT", "HANDED OUT", "BLOCKS", "SCHEME");
  for (const ServerCounter& c : *counters) {
    int64_t handedOut = 0;
    json blocks = json::array();
    for (const ServerCounter::Block& b : c.Blocks) {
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
      if (c.Next >= 0) j["next"] = c.Next;
      std::cout << JsonLine(j);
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
int Serials(const std::string& path, const Ending& end) {
  const bool asJson = end.Json();
  if (IsServerTarget(path)) return ServerSerials(path, end);
  std::string problem;
  // Looked at read-only first: a log that is not there, or not a production log, is not made.
  if (!LogReader::Open(path, problem)) return end.Say(Exit::File, problem);
  const std::unique_ptr<SerialLog> log = SerialLog::Open(path, problem);
  std::optional<std::vector<SerialTally>> tallies;
  if (log) tallies = log->Tallies(problem);
  if (!tallies)
    return end.Say(Exit::File, "production log " + EscapeControls(path) + ": " + problem);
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
      if (!t.Server.empty()) j["server"] = t.Server;
      std::cout << JsonLine(j);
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

// Sends what waits in the embedded log for the floor's server now, as the sender of a chip
// command does at its end and with the same writes only (the server's rows and the local log's
// note of what the server confirmed): 0 when nothing is left, 6 when records still wait.
int Sync(const LogOptions& o, const Ending& end) {
  HostLogOptions given = o.Host;
  if (!o.Log.empty()) given.Path = o.Log;
  if (o.Drain) given.Drain = o.Drain;
  LogSettings s = ResolveLogSettings(given);
  s.Enabled = true;
  if (s.Server.empty())
    return end.Say(Exit::Usage,
                   "no log server to send to: give --log postgresql://... or name "
                   "one as the path in " +
                       EscapeControls(SettingsFilePath()));
  if (given.Drain && !s.DrainValid)
    return end.Say(Exit::Usage, "--log-drain: cannot read " + EscapeControls(*given.Drain) +
                                    " (give whole seconds, 0 to " + std::to_string(kLongestDrainS) +
                                    ")");
  if (std::string refused = ServerSettingsProblem(s); !refused.empty())
    return end.Say(Exit::Usage, refused);
  // Looked at read-only first: a log that is not there, or not a production log, is not made.
  if (std::string problem; !LogReader::Open(s.Path, problem)) return end.Say(Exit::File, problem);
  ProductionLog log(s);
  log.SendToFloor(nullptr);
  const FloorStatus sent = log.EndSending();
  json fields = {{"logServer", s.Server}, {"logWaiting", sent.Waiting}, {"logSent", sent.Sent}};
  if (!sent.Problem.empty()) fields["logError"] = sent.Problem;
  if (sent.Waiting > 0)
    return end.Say(Exit::NotLogged, EscapeControls(log.BehindMessage(sent)), fields);
  if (!end.Json())
    std::printf("%lld %s sent to the log server %s, none waits\n",
                static_cast<long long>(sent.Sent), sent.Sent == 1 ? "record" : "records",
                EscapeControls(s.Server).c_str());
  return end.Write(Exit::Pass, "", fields);
}

// Adds the log's subcommands under `log`, their options into `o`.
void AddLogCommands(CLI::App& log, LogOptions& o) {
  log.require_subcommand(1, 1);
  CLI::App* list = log.add_subcommand("list", "the records, oldest first");
  AddFilters(*list, o);
  list->add_flag("-j,--json", o.Json, "one JSON object per record, its steps included");
  CLI::App* summary = log.add_subcommand(
      "summary", "tested, passed, failed, yield and the most frequent failures per group");
  AddFilters(*summary, o);
  AddGrouping(*summary, o);
  summary->add_flag("-j,--json", o.Json, "one JSON object per group, the total last");
  CLI::App* exported = log.add_subcommand("export", "every field of the records, as CSV or JSON");
  AddFilters(*exported, o);
  CLI::Option* csv = exported->add_flag("--csv", o.Csv, "RFC 4180 CSV with a heading line");
  CLI::Option* asJson = exported->add_flag("-j,--json", o.Json, "one JSON object per record");
  csv->excludes(asJson);
  CLI::App* report = log.add_subcommand(
      "report",
      "one HTML page: yield and failure charts and the summary tables, or with --lot the lot's "
      "traveller");
  AddFilters(*report, o);
  AddGrouping(*report, o);
  report->add_option("--html", o.Html, "the page to write");
  report->add_option("--pdf", o.Pdf, "the page printed as PDF by headless chromium");
  CLI::App* serials = log.add_subcommand(
      "serials", "each serial number scheme with its next number, numbers used and burnt");
  serials->add_option("--log", o.Log, "the log file (default: the log the settings name)");
  serials->add_flag("-j,--json", o.Json, "one JSON object per scheme");
  CLI::App* sync = log.add_subcommand(
      "sync", "send the records that wait for the floor's server now, without chip work");
  sync->add_option("--log", o.Log,
                   "the floor's server as postgresql://... (default: the server the settings "
                   "name), its records in the embedded log the settings name");
  sync->add_option("--log-drain", o.Drain,
                   "wait at most SECONDS for the server to take them (default: 5, or the "
                   "settings' drain)");
  sync->add_flag("-j,--json", o.Json, "one JSON line: the server, what was sent, what waits");
  CLI::App* serve = log.add_subcommand(
      "serve", "a live page of the floor: each bench now, the open lots, the latest failures");
  serve->add_option("--log", o.Log,
                    "the log file, or the floor's server as postgresql://... (default: the log "
                    "the settings name)");
  AddServeOptions(*serve, o.Serve);
}

// Runs the log subcommand that was parsed under `log` and returns the exit status.
int RunLogCommand(const CLI::App& log, LogOptions o) {
  const std::string word = log.get_subcommands().front()->get_name();
  const Ending end("log " + word, o.Json);
  if (word == "sync") return Sync(o, end);
  // The log a report reads: its own --log, else the one the host options and settings name.
  if (o.Log.empty()) {
    const LogSettings settings = ResolveLogSettings(o.Host);
    o.Log = settings.Server.empty() ? settings.Path : settings.Server;
  }
  const std::optional<Filter> filter = FilterOf(o, end);
  if (!filter) return Code(Exit::Usage);
  SummaryRequest request;
  request.By = GroupNamed(o.By);
  const std::optional<std::vector<int>> shifts = ParseShifts(o.Shifts);
  if (!shifts)
    return end.Say(Exit::Usage, "cannot read the shifts " + EscapeControls(o.Shifts) +
                                    " (give their starts as HH:MM,HH:MM,...)");
  request.Shifts = *shifts;
  // The limit of line faults marks the benches of a summary by bench and of the report's.
  if ((word == "summary" && request.By == GroupBy::Bench) || word == "report") {
    const ReportSettings settings = ResolveReportSettings();
    if (!settings.Problem.empty()) return end.Say(Exit::Usage, EscapeControls(settings.Problem));
    request.LineFaultLimit = settings.LineFaultLimit;
  }
  if (word == "serials") return Serials(o.Log, end);
  if (word == "serve") return StartServe(o.Log, o.Serve, end);
  if (word == "export" && !o.Csv && !o.Json) return end.Say(Exit::Usage, "give --csv or --json");
  if (word == "report" && o.Html.empty() && o.Pdf.empty())
    return end.Say(Exit::Usage, "give --html FILE, --pdf FILE or both");
  const std::string& path = o.Log;
  std::string problem;
  // The floor's log on a database server: its records copied into a log file of their own,
  // which the same reports then read.
  std::unique_ptr<ServerLogCopy> copy;
  if (IsServerTarget(path)) {
    if (std::string refused = CheckServerTarget(path); !refused.empty())
      return end.Say(Exit::Usage, refused);
    copy = ServerLogCopy::Make(path, problem);
    if (!copy)
      return end.Say(Exit::File, "cannot read the production log on " + EscapeControls(path) +
                                     ": " + EscapeControls(problem));
  }
  const std::unique_ptr<LogReader> reader = LogReader::Open(copy ? copy->Path() : path, problem);
  if (!reader) return end.Say(Exit::File, problem);
  try {
    if (word == "list") return List(*reader, *filter, o.Json, end);
    if (word == "summary") return SummaryCommand(*reader, *filter, request, o.Json, end);
    if (word == "export") return Export(*reader, *filter, o.Csv, end);
    return Report(*reader, path, *filter, request, o, end);
  } catch (const LogError& e) {
    return end.Say(Exit::File, "cannot read the production log " + EscapeControls(path) + ": " +
                                   EscapeControls(e.what()));
  }
}

}  // namespace

void AddLogCommand(CLI::App& app, const HostSide& host, BatchCommands& commands) {
  auto o = std::make_shared<LogOptions>();
  o->Host = host.Log;
  CLI::App* log = app.add_subcommand("log", "reports of the production log (list, summary, ...)");
  AddLogCommands(*log, *o);
  commands.push_back({log, [log, o] { return RunLogCommand(*log, *o); }});
}

}  // namespace trimlex::batch
