#pragma once
// The yield figures of the production log: records counted per period of local time or per
// device, file, lot or bench, with the most frequent failure causes and fail addresses.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_reader.h"
#include "log/operations.h"

namespace trimlex::prodlog {

enum class GroupBy { Day, Hour, Shift, Device, File, Lot, Bench };

// The words of --by, in GroupBy's order.
inline constexpr std::string_view kGroupWords[] = {"day",  "hour", "shift", "device",
                                                   "file", "lot",  "bench"};

bool IsTimeGroup(GroupBy by);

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
  int64_t Failed() const { return Tested - Passed; }
  double YieldPercent() const { return Tested == 0 ? 0.0 : 100.0 * Passed / Tested; }
};

struct Summary {
  GroupBy By = GroupBy::Day;
  std::vector<Group> Groups;  // time order for periods, else by label
  Group Total;
};

struct SummaryRequest {
  GroupBy By = GroupBy::Day;
  std::vector<int> Shifts = {6 * 60, 14 * 60, 22 * 60};  // minutes after local midnight
  size_t Top = 3;
};

Summary Summarize(const LogReader& log, const Filter& filter, const SummaryRequest& request);

}  // namespace trimlex::prodlog
