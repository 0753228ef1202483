/*
 * Turns 16-bit numbers into fixed-width hex text and back, four bits per digit.
 */
#include "host/hex_text.h"

namespace trimlex {

namespace {
constexpr std::string_view kDigits = "0123456789ABCDEF";
}  // namespace

std::string HexText(uint16_t value, int width) {
  std::string text(static_cast<size_t>(width), '0');
  uint32_t rest = value;
  // Fills from the right: 0x2F at width 4 gives "002F", at width 1 "F".
  for (int i = width - 1; i >= 0 && rest != 0; --i, rest >>= 4)
    text[static_cast<size_t>(i)] = kDigits[rest & 0xF];
  return text;
}

std::optional<uint16_t> HexValue(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    const std::optional<uint8_t> digit = HexDigitValue(c);
    if (!digit) return std::nullopt;
    // The mask drops older digits: "12345" gives 0x2345.
    value = (value << 4 | *digit) & 0xFFFF;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace trimlex
