/*
 * Checks both directions between numbers and hex text: a number is written with exactly the digits
 * asked for, and text is read back into 16 bits or yields no value.
 */
#include "host/hex_text.h"

#include <gtest/gtest.h>

namespace trimlex {
namespace {

TEST(HexNumbers, HexTextPadsAndKeepsLowDigits) {
  EXPECT_EQ(HexText(0x3A, 2), "3A");
  EXPECT_EQ(HexText(0x3A, 4), "003A");
  EXPECT_EQ(HexText(0xBEEF, 2), "EF");
  EXPECT_EQ(HexText(0, 1), "0");
  EXPECT_EQ(HexText(0xC000, 8), "0000C000");
}

TEST(HexNumbers, HexValueAcceptsDigitsOnly) {
  struct Case {
    std::string_view Text;
    // Empty when the text is refused: one stray character, even a trailing blank, voids it all.
    std::optional<uint16_t> Value;
  };
  const Case cases[] = {
      {"00", 0}, {"FF", 255}, {"7", 7},   {"C000", 0xC000}, {"ab", 0xAB},      {"G1", {}},
      {"", {}},  {"1 ", {}},  {":0", {}}, {"FFFF", 65535},  {"12345", 0x2345},  // the last four
                                                                                // digits
  };
  for (const Case& c : cases)
    EXPECT_EQ(HexValue(c.Text), c.Value) << c.Text;
}

}  // namespace
}  // namespace trimlex
