#pragma once
// Hexadecimal numbers as the program writes and reads them: upper-case digits, a fixed width.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trimlex {

// The lowest `width` hex digits of `value`, upper case, padded with leading zeros.
std::string HexText(uint16_t value, int width);
// The value of a digit "0"-"9", "A"-"F" or "a"-"f"; nothing for any other character.
std::optional<uint8_t> HexDigitValue(char c);
// The value of a text of hex digits, the last four of a longer one; nothing for an empty text or
// one with any character that is not a digit.
std::optional<uint16_t> HexValue(std::string_view text);

}  // namespace trimlex
