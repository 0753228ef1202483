#pragma once
// The production log's report as one self-contained HTML page: a chart of the yield over time and
// a Pareto chart of the failures by cause, both inline SVG that fit the page's width, and the
// summary tables. The page needs no script and no file beside it; every text from the log is
// escaped for HTML. The charts and the style serve the lot traveller too.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "log/summary.h"

namespace trimlex::prodlog {

struct HtmlReportInput {
  std::string LogPath;          // shown in the page's heading
  std::string Zone;             // the local time zone of the periods
  std::string Made;             // when the report was made, local time
  Summary ByTime;               // per period; its total's causes feed the causes chart
  std::vector<Summary> ByName;  // per device, file, lot, bench
  std::string Filters = {};     // the records' filters as the heading states them
  std::map<std::string, int64_t> LotCounts = {};  // each lot's count, where the log holds it
};

// One bar of a yield chart: a period's chips judged and passed.
struct YieldBar {
  std::string Label;
  int64_t Judged = 0, Passed = 0;
};

// How many causes the causes chart shows, and how many of each tally a table shows.
inline constexpr size_t kChartCauses = 10;
inline constexpr size_t kTableTallies = 3;

// Text for the page: its markup characters as entities, its control characters (and bytes that
// are no UTF-8) as \xHH, a backslash as \\, the way the terminal reports show them.
std::string HtmlEscape(std::string_view text);
std::string HtmlReport(const HtmlReportInput& input);

// The style sheet both pages share, screen and print.
std::string_view PageStyle();
// The yield of each bar from 0 to 100 %, the failed share above it, the chips judged under its
// label, with a legend; the SVG "yield-chart".
std::string YieldChart(const std::vector<YieldBar>& bars);
// The failures by cause, most frequent first, each bar with its count, and the cumulative share
// as a line over them (a Pareto chart), with a legend; the SVG "cause-chart". At most
// kChartCauses bars, the rest as one bar "other causes".
std::string ParetoChart(const std::vector<Tally>& causes);
// "a lot of 12 that made 17 chips, 5 more than its count" as the pages flag it.
std::string OverCountText(const std::string& lot, int64_t made, int64_t count);

}  // namespace trimlex::prodlog
