/*
 * Makes the traveller of a lot, a single HTML page with its jobs, figures, charts and chips.
 * ReadTraveller feeds the filter's records in start order to Reading, which counts them and keeps
 * a row per chip, and then adds the lot's count from the lots table. TravellerHtml only lays out
 * what the Traveller holds, without reading the log, and LotTravellerHtml joins the two and
 * supplies the clock. The HTML helpers return finished pieces that are put together in page order,
 * with record text escaped on the way.
 */
#include "log/traveller.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <tuple>
#include <unordered_map>

#include "log/html_report.h"
#include "log/log_time.h"
#include "log/report_text.h"
#include "ops/causes.h"

namespace trimlex::prodlog {

namespace {

// The first schema version that keeps the lots' counts.
constexpr int64_t kLotsVersion = 7;

// The traveller's own style, after the pages' shared one.
constexpr std::string_view kTravellerStyle = R"css(
.top { display: grid; grid-template-columns: repeat(auto-fit, minmax(420px, 1fr)); gap: 0 24px; }
table.facts th { width: 11em; } td.hash { font-family: monospace; font-size: 12px; word-break: break-all; }
table#chips { width: 100%; } table#chips td { font-size: 12px; padding: 2px 6px; }
tr.failed td { background: #fbe9e6; } tr.apart td { color: #666; background: #f3f3f3; }
p.over-count { font-size: 16px; border: 2px solid #a02a1c; padding: 6px 10px; }
.sign-off table { width: 100%; } .sign-off td { height: 44px; width: 33%; }
@media print { .top { display: block; } h2 { break-after: avoid; } }
)css";

// What tells one job, image and signer of the lot from another.
using JobKey = std::tuple<std::string, std::string, std::string, std::string, std::string,
                          std::string, std::string>;

// Two records share a job only when all seven fields match, so the same job file run with another
// signer gets a column of its own. The fields are those that AddJob stores, and a field added to
// one belongs in the other.
JobKey KeyOf(const LogRecord& r) {
  return {r.Job, r.JobSha256, r.Device, r.File, r.Sha256, r.Checksum, r.Signer};
}

// The traveller while the lot's records are read, in start order.
struct Reading {
  Traveller T;
  // The place in T.Jobs rather than a pointer, because the vector may move its elements as it
  // grows.
  std::map<JobKey, size_t> JobAt;
  // Judged failures only, under the same words as the chips' rows show; Finished ranks them into
  // T.Causes.
  std::unordered_map<std::string, int64_t> Causes;
  PeriodFinder Hours{true, {}};
  std::optional<time_t> LastHour;

  // Puts one record into the job list, the chip rows and the counts. Any record adds to Records
  // and Chips, but only a judged one to Judged and the hours, so the yield leaves out link faults
  // and empty sockets.
  void Add(const LogRecord& r) {
    ++T.Records;
    AddJob(r);
    const std::optional<time_t> started = ParseUtc(r.StartedUtc);
    // Starts as a passed chip: no cause, and judged. A start time that cannot be parsed is shown
    // as the log has it, and such a chip counts in the yield but in no hour.
    TravellerChip chip{started ? LocalText(*started, "%Y-%m-%d %H:%M:%S") : r.StartedUtc,
                       r.Bench,
                       r.Slot,
                       r.Operator,
                       r.Serial ? std::to_string(*r.Serial) : "",
                       r.Result,
                       "",
                       r.FailAddress ? AddressText(*r.FailAddress) : "",
                       true};
    if (r.Result != "pass") {
      const std::string_view c = cause::OfRecord(r.Result, r.Reason, r.Cause);
      // A record that judged no chip keeps its row and cause in the chip table but goes to the
      // counts apart instead of the Pareto chart.
      chip.Judged = cause::Judged(c);
      // A failure that names no cause, nor tells one by its result and reason, by its reason.
      chip.Cause = !c.empty() ? c : !r.Reason.empty() ? r.Reason : r.Result;
      if (chip.Judged)
        ++Causes[chip.Cause];
      else
        CountApart(c);
    }
    if (chip.Judged) {
      ++T.Judged;
      if (r.Result == "pass") ++T.Passed;
      if (started) AddToHour(*started, r.Result == "pass");
    }
    T.Chips.push_back(std::move(chip));
  }

  void AddJob(const LogRecord& r) {
    // The size before the push is the index the new job will get: the first job gets 0, the second
    // 1. For a key already known the map is left as it is and gives the earlier index, so the
    // columns keep the order in which the jobs first ran.
    const auto [at, added] = JobAt.try_emplace(KeyOf(r), T.Jobs.size());
    if (added)
      T.Jobs.push_back({r.Job, r.JobSha256, r.Device, r.File, r.Sha256, r.Checksum, r.Signer, 0});
    ++T.Jobs[at->second].Records;
  }

  void CountApart(std::string_view c) {
    // The last branch takes whatever is not one of the three named causes, so a new cause that
    // judges no chip would count as a foreign part until it has a branch here.
    ++(c == cause::kInterrupted   ? T.Interrupted
       : c == cause::kLinkFault   ? T.LinkFaults
       : c == cause::kEmptySocket ? T.EmptySockets
                                  : T.ForeignParts);
  }

  // The records come in start order: an hour once left does not come back (but for the
  // repeated hour of the clock change, which is an hour of its own).
  void AddToHour(time_t started, bool passed) {
    // Judged chips started at 08:10, 08:50 and 09:05 give 08:00 with two and 09:00 with one; an
    // hour without a judged chip gets no entry. The start times are compared, not the labels,
    // since the repeated hour of the clock change has the same label twice.
    const time_t hour = Hours.Of(started).Start;
    if (hour != LastHour) {
      T.Hours.push_back({LocalText(hour, "%Y-%m-%d %H:00"), 0, 0});
      LastHour = hour;
    }
    // There is an entry to add to: LastHour is empty at the first call, so that call has pushed
    // one.
    ++T.Hours.back().Judged;
    if (passed) ++T.Hours.back().Passed;
  }

  Traveller Finished() {
    // The size of the map as the limit keeps every cause, which the cumulative share needs to
    // reach the whole.
    T.Causes = MostFrequentFirst(Causes, Causes.size());
    // Moves the traveller out, so nothing may be added to this Reading afterwards.
    return std::move(T);
  }
};

// The text is escaped here, so callers pass it raw; escaping it before would show the entities.
// The class is written as given and must be a fixed word.
std::string Cell(const std::string& text, std::string_view cls = "") {
  return (cls.empty() ? "<td>" : "<td class=\"" + std::string(cls) + "\">") + HtmlEscape(text) +
         "</td>";
}

// The job card: a row per fact, a column per job, image and signer the lot ran with.
std::string JobTable(const Traveller& t) {
  if (t.Jobs.empty()) return "<p id=\"job\">No record of the lot.</p>\n";
  struct Fact {
    const char* Name;
    // A pointer to the member, so that one loop writes the rows of all the facts; a new fact needs
    // only a line in kFacts.
    std::string TravellerJob::*Member;
    const char* Class;
    const char* Empty;
  };
  static const Fact kFacts[] = {
      {"job", &TravellerJob::Job, "", "none (the lot was named without a job)"},
      {"job file SHA-256", &TravellerJob::JobSha256, "hash", "-"},
      {"device", &TravellerJob::Device, "", "-"},
      {"image file", &TravellerJob::File, "", "-"},
      {"image SHA-256", &TravellerJob::Sha256, "hash", "-"},
      {"checksum", &TravellerJob::Checksum, "", "-"},
      {"signer", &TravellerJob::Signer, "hash", "unsigned"},
  };
  std::string html = "<table class=\"facts\" id=\"job\">\n";
  for (const Fact& f : kFacts) {
    html += "<tr><th>" + std::string(f.Name) + "</th>";
    for (const TravellerJob& j : t.Jobs) {
      const std::string& value = j.*f.Member;
      html += value.empty() ? Cell(f.Empty) : Cell(value, f.Class);
    }
    html += "</tr>\n";
  }
  html += "<tr><th>records</th>";
  for (const TravellerJob& j : t.Jobs)
    html += Cell(std::to_string(j.Records), "n");
  html += "</tr>\n</table>\n";
  // The figures below cover the lot as a whole, so a mix of jobs is pointed out here.
  if (t.Jobs.size() > 1)
    html += "<p class=\"over-count\" id=\"several-jobs\">The lot ran " +
            std::to_string(t.Jobs.size()) + " different jobs, images or signers.</p>\n";
  return html;
}

// The count, what is done and the yield, with the records that judged no chip apart.
std::string FiguresTable(const Traveller& t) {
  const std::string count = t.Count ? std::to_string(*t.Count) : "not in this log";
  // Held at 0 when more chips were judged than the lot counts: a count of 100 with 103 judged
  // leaves 0, not -3.
  const std::string left =
      t.Count ? std::to_string(std::max<int64_t>(*t.Count - t.Judged, 0)) : "-";
  // The share is left out for a count of 0, which would divide by zero. Multiplying by 100.0 first
  // keeps the division out of whole numbers: 50 of 200 is 25, not 0.
  const std::string done =
      std::to_string(t.Judged) +
      (t.Count && *t.Count > 0 ? " (" + PercentText(100.0 * t.Judged / *t.Count) + " of the count)"
                               : "");
  const std::pair<const char*, std::string> rows[] = {
      {"count", count},
      {"done", done},
      {"left", left},
      {"passed", std::to_string(t.Passed)},
      {"failed", std::to_string(t.Failed())},
      {"yield", PercentText(t.YieldPercent()) + " (" + std::to_string(t.Passed) + " passed of " +
                    std::to_string(t.Judged) + " judged)"},
      {"interrupted", std::to_string(t.Interrupted)},
      {"link faults", std::to_string(t.LinkFaults)},
      {"empty sockets", std::to_string(t.EmptySockets)},
      {"foreign parts", std::to_string(t.ForeignParts)},
      {"records", std::to_string(t.Records)},
  };
  std::string html = "<table class=\"facts\" id=\"figures\">\n";
  for (const auto& [name, value] : rows) {
    std::string id = name;
    // The names double as element ids, where a space is not allowed: "link faults" becomes
    // fig-link-faults. Renaming a row changes its id as well.
    std::replace(id.begin(), id.end(), ' ', '-');
    html += "<tr><th>" + std::string(name) + "</th><td id=\"fig-" + id + "\">" + HtmlEscape(value) +
            "</td></tr>\n";
    // The heading hangs on this row's name and place: the records that judged no chip must stay
    // below it in the list.
    if (std::string_view(name) == "yield")
      html += "<tr><th colspan=\"2\">counted apart, judging no chip</th></tr>\n";
  }
  return html + "</table>\n";
}

// The failures by cause as a table beside the Pareto chart: count, share, cumulative share.
std::string CauseTable(const Traveller& t) {
  std::string html =
      "<table id=\"causes\">\n<thead><tr><th>cause</th><th>failures</th><th>share</th>"
      "<th>cumulative</th></tr></thead>\n";
  int64_t cumulative = 0;
  // At least 1, so that the divisor is never zero.
  const double failed = static_cast<double>(std::max<int64_t>(t.Failed(), 1));
  for (const Tally& c : t.Causes) {
    // Relies on the causes coming most frequent first: counts of 6, 3 and 1 out of 10 failures
    // give cumulative shares of 60, 90 and 100 percent.
    cumulative += c.Count;
    html += "<tr>" + Cell(c.What) + Cell(std::to_string(c.Count), "n") +
            Cell(PercentText(100.0 * c.Count / failed), "n") +
            Cell(PercentText(100.0 * cumulative / failed), "n") + "</tr>\n";
  }
  return html + "</table>\n";
}

std::string ChipTable(const Traveller& t) {
  std::string html =
      "<table id=\"chips\">\n<thead><tr><th>time</th><th>bench</th><th>slot</th>"
      "<th>operator</th><th>serial</th><th>result</th><th>cause</th><th>fail address</th>"
      "</tr></thead>\n<tbody>\n";
  // A rough size per row that spares repeated copying for a large lot; longer rows only make the
  // string grow again.
  html.reserve(html.size() + t.Chips.size() * 200);
  for (const TravellerChip& c : t.Chips) {
    // Judged is asked first, as a chip counted apart has not passed either and would otherwise be
    // marked as failed.
    const char* cls = !c.Judged ? "apart" : c.Result == "pass" ? "passed" : "failed";
    html += std::string("<tr class=\"") + cls + "\">" + Cell(c.Time) + Cell(c.Bench) +
            Cell(c.Slot) + Cell(c.Operator) + Cell(c.Serial, "n") + Cell(c.Result) + Cell(c.Cause) +
            Cell(c.FailAddress) + "</tr>\n";
  }
  return html + "</tbody>\n</table>\n";
}

constexpr std::string_view kSignOff =
    "<section class=\"sign-off\"><h2>Sign-off</h2>\n<table id=\"sign-off\">\n"
    "<tr><th>prepared by</th><th>checked by</th><th>date</th></tr>\n"
    "<tr><td></td><td></td><td></td></tr>\n</table>\n</section>\n";

}  // namespace

// The counts of a lot's jobs are added up: two rows of 100 for one job and one of 50 for another
// give 100 and 50 from the query, and 150 for the lot.
std::map<std::string, int64_t> LotCounts(const LogReader& log) {
  std::map<std::string, int64_t> counts;
  // An older log gives an empty map, without a query on what it does not keep; the page then says
  // that the count is not in this log.
  if (log.Version() < kLotsVersion) return counts;
  // Every holder's row of a job carries the lot's count: one count per job.
  Statement s(log.Db(), "SELECT lot, max(count) FROM lots GROUP BY lot, job_sha256 ORDER BY lot");
  while (s.Step())
    counts[std::string(s.Text(0))] += s.Int(1);
  return counts;
}

Traveller ReadTraveller(const LogReader& log, const Filter& filter) {
  Reading reading;
  reading.T.Lot = filter.Lot;
  ForEachOperation(log, filter, false, [&reading](const LogRecord& r) { reading.Add(r); });
  Traveller t = reading.Finished();
  const std::map<std::string, int64_t> counts = LotCounts(log);
  // Looked up by the lot's name alone, so the count is the whole lot's even when the filter
  // narrows the records. A lot without a row leaves Count empty, which is kept apart from a count
  // of 0.
  if (const auto found = counts.find(filter.Lot); found != counts.end()) t.Count = found->second;
  return t;
}

// The time and zone come in as text, so the page depends only on its arguments. The filter is used
// for the lines that describe it; the records in `t` must already have been chosen by it.
std::string TravellerHtml(const Traveller& t, const TravellerFilter& filter,
                          const std::string& made, const std::string& zone) {
  const std::string lot = HtmlEscape(t.Lot);
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Lot traveller " +
      lot + "</title>\n<style>" + std::string(PageStyle()) + std::string(kTravellerStyle) +
      "</style>\n</head>\n<body>\n" + "<h1>Lot traveller: <span id=\"lot\">" + lot +
      "</span></h1>\n" +
      "<p class=\"filters\" id=\"filters\">Records: " + HtmlEscape(FilterText(filter.Records)) +
      "</p>\n<p class=\"meta\">Log " + HtmlEscape(filter.LogShown) + ", made " + HtmlEscape(made) +
      "; local time " + HtmlEscape(zone) + ".</p>\n";
  // The count is read without a check of its own, so OverCount() must be false for a traveller
  // that has none.
  if (t.OverCount())
    html += "<p class=\"over-count\" id=\"over-count\">" +
            HtmlEscape(OverCountText(t.Lot, t.Judged, *t.Count)) + "</p>\n";
  html += "<div class=\"top\"><section><h2>Job</h2>\n" + JobTable(t) +
          "</section><section><h2>Count and yield</h2>\n" + FiguresTable(t) + "</section></div>\n";
  std::vector<YieldBar> hours;
  for (const TravellerHour& h : t.Hours)
    hours.push_back({h.Label, h.Judged, h.Passed});
  // The chart and the table take the same list, so their causes stand in the same order.
  html += "<div class=\"charts\"><section><h2>Failures by cause</h2>\n" + ParetoChart(t.Causes) +
          CauseTable(t) + "</section><section><h2>Yield per hour, local time</h2>\n" +
          YieldChart(hours) + "</section></div>\n";
  html += "<h2>Chips</h2>\n" + ChipTable(t) + std::string(kSignOff);
  return html + "</body>\n</html>\n";
}

std::string LotTravellerHtml(const LogReader& log, const TravellerFilter& filter) {
  // Read once, so that the time shown and the zone's name belong to the same moment, even around a
  // clock change.
  const time_t now = std::time(nullptr);
  return TravellerHtml(ReadTraveller(log, filter.Records), filter, LocalText(now, "%Y-%m-%d %H:%M"),
                       ZoneName(now));
}

}  // namespace trimlex::prodlog
