#pragma once
// The figures of the live floor page, read straight from a bench's log file or from the floor's
// database server by indexed queries: one tile per bench and slot (what it is doing now, its last
// result, its chips this hour, its yield today, its line faults), one row per open lot, and the
// latest failures with their causes. The same statements run on both databases.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "log/floor_batch.h"

namespace trimlex::prodlog {

// Where the page's figures come from: one snapshot of the log per Begin and End.
class FloorPageSource {
 public:
  virtual ~FloorPageSource() = default;
  virtual bool Begin(std::string& problem) = 0;
  virtual void End() = 0;
  // The rows of `sql`, its parameters $1, $2... bound in turn as text; nothing with `problem`.
  virtual std::optional<std::vector<FloorRow>> Rows(const std::string& sql,
                                                    const std::vector<std::string>& params,
                                                    std::string& problem) = 0;
};

// The log file at `path` opened read-only (never made or migrated), or the server a connection
// URI names on a read-only connection; nothing, with a one-line `problem`, when it cannot be read
// as a production log of this program's schema.
std::unique_ptr<FloorPageSource> OpenFloorPageSource(const std::string& target,
                                                     std::string& problem);

// The instants the page's figures count from, in local time.
struct PageTimes {
  time_t Now = 0;
  time_t HourStart = 0;  // the start of the local hour
  time_t DayStart = 0;   // local midnight
};
PageTimes PageTimesAt(time_t now);

struct PageOptions {
  std::optional<double> LineFaultLimit;  // line faults per hour above which a tile is marked
  int Failures = 20;                     // the latest failures shown
};

// The page's figures as one JSON object:
//   tiles:    bench, slot, step, sinceMs, lastResult, lot, updatedMs, chipsThisHour, chipsToday,
//             passedToday, judgedToday, yieldToday (passed / judged, null without a judged chip),
//             lineFaultsToday, lineFaultsPerHour (of today's chip time), lineFaultsAbove
//   lots:     jobSha256, job, lot, count, done, judged, yield, passedLastHour, minutesToFinish
//             (at the last hour's rate; null when none passed in it), over (done > count); of
//             the lots whose places are not all done or that changed in the last day, those
//             whose records are short of the count or past it
//   failures: time, bench, slot, lot, device, operation, result, cause, reason, failAddress,
//             serial
// nothing, with `problem`, when the log cannot be read.
std::optional<nlohmann::json> FloorPageData(FloorPageSource& source, const PageTimes& at,
                                            const PageOptions& options, std::string& problem);

}  // namespace trimlex::prodlog
