/*
 * Lays out log records and summaries as text in padded columns. A heading and its rows go through
 * Printed with the same format string, which keeps the columns in line. ListLine and SummaryText
 * turn numbers and times into strings first and escape labels with Shown before the padding is
 * applied. FilterText, TalliesText, AboveLimitText and SignersText return the log's text
 * unescaped, so a caller that prints it must escape it, as SummaryText does.
 */
#include "log/report_text.h"

#include <cstdio>

#include "host/escape.h"
#include "log/log_time.h"

namespace trimlex::prodlog {

namespace {

// Formats twice: the first pass only measures, the second writes into a string with one extra byte
// for the closing zero, which is then cut off. The values go through C varargs, so strings must be
// passed as c_str().
std::string Printed(const char* format, auto... values) {
  const int n = std::snprintf(nullptr, 0, format, values...);
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, values...);
  text.resize(static_cast<size_t>(n));
  // An empty last column leaves no blanks at the end of the line.
  const size_t end = text.find_last_not_of(' ', text.size() - 2);
  // For "ab", two blanks and a newline, the last non-blank is at 1 and the size is 5, so 5 - 1 - 2
  // = 2 characters go and the newline stays.
  if (text.back() == '\n' && end != std::string::npos) text.erase(end + 1, text.size() - end - 2);
  return text;
}

constexpr const char* kListFormat =
    "%-19s  %-10s %-10s %-16s %-8s %-10s %-12s %-11s %-4s %-10s  %s\n";
// The signer's column: the first digits of the key's fingerprint, enough to tell the keys of a
// floor apart at a glance (`log list --json` has it whole).
constexpr size_t kSignerDigits = 16;

// A signer "ed25519:" followed by digits gives the 16 digits after the colon; a text without a
// colon is cut from its start, and an empty one stays empty.
std::string SignerColumn(const std::string& signer) {
  const size_t colon = signer.find(':');
  return signer.substr(colon == std::string::npos ? 0 : colon + 1, kSignerDigits);
}
// The %s after APART holds the line faults' columns of a summary by bench, empty for the others.
constexpr const char* kSummaryFormat = "%-16s %8s %8s %8s %7s %8s%s  %-40s %s\n";
// The leading blank separates these columns from APART, since kSummaryFormat has no space before
// their %s.
constexpr const char* kLineFormat = " %6s %8s %6s %7s %6s";

std::string Shown(const std::string& text) {
  return EscapeControls(text);
}

// The line faults' columns of a bench's row, its rate marked with '*' above the limit.
std::string LineColumns(const std::optional<LineFaults>& line) {
  if (!line) return "";
  return Printed(kLineFormat, std::to_string(line->Count()).c_str(),
                 (RateText(line->PerHour()) + (line->AboveLimit ? "*" : "")).c_str(),
                 std::to_string(line->CommsError).c_str(), std::to_string(line->NoResponse).c_str(),
                 std::to_string(line->Other).c_str());
}

}  // namespace

std::string ListHeading() {
  return Printed(kListFormat, "STARTED (LOCAL)", "BENCH", "LOT", "SIGNER", "DEVICE", "OPERATION",
                 "FILE", "RESULT", "ADDR", "SERIAL", "REASON");
}

// A start time that does not parse is shown as the log holds it, and a missing address or serial
// leaves its column blank. The widths are minimums: a longer value is not cut but pushes the rest
// of its line to the right.
std::string ListLine(const LogRecord& r) {
  const std::optional<time_t> t = ParseUtc(r.StartedUtc);
  const std::string started = t ? LocalText(*t, "%Y-%m-%d %H:%M:%S") : Shown(r.StartedUtc);
  const std::string address = r.FailAddress ? AddressText(*r.FailAddress) : "";
  const std::string serial = r.Serial ? std::to_string(*r.Serial) : "";
  return Printed(kListFormat, started.c_str(), Shown(r.Bench).c_str(), Shown(r.Lot).c_str(),
                 Shown(SignerColumn(r.Signer)).c_str(), Shown(r.Device).c_str(),
                 Shown(r.Operation).c_str(), Shown(r.File).c_str(), Shown(r.Result).c_str(),
                 address.c_str(), serial.c_str(), Shown(r.Reason).c_str());
}

std::string PercentText(double percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", percent);
  return text;
}

std::string FilterText(const Filter& f) {
  std::string text;
  // Empty values are skipped, and the comma is put only before a value that follows another.
  const auto add = [&text](const char* what, const std::string& value) {
    if (!value.empty()) text += (text.empty() ? "" : ", ") + std::string(what) + " " + value;
  };
  const auto local = [](const std::string& utc) {
    const std::optional<time_t> t = ParseUtc(utc);
    return t ? LocalText(*t, "%Y-%m-%d %H:%M") : utc;
  };
  add("lot", f.Lot);
  add("bench", f.Bench);
  add("device", f.Device);
  add("file", f.File);
  add("operation", f.Operation);
  add("result", f.Result);
  add("serial", f.Serial);
  if (!f.SinceUtc.empty()) add("started from", local(f.SinceUtc));
  // With a start given this reads "started from X, before Y"; without one the word "started" has
  // to come here.
  if (!f.UntilUtc.empty()) add(f.SinceUtc.empty() ? "started before" : "before", local(f.UntilUtc));
  return text.empty() ? "every record" : text;
}

std::string TalliesText(const std::vector<Tally>& tallies) {
  std::string text;
  for (const Tally& t : tallies)
    text += (text.empty() ? "" : ", ") + t.What + " " + std::to_string(t.Count);
  return text.empty() ? "-" : text;
}

std::string RateText(double perHour) {
  char text[32];
  // A rate under 0.1 keeps two digits, so that one above a small limit does not read as 0.0.
  std::snprintf(text, sizeof text, perHour == 0 || perHour >= 0.1 ? "%.1f" : "%.2g", perHour);
  return text;
}

std::string AboveLimitText(const Group& g, double limit) {
  char limitText[32];
  // %g drops needless zeros, so a limit of 2 reads "2" and one of 0.5 reads "0.5".
  std::snprintf(limitText, sizeof limitText, "%g", limit);
  return "bench " + g.Label + ": " + RateText(g.Line ? g.Line->PerHour() : 0.0) +
         " line faults per hour, above the limit of " + limitText;
}

std::string SignersText(const Group& g) {
  std::string text = "lot " + g.Label + ": signed by ";
  for (size_t i = 0; i < g.Signers.size(); ++i)
    text += (i == 0 ? "" : ", ") + g.Signers[i];
  return text;
}

std::string SummaryHeading(const Summary& s, const std::string& zone) {
  // Indexed by the value of GroupBy, so the names must stay in the order of its enumerators, and a
  // new enumerator needs a name here.
  static const char* const kNames[] = {"day", "hour", "shift (by its start)", "device", "file",
                                       "lot", "bench"};
  std::string heading = std::string("Summary by ") + kNames[static_cast<int>(s.By)];
  if (IsTimeGroup(s.By)) heading += ", local time " + zone;
  return heading;
}

std::string SummaryText(const Summary& s, const std::string& zone) {
  std::string text = SummaryHeading(s, zone) + "\n";
  const std::string lineHeadings =
      s.Total.Line ? Printed(kLineFormat, "LINE", "PER HOUR", "COMMS", "NO RESP", "OTHER") : "";
  text += Printed(kSummaryFormat, s.By == GroupBy::Shift ? "SHIFT" : "GROUP", "TESTED", "PASSED",
                  "FAILED", "YIELD", "APART", lineHeadings.c_str(), "MOST FREQUENT FAILURE CAUSES",
                  "FAIL ADDRESSES");
  // Used for the groups and the total alike, so both share one layout; the cause tallies are
  // joined into one text before they are escaped.
  auto row = [&text](const Group& g) {
    text += Printed(kSummaryFormat, Shown(g.Label).c_str(), std::to_string(g.Tested).c_str(),
                    std::to_string(g.Passed).c_str(), std::to_string(g.Failed()).c_str(),
                    PercentText(g.YieldPercent()).c_str(), std::to_string(g.Apart).c_str(),
                    LineColumns(g.Line).c_str(), Shown(TalliesText(g.Causes)).c_str(),
                    TalliesText(g.Addresses).c_str());
  };
  for (const Group& g : s.Groups)
    row(g);
  row(s.Total);
  // The limit is dereferenced without a check, so a summary that marks a bench as above the limit
  // must also carry LineFaultLimit.
  for (const Group& g : s.Groups)
    if (g.Line && g.Line->AboveLimit) text += Shown(AboveLimitText(g, *s.LineFaultLimit)) + "\n";
  for (const Group& g : s.Groups)
    if (!g.Signers.empty()) text += Shown(SignersText(g)) + "\n";
  return text;
}

}  // namespace trimlex::prodlog
