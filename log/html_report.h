#pragma once
// The production log's report as one self-contained HTML page: a chart of the yield over time and
// one of the failures by reason, both inline SVG, and the summary tables. The page needs no
// script and no file beside it; every text from the log is escaped for HTML.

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
};

// How many causes the causes chart shows, and how many of each tally a table shows.
inline constexpr size_t kChartCauses = 10;
inline constexpr size_t kTableTallies = 3;

// Text for the page: its markup characters as entities, its control characters (and bytes that
// are no UTF-8) as \xHH, a backslash as \\, the way the terminal reports show them.
std::string HtmlEscape(std::string_view text);
std::string HtmlReport(const HtmlReportInput& input);

}  // namespace trimlex::prodlog
