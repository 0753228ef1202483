/*
 * Builds the production log report as one HTML page held in a string, with its style sheet and its
 * two SVG charts inline. HtmlReport takes summaries that are already tallied: the total of the
 * summary by time gives the headline figures and the failure chart, its groups give the yield
 * bars, and each summary becomes a table. The charts are put together from small helpers that
 * return pieces of SVG text, with positions worked out by hand in a box 640 units wide. Strings
 * from the log pass through HtmlEscape before they join the markup, while the low-level helpers
 * insert what they are given unchanged. No state is kept between calls.
 */
#include "log/html_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "host/escape.h"
#include "log/report_text.h"

namespace trimlex::prodlog {

namespace {

// The class names here are the ones the functions below write into the markup, so a rename has to
// be made in both places. The rule for above-limit and over-count rows stands after the one for
// the total row: both have the same specificity, so the later one decides the background. Browsers
// tend to drop backgrounds when printing, hence the print-color-adjust lines for the cells and
// bars whose colour carries meaning.
constexpr std::string_view kStyle = R"css(
body { font-family: sans-serif; margin: 24px auto; padding: 0 16px; max-width: 1400px; color: #222; }
h1 { font-size: 22px; margin-bottom: 4px; } h2 { font-size: 17px; margin: 24px 0 6px; }
p.meta { color: #555; margin-top: 4px; } p.filters { margin: 2px 0; }
table { border-collapse: collapse; margin-top: 8px; }
th, td { border: 1px solid #bbb; padding: 3px 8px; font-size: 13px; }
th { background: #eee; text-align: left; } td.n { text-align: right; font-variant-numeric: tabular-nums; }
tr.total td { font-weight: bold; background: #f6f6f6; }
tr.above-limit td, tr.over-count td { background: #f6d3cd; }
p.above-limit, p.over-count { color: #a02a1c; font-weight: bold; }
.charts { display: grid; grid-template-columns: repeat(auto-fit, minmax(420px, 1fr)); gap: 0 24px; }
.tables > section { overflow-x: auto; }
svg.chart { display: block; width: 100%; height: auto; background: #fafafa; border: 1px solid #ddd; }
svg text { font-size: 12px; fill: #333; } svg text.count { font-size: 11px; fill: #555; }
svg text.in-bar { fill: #fff; font-size: 11px; }
@media print {
  @page { size: A4; margin: 12mm; }
  body { margin: 0; padding: 0; max-width: none; font-size: 11px; }
  .charts { display: block; } .tables > section { overflow: visible; }
  svg.chart, table, .sign-off { break-inside: avoid; }
  thead { display: table-header-group; } tr { break-inside: avoid; }
  th { background: #eee !important; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  svg, tr.over-count td, tr.above-limit td { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)css";

// The charts' own width: scaled to the width the page gives them, their text stays readable
// from half a screen to a printed page.
constexpr double kChartWidth = 640;
// Bars and their legend swatches take their colour from the same constant, so a change here keeps
// the two in step.
constexpr std::string_view kPassColour = "#3a7d44", kFailShareColour = "#e8b4ad",
                           kCauseColour = "#b5483b", kLineColour = "#1f4e8c";

// `format` must hold exactly one conversion for a double. A result longer than 31 characters is
// cut, not overrun, since snprintf is given the buffer's size.
std::string Number(double value, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// One decimal is enough for chart coordinates and keeps the SVG short: 203.04 becomes 203.0.
std::string Px(double value) {
  return Number(value, "%.1f");
}

// The tallies of a table cell, at most kTableTallies of them.
std::string TallyCell(const std::vector<Tally>& tallies) {
  // The smaller of the two sizes keeps the end iterator inside the vector when there are fewer
  // tallies than the limit. The first entries are the ones kept, so the order of `tallies` decides
  // what the cell shows.
  const std::vector<Tally> shown(tallies.begin(),
                                 tallies.begin() + std::min(tallies.size(), kTableTallies));
  return HtmlEscape(TalliesText(shown));
}

// An SVG chart that scales to the width it is given, drawn in a box of kChartWidth x height.
std::string ChartStart(std::string_view id, double height, std::string_view title) {
  // The svg element is left open, and the caller has to append the closing tag. `id` and `title`
  // go in unescaped, so they must be plain text without markup characters.
  return "<svg id=\"" + std::string(id) +
         "\" class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
         Px(kChartWidth) + " " + Px(height) +
         "\" preserveAspectRatio=\"xMidYMid meet\" role=\"img\">\n<title>" + std::string(title) +
         "</title>\n";
}

// `y` is the text's baseline, not its top. `text` is inserted as it stands, because Fitted already
// returns escaped text with an entity in it; escaping here would do that twice. A caller with a
// raw string must escape it first.
std::string Text(double x, double y, std::string_view anchor, const std::string& text,
                 std::string_view cls = "") {
  return "<text x=\"" + Px(x) + "\" y=\"" + Px(y) + "\" text-anchor=\"" + std::string(anchor) +
         "\"" + (cls.empty() ? "" : " class=\"" + std::string(cls) + "\"") + ">" + text + "</text>";
}

std::string Rect(double x, double y, double w, double h, std::string_view fill,
                 const std::string& rest = "") {
  // The tag is not closed here: `rest` must end it, either with "/>" or with more attributes, a
  // tooltip title and the closing rect tag. With the default empty `rest` the markup would stay
  // open.
  return "<rect x=\"" + Px(x) + "\" y=\"" + Px(y) + "\" width=\"" + Px(w) + "\" height=\"" + Px(h) +
         "\" fill=\"" + std::string(fill) + "\"" + rest;
}

// A legend along the chart's top: a swatch and its words for each entry.
std::string Legend(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string svg = "<g class=\"legend\">";
  double x = 16;
  for (const auto& [colour, words] : entries) {
    svg += Rect(x, 10, 14, 12, colour, "/>") + Text(x + 20, 21, "start", words);
    // The next entry starts after the swatch, a gap and an estimated 6.5 px per byte of the words.
    // "passed (yield %)" has 16 bytes, so the second swatch stands at 16 + 36 + 104 = 156.
    x += 36 + 6.5 * static_cast<double>(words.size());
  }
  return svg + "</g>\n";
}

// Grid lines from 0 to 100 % at every 25 %, labelled on the left or right.
std::string PercentGrid(double left, double right, double top, double plotH, bool labelRight) {
  std::string svg;
  for (int percent = 0; percent <= 100; percent += 25) {
    // SVG's y axis points down, so 100 % lies at `top` and 0 % at `top + plotH`. In the yield
    // chart, with top 44 and height 212, the 25 % line is at 44 + 212 * 0.75 = 203.
    const double y = top + plotH * (100 - percent) / 100.0;
    svg +=
        "<line x1=\"" + Px(left) + "\" x2=\"" + Px(kChartWidth - right) + "\" y1=\"" + Px(y) +
        "\" y2=\"" + Px(y) + "\" stroke=\"#ddd\"/>" +
        (labelRight ? Text(kChartWidth - right + 6, y + 4, "start", std::to_string(percent) + "%")
                    : Text(left - 6, y + 4, "end", std::to_string(percent) + "%")) +
        "\n";
  }
  return svg;
}

// A label that fits `room` px, cut with an ellipsis (the whole label is the bar's tooltip).
std::string Fitted(const std::string& label, double room) {
  // Room is counted in bytes at about 6.5 px each, and never below 3, so that `chars - 1` cannot
  // wrap. 120 px gives 18 bytes: a label of 18 is kept whole, one of 25 keeps at most 17 and gets
  // the ellipsis.
  const auto chars = static_cast<size_t>(std::max(3.0, room / 6.5));
  if (label.size() <= chars) return HtmlEscape(label);
  // label[cut] is the first byte dropped. While it is a continuation byte (10xxxxxx) the cut moves
  // back, so the part kept ends on a whole character.
  size_t cut = chars - 1;
  while (cut > 0 && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80)
    --cut;  // not inside a UTF-8 sequence
  // Escaping comes after the cut; the other way round, the cut could fall inside an entity such as
  // &amp;.
  return HtmlEscape(label.substr(0, cut)) + "&#8230;";
}

// Bars of the yield of each period, from 0 to 100 %, with grid lines at every 25 %.
std::string YieldChartOf(const Summary& s) {
  std::vector<YieldBar> bars;
  for (const Group& g : s.Groups)
    bars.push_back({g.Label, g.Tested, g.Passed});
  return YieldChart(bars);
}

// The cells of a bench's line faults: their count, rate per hour and the count of each kind.
std::string LineCells(const std::optional<LineFaults>& line) {
  // No cells at all, rather than empty ones, because the header leaves out the five line columns
  // too when there are no line figures. The cells' order must match that header.
  if (!line) return "";
  const auto cell = [](const std::string& text) { return "<td class=\"n\">" + text + "</td>"; };
  return cell(std::to_string(line->Count())) + cell(RateText(line->PerHour())) +
         cell(std::to_string(line->CommsError)) + cell(std::to_string(line->NoResponse)) +
         cell(std::to_string(line->Other));
}

// A summary's table; by bench with the line faults beside the yield, each bench above the limit
// marked and named under the table; by lot with each lot's count, a lot that made more chips
// than its count marked and named under the table, and the signers of each signed lot under it.
std::string SummaryTable(const Summary& s, const std::map<std::string, int64_t>& lotCounts) {
  // The enum's value is the index into kGroupWords, so the two must keep the same order. The word
  // also forms the table's id, so two summaries with the same grouping on one page would share an
  // id.
  const std::string word(kGroupWords[static_cast<int>(s.By)]);
  const bool byLot = s.By == GroupBy::Lot;
  // The line columns of the header depend on the total's `Line`, but the cells of a row on that
  // row's own. The total and its groups must therefore either all have line figures or all lack
  // them, or the cells after them shift under the wrong headings.
  std::string html = "<table class=\"summary\" id=\"summary-" + word + "\">\n<tr><th>" + word +
                     "</th><th>tested</th><th>passed</th><th>failed</th><th>yield</th>" +
                     (s.Total.Line ? "<th>line faults</th><th>per hour</th><th>COMMS ERROR</th>"
                                     "<th>No Response</th><th>other link faults</th>"
                                   : "") +
                     "<th>most frequent failure causes</th><th>fail addresses</th>"
                     "<th>apart</th><th>counted apart</th>" +
                     (byLot ? "<th>count</th>" : "") + "</tr>\n";
  // Looked up by the raw label, before any escaping. A lot without a known count gives nothing:
  // its count cell stays empty and it is not marked as over its count.
  const auto countOf = [&lotCounts](const Group& g) -> std::optional<int64_t> {
    const auto found = lotCounts.find(g.Label);
    if (found == lotCounts.end()) return std::nullopt;
    return found->second;
  };
  // `cls` is taken by value because the marks are appended to it. The comparison is strict: with a
  // count of 500, a lot of 500 tested is not marked and one of 501 is.
  auto row = [&](const Group& g, std::string cls, std::optional<int64_t> count) {
    if (g.Line && g.Line->AboveLimit) cls += " above-limit";
    if (count && g.Tested > *count) cls += " over-count";
    html += "<tr class=\"" + cls + "\"><td>" + HtmlEscape(g.Label) + "</td><td class=\"n\">" +
            std::to_string(g.Tested) + "</td><td class=\"n\">" + std::to_string(g.Passed) +
            "</td><td class=\"n\">" + std::to_string(g.Failed()) + "</td><td class=\"n\">" +
            PercentText(g.YieldPercent()) + "</td>" + LineCells(g.Line) + "<td>" +
            TallyCell(g.Causes) + "</td><td>" + TallyCell(g.Addresses) + "</td><td class=\"n\">" +
            std::to_string(g.Apart) + "</td><td>" + TallyCell(g.ApartCauses) + "</td>" +
            (byLot ? "<td class=\"n\">" + (count ? std::to_string(*count) : "") + "</td>" : "") +
            "</tr>\n";
  };
  for (const Group& g : s.Groups)
    row(g, "group", byLot ? countOf(g) : std::nullopt);
  // The total gets no count: a count belongs to one lot, so its cell is left empty and the
  // over-count mark cannot apply.
  row(s.Total, "total", std::nullopt);
  html += "</table>\n";
  for (const Group& g : s.Groups) {
    // `LineFaultLimit` is read without a check, so it must be set whenever a group is flagged
    // above the limit.
    if (g.Line && g.Line->AboveLimit)
      html +=
          "<p class=\"above-limit\">" + HtmlEscape(AboveLimitText(g, *s.LineFaultLimit)) + "</p>\n";
    if (const std::optional<int64_t> count = byLot ? countOf(g) : std::nullopt;
        count && g.Tested > *count)
      html += "<p class=\"over-count\">" + HtmlEscape(OverCountText(g.Label, g.Tested, *count)) +
              "</p>\n";
  }
  for (const Group& g : s.Groups)
    if (!g.Signers.empty()) html += "<p class=\"signers\">" + HtmlEscape(SignersText(g)) + "</p>\n";
  return html;
}

}  // namespace

// The result fits both element text and quoted attribute values, since both kinds of quote are
// replaced. The text is walked once, so the ampersand of an entity just written is not escaped
// again. Text that is already escaped must not be passed in: "&lt;" would become "&amp;lt;".
std::string HtmlEscape(std::string_view raw) {
  // A control character (ESC, BEL, CR...) or a byte that is no UTF-8 shows as the terminal
  // reports show it, \xHH: none reaches the page raw.
  const std::string text = EscapeControls(raw);
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The view points at a constant that lives as long as the program, so a caller may keep it.
std::string_view PageStyle() {
  return kStyle;
}

// Each period gets an equal slot of the 586 px plot width, and its bar fills 80 % of it. The
// chart's id is fixed, so a page should hold one such chart.
std::string YieldChart(const std::vector<YieldBar>& bars) {
  constexpr double kHeight = 300, kLeft = 44, kRight = 10, kTop = 44, kBottom = 44;
  const double plotW = kChartWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  std::string svg =
      ChartStart("yield-chart", kHeight, "Yield over time") +
      Legend({{std::string(kPassColour), "passed (yield %)"},
              {std::string(kFailShareColour), "failed"}}) +
      Text(kChartWidth - kRight, 21, "end", "under each label: chips judged", "count") + "\n" +
      PercentGrid(kLeft, kRight, kTop, plotH, false);
  const size_t n = bars.size();
  // With no bars the whole width stands in for a slot, which avoids dividing by zero here and in
  // the label spacing below.
  const double slot = n == 0 ? plotW : plotW / static_cast<double>(n);
  // A label below every bar that has room for one, about 100 px of text.
  const auto labelEvery = static_cast<size_t>(std::max(1.0, std::ceil(100.0 / slot)));
  for (size_t i = 0; i < n; ++i) {
    const YieldBar& b = bars[i];
    // A period with nothing judged counts as 0 % instead of dividing by zero.
    const double yield =
        b.Judged == 0 ? 0.0 : 100.0 * static_cast<double>(b.Passed) / static_cast<double>(b.Judged);
    const double h = plotH * yield / 100.0, x = kLeft + slot * static_cast<double>(i);
    // Keeps a bar visible when there are very many periods: 1000 of them leave slots of 0.59 px,
    // and the bar is then drawn 1 px wide.
    const double w = std::max(slot * 0.8, 1.0);
    const std::string tip = HtmlEscape(b.Label) + ": " + PercentText(yield) + ", " +
                            std::to_string(b.Passed) + " passed of " + std::to_string(b.Judged) +
                            " judged";
    // The failed share stands above the yield in a light red, so a period of no yield shows.
    svg += Rect(x + slot * 0.1, kTop, w, plotH - h, kFailShareColour, " class=\"fail-part\"/>");
    // The two parts together fill the plot's height of 212: 45 passed of 60 judged is 75 %, so 159
    // px here and 53 px for the failed part above.
    svg += Rect(x + slot * 0.1, kTop + plotH - h, w, h, kPassColour,
                " class=\"yield-bar\" data-period=\"" + HtmlEscape(b.Label) + "\" data-yield=\"" +
                    Number(yield, "%.1f") + "\" data-judged=\"" + std::to_string(b.Judged) +
                    "\" data-passed=\"" + std::to_string(b.Passed) + "\"><title>" + tip +
                    "</title></rect>");
    // The figure is written inside the bar, so it needs a slot at least 40 px wide, which means 14
    // bars at most, and a bar tall enough for a line of text.
    if (slot >= 40 && h >= 16)
      svg += Text(x + slot / 2, kTop + plotH - h + 13, "middle", Number(yield, "%.0f") + "%",
                  "in-bar");
    // A label below every bar that has room for one, and none that would cross the right edge.
    const double room = slot * static_cast<double>(labelEvery);
    // A label may spread over the slots of the unlabelled bars after it, so its room is that of
    // `labelEvery` slots. The edge check then takes half its width as 3.25 px per byte.
    const std::string label = Fitted(b.Label, room);
    if (i % labelEvery == 0 &&
        x + slot / 2 + 3.25 * static_cast<double>(label.size()) <= kChartWidth)
      svg +=
          Text(x + slot / 2, kHeight - kBottom + 16, "middle", label) +
          Text(x + slot / 2, kHeight - kBottom + 32, "middle", std::to_string(b.Judged), "count");
    svg += "\n";
  }
  if (n == 0) svg += Text(kChartWidth / 2, kHeight / 2, "middle", "no records") + "\n";
  return svg + "</svg>\n";
}

std::string ParetoChart(const std::vector<Tally>& all) {
  constexpr double kHeight = 300, kLeft = 16, kRight = 44, kTop = 44, kBottom = 40;
  const double plotW = kChartWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  // The first entries of `all` get bars of their own, so the caller's order decides which causes
  // are named and which are lumped together.
  std::vector<Tally> causes(all.begin(), all.begin() + std::min(all.size(), kChartCauses));
  // `total` runs over all causes, not just those drawn. The rest goes into one more bar, so the
  // cumulative share ends at 100 %.
  int64_t total = 0, shown = 0;
  for (const Tally& t : all)
    total += t.Count;
  for (const Tally& t : causes)
    shown += t.Count;
  if (shown < total) causes.push_back({"other causes", total - shown});
  std::string svg = ChartStart("cause-chart", kHeight, "Failures by cause") +
                    Legend({{std::string(kCauseColour), "failures (count)"},
                            {std::string(kLineColour), "cumulative share"}}) +
                    PercentGrid(kLeft, kRight, kTop, plotH, true);
  const size_t n = causes.size();
  // Must come before `causes.front()` below, which needs at least one entry. This path closes the
  // svg itself.
  if (n == 0)
    return svg + Text(kChartWidth / 2, kHeight / 2, "middle", "no failures") + "\n</svg>\n";
  // At least four slots are assumed, so a single cause gets a bar in a 145 px slot instead of one
  // across the whole plot.
  const double slot = plotW / static_cast<double>(std::max<size_t>(n, 4));
  const double most = static_cast<double>(causes.front().Count);
  std::string points;
  int64_t cumulative = 0;
  for (size_t i = 0; i < n; ++i) {
    const Tally& t = causes[i];
    cumulative += t.Count;
    const double x = kLeft + slot * static_cast<double>(i), middle = x + slot / 2;
    const double h = plotH * static_cast<double>(t.Count) / most;
    // Counts of 6, 3 and 1 give shares of 60, 90 and 100 %.
    const double share = 100.0 * static_cast<double>(cumulative) / static_cast<double>(total);
    // At least 1 px high, so a rare cause beside a very frequent one can still be seen.
    svg += Rect(x + slot * 0.15, kTop + plotH - h, slot * 0.7, std::max(h, 1.0), kCauseColour,
                " class=\"cause-bar\" data-cause=\"" + HtmlEscape(t.What) + "\" data-count=\"" +
                    std::to_string(t.Count) + "\" data-cumulative=\"" + Number(share, "%.1f") +
                    "\"><title>" + HtmlEscape(t.What) + ": " + std::to_string(t.Count) + ", " +
                    PercentText(share) + " of the failures with those before it</title></rect>") +
           Text(middle, kTop + plotH - h - 4, "middle", std::to_string(t.Count), "count") +
           Text(middle, kHeight - kBottom + 16, "middle", Fitted(t.What, slot)) + "\n";
    const double y = kTop + plotH * (100 - share) / 100.0;
    points += (points.empty() ? "" : " ") + Px(middle) + "," + Px(y);
    svg += "<circle cx=\"" + Px(middle) + "\" cy=\"" + Px(y) + "\" r=\"3\" fill=\"" +
           std::string(kLineColour) + "\"/>";
  }
  // SVG paints in document order, so the line is added after the loop to lie over the bars. The
  // caption counts the causes in `all`, not the bars shown.
  return svg + "<polyline class=\"cumulative\" points=\"" + points + "\" fill=\"none\" stroke=\"" +
         std::string(kLineColour) + "\" stroke-width=\"2\"/>\n" +
         Text(kLeft + 4, kHeight - 8, "start",
              std::to_string(total) + " failures in " + std::to_string(all.size()) + " causes",
              "count") +
         "\n</svg>\n";
}

// Meant for a lot over its count, which the caller checks first: 512 made with a count of 500
// reads "12 more than its count of 500". The result is plain text and still has to be escaped for
// the page.
std::string OverCountText(const std::string& lot, int64_t made, int64_t count) {
  return "lot " + lot + ": " + std::to_string(made) + " chips made, " +
         std::to_string(made - count) + " more than its count of " + std::to_string(count);
}

// The filters, path, time and zone are escaped here, and the numbers need no escaping. The
// headline figures and the failure chart both come from the total by time, so they agree with the
// last row of the first table.
std::string HtmlReport(const HtmlReportInput& in) {
  const Group& total = in.ByTime.Total;
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Production log report</title>\n<style>" +
      std::string(kStyle) + "</style>\n</head>\n<body>\n" +
      "<h1>Production log report</h1>\n<p class=\"filters\" id=\"filters\">Records: " +
      HtmlEscape(in.Filters.empty() ? "every record" : in.Filters) +
      "</p>\n<p class=\"meta\">Log " + HtmlEscape(in.LogPath) + ", made " + HtmlEscape(in.Made) +
      "; local time " + HtmlEscape(in.Zone) + ". Tested <span id=\"total-tested\">" +
      std::to_string(total.Tested) + "</span>, passed <span id=\"total-passed\">" +
      std::to_string(total.Passed) + "</span>, yield <span id=\"total-yield\">" +
      PercentText(total.YieldPercent()) + "</span>, counted apart <span id=\"total-apart\">" +
      std::to_string(total.Apart) + "</span>.</p>\n";
  html += "<div class=\"charts\"><section><h2>Yield over time</h2>\n" + YieldChartOf(in.ByTime) +
          "</section><section><h2>Failures by cause</h2>\n" + ParetoChart(total.Causes) +
          "</section></div>\n";
  html += "<h2>" + HtmlEscape(SummaryHeading(in.ByTime, in.Zone)) + "</h2>\n" +
          SummaryTable(in.ByTime, in.LotCounts) + "<div class=\"tables\">\n";
  // These tables sit inside the "tables" block, whose sections scroll sideways on their own when a
  // table is wider than the page.
  for (const Summary& s : in.ByName)
    html += "<section><h2>" + HtmlEscape(SummaryHeading(s, in.Zone)) + "</h2>\n" +
            SummaryTable(s, in.LotCounts) + "</section>\n";
  return html + "</div>\n</body>\n</html>\n";
}

}  // namespace trimlex::prodlog
