/*
 * Reads option values strictly and wraps the readers in CLI11 validators. A validator returns an
 * empty string to accept a value and the error text to refuse it; the refused text goes through
 * EscapeControls before it is quoted.
 */
#include "batch/option_values.h"

#include <charconv>
#include <string>

#include "host/escape.h"
#include "log/log_time.h"

namespace trimlex::batch {

std::optional<uint64_t> WholeNumber(std::string_view text, Radix radix) {
  int base = 10;
  // A bare 0x stays decimal, where reading stops at the x and the text is refused.
  if (radix == Radix::DecimalOrHex && text.size() > 2 && text[0] == '0' &&
      (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // from_chars takes no sign for an unsigned number and no blank; it stops at anything else.
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  // An overflow shows in `ec`, trailing text in `ptr`: "12a" stops at the a, short of `end`.
  if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

CLI::Validator WholeNumberFrom(uint64_t min, uint64_t max, Radix radix) {
  const std::string range = std::to_string(min) + " to " + std::to_string(max);
  return CLI::Validator(
      [=](std::string& value) -> std::string {
        const std::optional<uint64_t> n = WholeNumber(value, radix);
        if (!n || *n < min || *n > max)
          return "cannot read " + EscapeControls(value) + " (give a whole number, " + range +
                 (radix == Radix::DecimalOrHex ? ", or 0x and hex digits)" : ")");
        // Rewrites the text that the option goes on to convert: 0x1F becomes 31, 007 becomes 7.
        value = std::to_string(*n);
        return "";
      },
      "whole number " + range);
}

CLI::Validator LocalTime() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (prodlog::ParseLocal(value)) return "";
        return "cannot read the time " + EscapeControls(value) +
               " (give YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS], local time)";
      },
      "local time");
}

CLI::Validator ShiftStarts() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (prodlog::ParseShifts(value)) return "";
        return "cannot read the shifts " + EscapeControls(value) +
               " (give their starts as HH:MM,HH:MM,...)";
      },
      "shift starts");
}

}  // namespace trimlex::batch
