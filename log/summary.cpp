/*
 * Turns the operations table into yield figures in one pass: Summarize runs a single query, adds
 * the rows to the Counting of their period or name, and makes the Groups and the total once the
 * rows are through. Causes and addresses are counted in full and cut to the request's top only at
 * the end, so the total ranks from complete counts. For benches AddLineFaults then writes the line
 * figures into the finished summary, so it has to come after the total is made.
 */
#include "log/summary.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "log/log_time.h"
#include "ops/causes.h"

namespace trimlex::prodlog {

namespace {

// The reasons of a link fault that the line's health tells apart, in the screens' words. A status
// reply that names no result is the full screen's COMMS ERROR too.
constexpr std::string_view kCommsError = "COMMS ERROR";
// AddLineFault compares the whole reason with these words, so a reason that differs in one letter
// counts under Other.
constexpr std::string_view kNoResultWord = "no result in the programmer's status";
constexpr std::string_view kNoResponse = "No Response";

// The time a bench worked while its records are read.
struct WorkingTime {
  // Empty until the first record, since a starting 0 would win every min against a real start
  // time.
  std::optional<int64_t> FirstMs;
  int64_t LastEndMs = 0, SummedMs = 0;

  void Add(int64_t startMs, int64_t durationMs) {
    FirstMs = std::min(FirstMs.value_or(startMs), startMs);
    LastEndMs = std::max(LastEndMs, startMs + durationMs);
    SummedMs += durationMs;
  }
  // The sum wins when records overlap: two of 60000 ms started 30000 ms apart span 90000 ms but
  // sum to 120000 ms, and 120000 is given. Without records it is 0.
  int64_t Ms() const { return FirstMs ? std::max(LastEndMs - *FirstMs, SummedMs) : 0; }
};

// A group while the records are counted.
struct Counting {
  // A record raises either Tested or Apart, never both, and the counts in Causes add up to Tested
  // less Passed.
  int64_t Tested = 0, Passed = 0, Apart = 0;
  std::unordered_map<std::string, int64_t> Causes, ApartCauses;
  std::unordered_map<int64_t, int64_t> Addresses;
  LineFaults Line;
  WorkingTime Worked;
  std::set<std::string> Signers;

  void Add(std::string_view result, std::string_view reason, std::string_view named,
           std::optional<int64_t> address) {
    if (result == "pass") {
      ++Tested;
      ++Passed;
      return;
    }
    // An empty cause can come back here; the key below then falls to the reason, and to the result
    // when the reason is empty too.
    const std::string_view c = cause::OfRecord(result, reason, named);
    if (!cause::Judged(c)) {
      ++Apart;
      ++ApartCauses[std::string(c)];
      if (c == cause::kLinkFault) AddLineFault(reason);
      return;
    }
    ++Tested;
    ++Causes[std::string(!c.empty() ? c : !reason.empty() ? reason : result)];
    // A failure without an address is left out here, so the addresses may add up to less than the
    // failures.
    if (address) ++Addresses[*address];
  }

  void AddLineFault(std::string_view reason) {
    ++(reason == kCommsError || reason == kNoResultWord ? Line.CommsError
       : reason == kNoResponse                          ? Line.NoResponse
                                                        : Line.Other);
  }

  // Line, Worked and Signers are not merged: AddLineFaults sums the first two for the total by
  // itself, and signers are listed per lot only.
  void Merge(const Counting& other) {
    Tested += other.Tested;
    Passed += other.Passed;
    Apart += other.Apart;
    for (const auto& [what, n] : other.Causes)
      Causes[what] += n;
    for (const auto& [what, n] : other.ApartCauses)
      ApartCauses[what] += n;
    for (const auto& [what, n] : other.Addresses)
      Addresses[what] += n;
  }
};

// The `top` most frequent entries, ties in the order of their names.
template <typename Key, typename Name>
std::vector<Tally> MostFrequent(const std::unordered_map<Key, int64_t>& counts, size_t top,
                                Name name) {
  std::vector<std::pair<Key, int64_t>> all(counts.begin(), counts.end());
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    // The counts are compared crosswise for falling order, the keys straight for rising order: A
    // 2, B 5, C 2 come out as B, A, C. Addresses tie by number, not by their shown text.
    return std::tie(b.second, a.first) < std::tie(a.second, b.first);
  });
  std::vector<Tally> tallies;
  for (size_t i = 0; i < all.size() && i < top; ++i)
    tallies.push_back({name(all[i].first), all[i].second});
  return tallies;
}

Group Finished(std::string label, const Counting& c, size_t top) {
  const auto same = [](const std::string& s) { return s; };
  // The values follow the order of Group's members. The empty one is Line, which only
  // AddLineFaults fills.
  return {std::move(label),
          c.Tested,
          c.Passed,
          c.Apart,
          MostFrequent(c.Causes, top, same),
          MostFrequent(c.Addresses, top, AddressText),
          MostFrequent(c.ApartCauses, top, same),
          std::nullopt,
          {c.Signers.begin(), c.Signers.end()}};
}

// The line faults of each bench over its working time, marked above `limit`, and their sums in
// the total.
void AddLineFaults(Summary& summary, const std::unordered_map<std::string, Counting>& byBench,
                   std::optional<double> limit) {
  LineFaults total;
  for (Group& g : summary.Groups) {
    // The labels were made from the keys of this same map, so at() finds them; a label changed for
    // display would make it throw.
    const Counting& c = byBench.at(g.Label);
    g.Line = c.Line;
    g.Line->WorkingMs = c.Worked.Ms();
    // The working time must be set first, as PerHour divides by it. Three faults in 30 minutes
    // give 3 per hour, which a limit of 3 does not mark; without a limit nothing is marked.
    g.Line->AboveLimit = limit && g.Line->PerHour() > *limit;
    total.CommsError += g.Line->CommsError;
    total.NoResponse += g.Line->NoResponse;
    total.Other += g.Line->Other;
    total.WorkingMs += g.Line->WorkingMs;
  }
  summary.Total.Line = total;
  summary.LineFaultLimit = limit;
}

const char* PeriodFormat(GroupBy by) {
  switch (by) {
    case GroupBy::Day:
      return "%Y-%m-%d";
    case GroupBy::Hour:
      return "%Y-%m-%d %H:00";
    // Shifts land here: they may start at any minute, so the label shows minutes.
    default:
      return "%Y-%m-%d %H:%M";
  }
}

std::string ColumnOf(GroupBy by) {
  // For the groups that are not periods the word is also the column's name in the query, so
  // kGroupWords and GroupBy must keep the same order.
  return std::string(kGroupWords[static_cast<int>(by)]);
}

}  // namespace

std::vector<Tally> MostFrequentFirst(const std::unordered_map<std::string, int64_t>& counts,
                                     size_t top) {
  return MostFrequent(counts, top, [](const std::string& s) { return s; });
}

bool IsTimeGroup(GroupBy by) {
  return by == GroupBy::Day || by == GroupBy::Hour || by == GroupBy::Shift;
}

Summary Summarize(const LogReader& log, const Filter& filter, const SummaryRequest& request) {
  const bool byTime = IsTimeGroup(request.By);
  // Rows come in the table's own order, nearly time order, which the period finder's memory of
  // the last period and the last group found serve without a sort.
  const bool byBench = request.By == GroupBy::Bench;
  // The reads below go by position: 0 result, 1 reason, 2 fail address, 3 the group's key, 4
  // cause, 5 start, 6 duration, 7 signer. A column added in the middle shifts them.
  Statement s(log.Db(), "SELECT result, reason, fail_address, " +
                            std::string(byTime ? "started_utc" : ColumnOf(request.By)) + ", " +
                            std::string(log.CauseColumn()) + ", started_utc, duration_ms, " +
                            std::string(log.SignerColumn()) + " FROM operations" +
                            WhereClause(filter));
  BindFilter(s, filter);
  // A day is asked for as a single shift that starts at midnight.
  PeriodFinder periods(request.By == GroupBy::Hour,
                       request.By == GroupBy::Shift ? request.Shifts : std::vector<int>{0});
  // Ordered by start, which gives the groups their time order. Both maps keep their elements in
  // place while they grow, so `last` stays valid across insertions.
  std::map<time_t, Counting> byPeriod;
  std::unordered_map<std::string, Counting> byName;
  std::optional<time_t> lastPeriod;
  Counting* last = nullptr;
  while (s.Step()) {
    if (byTime) {
      const std::optional<time_t> t = ParseUtc(s.Text(3));
      if (!t) continue;  // a start time the log should never hold
      const time_t start = periods.Of(*t).Start;
      // A row out of time order only costs another lookup: it finds its period's earlier counting
      // again.
      if (start != lastPeriod) {
        last = &byPeriod[start];
        lastPeriod = start;
      }
    } else {
      last = &byName[std::string(s.Text(3))];
    }
    last->Add(s.Text(0), s.Text(1), s.Text(4), s.OptionalInt(2));
    if (request.By == GroupBy::Lot && !s.Text(7).empty()) last->Signers.emplace(s.Text(7));
    // A bench's record with an unreadable start is still counted above but adds no working time.
    if (byBench)
      if (const std::optional<time_t> t = ParseUtc(s.Text(5)))
        last->Worked.Add(static_cast<int64_t>(*t) * 1000, s.Int(6));
  }
  Summary summary;
  summary.By = request.By;
  Counting total;
  // Only one of the two maps has been filled, so one of the two loops does nothing.
  for (const auto& [start, c] : byPeriod) {
    summary.Groups.push_back(Finished(LocalText(start, PeriodFormat(request.By)), c, request.Top));
    total.Merge(c);
  }
  std::vector<std::pair<std::string, const Counting*>> named;
  for (const auto& [name, c] : byName)
    named.emplace_back(name, &c);
  // The names are unique, so the order is settled before the pointers would be compared.
  std::sort(named.begin(), named.end());
  for (const auto& [name, c] : named) {
    summary.Groups.push_back(Finished(name, *c, request.Top));
    total.Merge(*c);
  }
  summary.Total = Finished("total", total, request.Top);
  if (byBench) AddLineFaults(summary, byName, request.LineFaultLimit);
  return summary;
}

}  // namespace trimlex::prodlog
