#include "host/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace trimlex {
namespace {

TEST(EscapeControls, EveryByteATerminalCouldActOnIsWrittenAsItsCode) {
  struct Case {
    std::string Text, Shown;
  };
  const Case cases[] = {
      {"", ""},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"--\x1b[2J\x1b]0;x\a", "--\\x1B[2J\\x1B]0;x\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
      {"\x7f", "\\x7F"},
      {"C:\\x1B", "C:\\\\x1B"},  // a backslash cannot fake an escape
      {"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x94\x8c", "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x94\x8c"},
      {"\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J"},  // C1 CSI written as UTF-8
      {"\x9b"
       "2J",
       "\\x9B2J"},                                   // C1 CSI as a raw byte
      {"\xc3", "\\xC3"},                             // a sequence cut short
      {"\xc3(", "\\xC3("},                           // a lead byte without its follower
      {"\xc0\xaf", "\\xC0\\xAF"},                    // an overlong "/"
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xc2\xa0", "\xc2\xa0"},                      // U+00A0 is the first character kept
  };
  for (const Case& c : cases)
    EXPECT_EQ(EscapeControls(c.Text), c.Shown) << c.Shown;
}

}  // namespace
}  // namespace trimlex
