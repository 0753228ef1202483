#pragma once
// Hexadecimal numbers as the program writes and reads them: upper-case digits, a fixed width.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trimlex {

// The lowest `width` hex digits of `value`, upper case, padded with leading zeros.
std::string HexText(uint16_t value, int width);
// The value of each character that is a hex digit, in either case; -1 for every other.
inline constexpr std::array<int8_t, 256> kHexDigitValues = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (int8_t v = 0; v < 10; ++v)
    values[static_cast<size_t>('0' + v)] = v;
  for (int8_t v = 10; v < 16; ++v) {
    values[static_cast<size_t>('A' + v - 10)] = v;
    values[static_cast<size_t>('a' + v - 10)] = v;
  }
  return values;
}();

// The value of a digit "0"-"9", "A"-"F" or "a"-"f"; nothing for any other character. Inline:
// the record codec reads every digit of a file through it.
inline std::optional<uint8_t> HexDigitValue(char c) {
  const int8_t value = kHexDigitValues[static_cast<unsigned char>(c)];
  if (value < 0) return std::nullopt;
  return static_cast<uint8_t>(value);
}
// The value of a text of hex digits, the last four of a longer one; nothing for an empty text or
// one with any character that is not a digit.
std::optional<uint16_t> HexValue(std::string_view text);

}  // namespace trimlex
