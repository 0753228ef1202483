// The main screen, its pop-ups and a few help topics as a person sees them, each compared whole
// (text, colours and cursor) with its golden screen in tests/fixtures/screens. The program runs
// against the simulated programmer on COM1 with a QM310 in the 40-pin socket and A.HEX loaded
// from the command line; the keys of each case lead to the screen, which is taken when the
// program next waits for a key (or, in a timed pause, while the pause runs).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/keys.h"
#include "shell/main_loop.h"
#include "tests/support/golden.h"
#include "tests/support/sim_program.h"

namespace trimlex {
namespace {

using test::MatchesGolden;
using test::SimProgram;
using test::TempCurrentDir;

// A step of a key script: a plain key, an extended key (0 then its scan code), or a typed text.
struct Key {
  uint8_t Code = 0;
  bool Extended = false;
  std::string Text;
};
Key Ext(uint8_t scan) {
  return {scan, true, ""};
}
Key Plain(uint8_t code) {
  return {code, false, ""};
}
Key Typed(std::string text) {
  return {0, false, std::move(text)};
}

struct Case {
  const char* Golden;
  SimOptions Sim;
  std::vector<Key> Keys;
  bool Timed = false;          // the screen is a timed pause: taken 300 ms after the last key
  const char* Sent = nullptr;  // a word the program must have sent on the way
};

// 56 bytes from 0x0000 (counting bytes, then text, a dot, a tilde, an unprogrammed byte and
// bytes above 0x7F) and the end record; B.HEX lacks the end record.
constexpr const char* kImageA =
    ":200000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20D0\r\n"
    ":1800200048454C4C4F2C205452494D4C45583821007FFF102E7E80E9E7\r\n"
    ":00000001FF\r\n";
constexpr const char* kImageB = ":0400000012345678E8\r\n";

Screen ScreenShown(const Case& c) {
  TempCurrentDir dir;
  dir.WriteFile("A.HEX", kImageA);
  dir.WriteFile("B.HEX", kImageB);
  SimProgram s(c.Sim, false);
  s.p().Shell.Arguments = {"/COM1", "QM310", "40PIN", "A.HEX"};
  ScriptedKeyboard& keys = s.Tp.keys();
  Screen shown;
  bool taken = false;
  const auto take = [&] {
    shown = s.Tp.Host.Screen;
    taken = true;
  };
  for (size_t i = 0; i < c.Keys.size(); ++i) {
    const Key& k = c.Keys[i];
    if (c.Timed && i + 1 == c.Keys.size())
      keys.WhenAsked([&] { s.clock().Schedule(s.NowUs() + 300'000, take); });
    if (!k.Text.empty())
      keys.Type(k.Text);
    else if (k.Extended)
      keys.TypeExtended(k.Code);
    else
      keys.TypeKey(k.Code);
  }
  if (!c.Timed) keys.WhenAsked(take);
  try {
    Main(s.p());
  } catch (const ScriptExhausted&) {
  }
  EXPECT_TRUE(taken) << c.Golden << ": the program never waited for the next key";
  if (c.Sent != nullptr) {
    EXPECT_NE(s.Wire().find(c.Sent), std::string::npos) << s.Wire();
  }
  return shown;
}

TEST(GoldenScreens, MainScreenAndPopUps) {
  const Case cases[] = {
      {"main_screen", {}, {}},
      {"setup_menu", {}, {Ext(key::kF9)}},
      {"configuration_menu", {}, {Ext(key::kF9), Ext(key::kF3)}},
      {"port_selection", {}, {Ext(key::kF9), Ext(key::kF1)}},
      {"device_selection", {}, {Ext(key::kF9), Ext(key::kF2)}},
      // Right moves to the 44-pin package, which lights its panel.
      {"package_selection",
       {},
       {Ext(key::kF9), Ext(key::kF2), Plain(key::kEnter), Ext(key::kRight)}},
      {"file_chooser", {}, {Ext(key::kF6)}},
      {"buffer_viewer", {}, {Ext(key::kF8)}},
      {"quit_prompt", {}, {Ext(key::kF10)}},
      {"error_pause", {}, {Ext(key::kF6), Typed("B"), Plain(key::kEnter)}, true},
      {"program_complete", {}, {Ext(key::kF2), Typed("y")}, false, " PROGRAM "},
      {"program_fail_with_address",
       {.FailAtAddress = 0x0025},
       {Ext(key::kF2), Typed("y")},
       false,
       " ADDRESS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Golden);
    EXPECT_TRUE(MatchesGolden(ScreenShown(c), c.Golden));
  }
}

TEST(GoldenScreens, Help) {
  const Case cases[] = {
      {"help_main_screen", {}, {Typed("?")}},
      {"help_alt_f2_program", {}, {Ext(key::kAltF1 + 1)}},
      {"help_configuration_menu", {}, {Ext(key::kF9), Ext(key::kF3), Typed("?")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Golden);
    EXPECT_TRUE(MatchesGolden(ScreenShown(c), c.Golden));
  }
}

}  // namespace
}  // namespace trimlex
