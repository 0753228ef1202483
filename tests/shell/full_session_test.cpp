// One whole session as the operator has it, kept as a golden transcript in
// tests/fixtures/sessions: start-up with the choices preset, blank check, program, verify, read
// ROM, one pass of the automatic sequence, the configuration menu and quit. The screen is taken
// every time the program waits for the next key, and the wire (every byte each way, with the
// pauses between them) at the end. A change of structure must leave all of it as it was.
// TRIMLEX_UPDATE_GOLDEN=1 rewrites the transcript (read the change in `git diff` first).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/keys.h"
#include "shell/main_loop.h"
#include "tests/support/golden.h"
#include "tests/support/sim_program.h"

namespace trimlex {
namespace {

using test::GoldenDump;
using test::SimProgram;
using test::TempCurrentDir;

struct Step {
  const char* What;
  uint8_t Code;
  bool Extended;
};

constexpr const char* kImage =
    ":200000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20D0\r\n"
    ":1800200048454C4C4F2C205452494D4C45583821007FFF102E7E80E9E7\r\n"
    ":00000001FF\r\n";

std::string SessionTranscript(const std::vector<Step>& steps) {
  TempCurrentDir dir;
  dir.WriteFile("A.HEX", kImage);
  SimProgram s({}, false);
  s.p().Shell.Arguments = {"/COM1", "QM310", "40PIN", "A.HEX"};
  ScriptedKeyboard& keys = s.Tp.keys();
  std::string transcript;
  for (const Step& step : steps) {
    keys.WhenAsked([&s, &transcript, what = step.What] {
      transcript += "=== screen before: " + std::string(what) + "\n" + GoldenDump(s.Tp.Host.Screen);
    });
    if (step.Extended)
      keys.TypeExtended(step.Code);
    else
      keys.TypeKey(step.Code);
  }
  try {
    Main(s.p());
  } catch (const ScriptExhausted&) {
    transcript += "=== the key script ran out\n";
  }
  return transcript + "=== wire\n" + s.Wire() + "\n";
}

TEST(FullSession, ScreensAndWireOfAWholeSessionStayAsTheyWere) {
  const std::vector<Step> steps = {
      {"F1 blank check", key::kF1, true},
      {"F2 program", key::kF2, true},
      {"Y, programming is sure", 'y', false},
      {"F3 verify", key::kF3, true},
      {"F7 read ROM", key::kF7, true},
      {"F5 automatic sequence", key::kF5, true},
      {"Esc, no next chip", key::kEsc, false},
      {"F9 setup", key::kF9, true},
      {"F3 configuration", key::kF3, true},
      {"Esc, configuration left", key::kEsc, false},
      {"Esc, setup left", key::kEsc, false},
      {"F10 quit", key::kF10, true},
      {"Y, quit", 'y', false},
  };
  const std::string actual = SessionTranscript(steps);
  const std::filesystem::path golden =
      std::filesystem::path(TRIMLEX_FIXTURES) / "sessions" / "full_session.txt";
  if (std::getenv("TRIMLEX_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(golden.parent_path());
    std::ofstream(golden, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << "no transcript at " << golden << " (TRIMLEX_UPDATE_GOLDEN=1 writes it)";
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return;
  std::istringstream e(expected.str()), a(actual);
  std::string le, la;
  int line = 0;
  while (std::getline(e, le) && std::getline(a, la) && le == la)
    ++line;
  ADD_FAILURE() << "the session differs from " << golden << " at line " << line + 1
                << ":\n  expected: " << le << "\n  actual:   " << la;
}

}  // namespace
}  // namespace trimlex
