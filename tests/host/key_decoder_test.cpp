/*
 * Feeds batches of terminal input to DecodeKeys and compares the whole byte vector it returns, so
 * a missing, extra or reordered code fails its row. A key without a character of its own comes out
 * as two bytes, 0 and then its code. A second test holds the list of escape sequences for modified
 * function keys against the curses codes that the first test decodes.
 */
#include "host/key_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <vector>

#include "host/keys.h"

namespace trimlex {
namespace {

TermInput Ch(int c) {
  return TermInput{c, false};
}
// The flag separates a curses key code from a character, so the decoder need not guess from the
// number alone.
TermInput Key(int code) {
  return TermInput{code, true};
}

// One batch and the bytes it must decode to. Empty Codes means that the input is dropped, with no
// placeholder byte in its place.
struct Case {
  const char* What;
  std::vector<TermInput> Batch;
  std::vector<uint8_t> Codes;
};

// Esc joins the next input only when the pair has a code of its own. In Esc Esc x the first Esc
// stands alone and the second pairs with x, which gives kEsc, 0, kAltX.
TEST(KeyDecoder, TerminalInputBecomesPcKeyCodes) {
  const std::vector<Case> cases = {
      {"plain letter", {Ch('a')}, {'a'}},
      {"question mark", {Ch('?')}, {'?'}},
      {"F1", {Key(KEY_F(1))}, {0, key::kF1}},
      {"F10", {Key(KEY_F(10))}, {0, key::kF10}},
      {"Alt+F1", {Key(KEY_F(49))}, {0, key::kAltF1}},
      {"Alt+F10", {Key(KEY_F(58))}, {0, key::kAltF10}},
      {"Shift+F1 stands for Alt+F1", {Key(KEY_F(13))}, {0, key::kAltF1}},
      {"Shift+F10 stands for Alt+F10", {Key(KEY_F(22))}, {0, key::kAltF10}},
      {"F11 has no code here", {Key(KEY_F(11))}, {}},
      {"arrows",
       {Key(KEY_UP), Key(KEY_DOWN), Key(KEY_LEFT), Key(KEY_RIGHT)},
       {0, key::kUp, 0, key::kDown, 0, key::kLeft, 0, key::kRight}},
      {"Home End PgUp PgDn",
       {Key(KEY_HOME), Key(KEY_END), Key(KEY_PPAGE), Key(KEY_NPAGE)},
       {0, key::kHome, 0, key::kEnd, 0, key::kPgUp, 0, key::kPgDn}},
      {"Enter as CR, LF and KEY_ENTER",
       {Ch('\r'), Ch('\n'), Key(KEY_ENTER)},
       {key::kEnter, key::kEnter, key::kEnter}},
      {"Tab", {Ch('\t')}, {key::kTab}},
      {"Backspace as DEL, BS and KEY_BACKSPACE",
       {Ch(0x7F), Ch(0x08), Key(KEY_BACKSPACE)},
       {key::kBackspace, key::kBackspace, key::kBackspace}},
      {"Esc alone", {Ch(0x1B)}, {key::kEsc}},
      {"Alt+x", {Ch(0x1B), Ch('x')}, {0, key::kAltX}},
      {"Alt+X upper case", {Ch(0x1B), Ch('X')}, {0, key::kAltX}},
      {"Esc then a digit is two keys", {Ch(0x1B), Ch('1')}, {key::kEsc, '1'}},
      {"Esc Esc x", {Ch(0x1B), Ch(0x1B), Ch('x')}, {key::kEsc, 0, key::kAltX}},
      {"Esc then an arrow", {Ch(0x1B), Key(KEY_UP)}, {key::kEsc, 0, key::kUp}},
      {"NUL never reads as an extended prefix", {Ch(0), Ch('a')}, {'a'}},
      {"a character of code page 437", {Ch(0x00E9)}, {0x82}},
      {"a character outside code page 437", {Ch(0x4E2D)}, {}},
      {"an unknown key code", {Key(KEY_MOUSE)}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeKeys(c.Batch), c.Codes) << c.What;
}

TEST(KeyDecoder, ModifiedFunctionKeySequencesCoverShiftAndAltF1ToF10) {
  std::vector<int> codes;
  for (const KeySequence& k : ModifiedFunctionKeySequences()) {
    EXPECT_EQ(k.Sequence[0], '\033');
    codes.push_back(k.KeyCode);
  }
  std::vector<int> expected;
  // Shift+Fn is KEY_F(12 + n) and Alt+Fn is KEY_F(48 + n). Vectors compare by position, so the
  // Shift group must come first, each group in rising order.
  for (int n = 13; n <= 22; ++n)
    expected.push_back(KEY_F(n));
  for (int n = 49; n <= 58; ++n)
    expected.push_back(KEY_F(n));
  EXPECT_EQ(codes, expected);
}

}  // namespace
}  // namespace trimlex
