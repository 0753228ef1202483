// Arbitrary text through the parsers of the production log's reports: a time a person gives
// (--since, --until), a shift list (--shifts) and a start time the log holds; and through the
// CSV and HTML escapes of the texts the log holds. The first byte chooses the parser.
// A time that parses names an instant that prints and parses back to itself; a shift list is
// sorted minutes of one day without repeats; a CSV field unquotes to its text; escaped HTML
// holds no markup character.

#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "log/export.h"
#include "log/html_report.h"
#include "log/log_time.h"

namespace {

// The text of a CSV field that CsvField made, unquoted by RFC 4180.
std::string Unquoted(const std::string& field) {
  if (field.empty() || field.front() != '"') return field;
  std::string text;
  for (size_t i = 1; i + 1 < field.size(); ++i) {
    text += field[i];
    if (field[i] == '"') ++i;  // the doubled quote
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trimlex::prodlog;
  if (size == 0) return 0;
  static const bool zoned = [] {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    return true;
  }();
  (void)zoned;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0:
      if (const auto b = ParseLocal(text)) {
        if (b->End < b->Start) std::abort();
        if (ParseUtc(UtcText(b->Start)) != b->Start) std::abort();
      }
      break;
    case 1:
      if (const auto shifts = ParseShifts(text)) {
        for (size_t i = 0; i < shifts->size(); ++i)
          if ((*shifts)[i] < 0 || (*shifts)[i] >= 24 * 60 ||
              (i > 0 && (*shifts)[i - 1] >= (*shifts)[i]))
            std::abort();
        PeriodFinder finder(false, *shifts);
        const Span s = finder.Of(1'798'000'000);
        if (s.Start > 1'798'000'000 || s.End <= 1'798'000'000) std::abort();
      }
      break;
    case 2:
      if (const auto t = ParseUtc(text); t && UtcText(*t).substr(0, 19) != text.substr(0, 19))
        std::abort();
      break;
    default:
      if (Unquoted(CsvField(text)) != text) std::abort();
      if (HtmlEscape(text).find_first_of("<>\"'") != std::string::npos) std::abort();
      break;
  }
  return 0;
}
