#include "log/html_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/escape.h"
#include "log/report_text.h"

namespace trimlex::prodlog {

namespace {

constexpr std::string_view kStyle = R"css(
body { font-family: sans-serif; margin: 24px; color: #222; }
h1 { font-size: 22px; } h2 { font-size: 17px; margin-top: 28px; }
p.meta { color: #555; }
table { border-collapse: collapse; margin-top: 8px; }
th, td { border: 1px solid #bbb; padding: 3px 8px; font-size: 13px; }
th { background: #eee; } td.n { text-align: right; font-variant-numeric: tabular-nums; }
tr.total td { font-weight: bold; background: #f6f6f6; }
tr.above-limit td { background: #f6d3cd; } p.above-limit { color: #a02a1c; font-weight: bold; }
svg { background: #fafafa; border: 1px solid #ddd; }
svg text { font-size: 11px; fill: #333; }
)css";

std::string Number(double value, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Px(double value) {
  return Number(value, "%.1f");
}

// The tallies of a table cell, at most kTableTallies of them.
std::string TallyCell(const std::vector<Tally>& tallies) {
  const std::vector<Tally> shown(tallies.begin(),
                                 tallies.begin() + std::min(tallies.size(), kTableTallies));
  return HtmlEscape(TalliesText(shown));
}

// Bars of the yield of each period, from 0 to 100 %, with grid lines at every 25 %.
std::string YieldChart(const Summary& s) {
  constexpr double kWidth = 860, kHeight = 280, kLeft = 48, kRight = 12, kTop = 12, kBottom = 44;
  const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  std::string svg = "<svg id=\"yield-chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    Px(kWidth) + "\" height=\"" + Px(kHeight) + "\" role=\"img\">\n" +
                    "<title>Yield over time</title>\n";
  for (int percent = 0; percent <= 100; percent += 25) {
    const double y = kTop + plotH * (100 - percent) / 100.0;
    svg += "<line x1=\"" + Px(kLeft) + "\" x2=\"" + Px(kWidth - kRight) + "\" y1=\"" + Px(y) +
           "\" y2=\"" + Px(y) + "\" stroke=\"#ccc\"/><text x=\"" + Px(kLeft - 6) + "\" y=\"" +
           Px(y + 4) + "\" text-anchor=\"end\">" + std::to_string(percent) + "%</text>\n";
  }
  const size_t n = s.Groups.size();
  const double slot = n == 0 ? plotW : plotW / static_cast<double>(n);
  // A label below every bar that has room for one, about 100 px of text.
  const auto labelEvery = static_cast<size_t>(std::max(1.0, std::ceil(100.0 / slot)));
  for (size_t i = 0; i < n; ++i) {
    const Group& g = s.Groups[i];
    const double h = plotH * g.YieldPercent() / 100.0;
    const double x = kLeft + slot * static_cast<double>(i);
    // The failed share stands above the yield in a light red, so a period of no yield shows.
    svg += "<rect class=\"fail-part\" x=\"" + Px(x + slot * 0.1) + "\" y=\"" + Px(kTop) +
           "\" width=\"" + Px(std::max(slot * 0.8, 1.0)) + "\" height=\"" + Px(plotH - h) +
           "\" fill=\"#e8b4ad\"/>";
    svg += "<rect class=\"yield-bar\" x=\"" + Px(x + slot * 0.1) + "\" y=\"" +
           Px(kTop + plotH - h) + "\" width=\"" + Px(std::max(slot * 0.8, 1.0)) + "\" height=\"" +
           Px(h) + "\" fill=\"#3a7d44\" data-period=\"" + HtmlEscape(g.Label) + "\" data-yield=\"" +
           Number(g.YieldPercent(), "%.1f") + "\"><title>" + HtmlEscape(g.Label) + ": " +
           Number(g.YieldPercent(), "%.1f") + "% of " + std::to_string(g.Tested) +
           "</title></rect>\n";
    if (i % labelEvery == 0)
      svg += "<text x=\"" + Px(x + slot / 2) + "\" y=\"" + Px(kHeight - kBottom + 16) +
             "\" text-anchor=\"middle\">" + HtmlEscape(g.Label) + "</text>\n";
  }
  if (n == 0)
    svg += "<text x=\"" + Px(kWidth / 2) + "\" y=\"" + Px(kHeight / 2) +
           "\" text-anchor=\"middle\">no records</text>\n";
  return svg + "</svg>\n";
}

// Horizontal bars of the most frequent failure causes, the longest the most frequent.
std::string CauseChart(const std::vector<Tally>& causes) {
  constexpr double kWidth = 860, kRow = 26, kLabel = 260, kRight = 60;
  const size_t n = std::min(causes.size(), kChartCauses);
  const double height = std::max<double>(kRow * static_cast<double>(n) + 16, 48);
  std::string svg = "<svg id=\"cause-chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    Px(kWidth) + "\" height=\"" + Px(height) + "\" role=\"img\">\n" +
                    "<title>Failures by cause</title>\n";
  const double most = n == 0 ? 1.0 : static_cast<double>(causes.front().Count);
  for (size_t i = 0; i < n; ++i) {
    const Tally& t = causes[i];
    const double y = 8 + kRow * static_cast<double>(i);
    const double w = (kWidth - kLabel - kRight) * static_cast<double>(t.Count) / most;
    svg += "<text x=\"" + Px(kLabel - 8) + "\" y=\"" + Px(y + 15) + "\" text-anchor=\"end\">" +
           HtmlEscape(t.What) + "</text><rect class=\"cause-bar\" x=\"" + Px(kLabel) + "\" y=\"" +
           Px(y + 2) + "\" width=\"" + Px(std::max(w, 1.0)) + "\" height=\"" + Px(kRow - 8) +
           "\" fill=\"#b5483b\" data-cause=\"" + HtmlEscape(t.What) + "\" data-count=\"" +
           std::to_string(t.Count) + "\"/><text x=\"" + Px(kLabel + w + 6) + "\" y=\"" +
           Px(y + 15) + "\">" + std::to_string(t.Count) + "</text>\n";
  }
  if (n == 0)
    svg +=
        "<text x=\"" + Px(kWidth / 2) + "\" y=\"30\" text-anchor=\"middle\">no failures</text>\n";
  return svg + "</svg>\n";
}

// The cells of a bench's line faults: their count, rate per hour and the count of each kind.
std::string LineCells(const std::optional<LineFaults>& line) {
  if (!line) return "";
  const auto cell = [](const std::string& text) { return "<td class=\"n\">" + text + "</td>"; };
  return cell(std::to_string(line->Count())) + cell(RateText(line->PerHour())) +
         cell(std::to_string(line->CommsError)) + cell(std::to_string(line->NoResponse)) +
         cell(std::to_string(line->Other));
}

// A summary's table; by bench with the line faults beside the yield, each bench above the limit
// marked and named under the table; by lot, the signers of each signed lot under it.
std::string SummaryTable(const Summary& s) {
  const std::string word(kGroupWords[static_cast<int>(s.By)]);
  std::string html = "<table class=\"summary\" id=\"summary-" + word + "\">\n<tr><th>" + word +
                     "</th><th>tested</th><th>passed</th><th>failed</th><th>yield</th>" +
                     (s.Total.Line ? "<th>line faults</th><th>per hour</th><th>COMMS ERROR</th>"
                                     "<th>No Response</th><th>other link faults</th>"
                                   : "") +
                     "<th>most frequent failure causes</th><th>fail addresses</th>"
                     "<th>apart</th><th>counted apart</th></tr>\n";
  auto row = [&html](const Group& g, std::string cls) {
    if (g.Line && g.Line->AboveLimit) cls += " above-limit";
    html += "<tr class=\"" + cls + "\"><td>" + HtmlEscape(g.Label) + "</td><td class=\"n\">" +
            std::to_string(g.Tested) + "</td><td class=\"n\">" + std::to_string(g.Passed) +
            "</td><td class=\"n\">" + std::to_string(g.Failed()) + "</td><td class=\"n\">" +
            Number(g.YieldPercent(), "%.1f") + "%</td>" + LineCells(g.Line) + "<td>" +
            TallyCell(g.Causes) + "</td><td>" + TallyCell(g.Addresses) + "</td><td class=\"n\">" +
            std::to_string(g.Apart) + "</td><td>" + TallyCell(g.ApartCauses) + "</td></tr>\n";
  };
  for (const Group& g : s.Groups)
    row(g, "group");
  row(s.Total, "total");
  html += "</table>\n";
  for (const Group& g : s.Groups)
    if (g.Line && g.Line->AboveLimit)
      html +=
          "<p class=\"above-limit\">" + HtmlEscape(AboveLimitText(g, *s.LineFaultLimit)) + "</p>\n";
  for (const Group& g : s.Groups)
    if (!g.Signers.empty()) html += "<p class=\"signers\">" + HtmlEscape(SignersText(g)) + "</p>\n";
  return html;
}

}  // namespace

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

std::string HtmlReport(const HtmlReportInput& in) {
  const Group& total = in.ByTime.Total;
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Production log report</title>\n<style>" +
      std::string(kStyle) + "</style>\n</head>\n<body>\n" +
      "<h1>Production log report</h1>\n<p class=\"meta\">Log " + HtmlEscape(in.LogPath) +
      ", made " + HtmlEscape(in.Made) + "; local time " + HtmlEscape(in.Zone) +
      ". Tested <span id=\"total-tested\">" + std::to_string(total.Tested) +
      "</span>, passed <span id=\"total-passed\">" + std::to_string(total.Passed) +
      "</span>, yield <span id=\"total-yield\">" + Number(total.YieldPercent(), "%.1f") +
      "%</span>.</p>\n";
  html += "<h2>Yield over time</h2>\n" + YieldChart(in.ByTime);
  html += "<h2>Failures by cause</h2>\n" + CauseChart(total.Causes);
  html +=
      "<h2>" + HtmlEscape(SummaryHeading(in.ByTime, in.Zone)) + "</h2>\n" + SummaryTable(in.ByTime);
  for (const Summary& s : in.ByName)
    html += "<h2>" + HtmlEscape(SummaryHeading(s, in.Zone)) + "</h2>\n" + SummaryTable(s);
  return html + "</body>\n</html>\n";
}

}  // namespace trimlex::prodlog
