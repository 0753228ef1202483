#pragma once
// The yield figures of the production log: records counted per period of local time or per
// device, file, lot or bench, with the most frequent failure causes and fail addresses; per bench
// also the health of its line to the programmer.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "log/log_reader.h"
#include "log/operations.h"

namespace trimlex::prodlog {

enum class GroupBy { Day, Hour, Shift, Device, File, Lot, Bench };

// The words of --by, in GroupBy's order.
inline constexpr std::string_view kGroupWords[] = {"day",  "hour", "shift", "device",
                                                   "file", "lot",  "bench"};

bool IsTimeGroup(GroupBy by);

// The link faults of a bench (the records of result `link`, cause link-fault), split by the
// reason the screens gave, over the bench's working time: the span from the start of its first
// record to the end of its last, at least the operations' summed durations. The rate is per hour
// of that time, and a bench that worked less than an hour counts as one hour, so that a single
// fault of a short run does not read as a line failing many times an hour.
struct LineFaults {
  int64_t CommsError = 0, NoResponse = 0, Other = 0;  // Other: PC comms error, a reset, ...
  int64_t WorkingMs = 0;
  bool AboveLimit = false;  // the rate is above the limit the summary was asked for
  int64_t Count() const { return CommsError + NoResponse + Other; }
  double WorkingHours() const { return static_cast<double>(WorkingMs) / 3'600'000.0; }
  double PerHour() const { return static_cast<double>(Count()) / std::max(WorkingHours(), 1.0); }
};

struct Tally {
  std::string What;  // a cause, or a fail address as AddressText shows it
  int64_t Count = 0;
};

// One row of a summary. The chips tested are the chips judged (ops/causes.h): passed, failed,
// faulty or secured; the yield is passed / tested. The records that judged no chip (empty socket,
// foreign part refused, link fault, interrupted) count apart. A failure is grouped by its cause;
// one whose record names none and whose result and reason place none, by its reason.
struct Group {
  std::string Label;  // the period's local start, or the device, file, lot or bench
  int64_t Tested = 0, Passed = 0, Apart = 0;
  // Most frequent first, at most `top` of each: the causes of the failed chips, their fail
  // addresses, and the causes of the records counted apart.
  std::vector<Tally> Causes, Addresses, ApartCauses;
  std::optional<LineFaults> Line;  // per bench only; the total's sums all benches' faults and time
  std::vector<std::string> Signers;  // per lot only: the fingerprints that signed its job, sorted
  int64_t Failed() const { return Tested - Passed; }
  double YieldPercent() const { return Tested == 0 ? 0.0 : 100.0 * Passed / Tested; }
};

struct Summary {
  GroupBy By = GroupBy::Day;
  std::vector<Group> Groups;  // time order for periods, else by label
  Group Total;
  std::optional<double> LineFaultLimit;  // line faults per hour; none: no bench is marked
};

struct SummaryRequest {
  GroupBy By = GroupBy::Day;
  std::vector<int> Shifts = {6 * 60, 14 * 60, 22 * 60};  // minutes after local midnight
  size_t Top = 3;
  std::optional<double> LineFaultLimit;  // a bench above it is marked
};

// The `top` most frequent of `counts`, ties in byte order of their names.
std::vector<Tally> MostFrequentFirst(const std::unordered_map<std::string, int64_t>& counts,
                                     size_t top);

Summary Summarize(const LogReader& log, const Filter& filter, const SummaryRequest& request);

}  // namespace trimlex::prodlog
