#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include "host/keys.h"
#include "tests/support/port_choice_line.h"
#include "tests/support/test_program.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::TempCurrentDir;
using test::TestProgram;

struct MainTest : ::testing::Test {
  TempCurrentDir dir;
  HeadlessHost host;
  test::PortChoiceLine line{1, 2};
  Program program{host.console, line};
  std::string Text(int x, int y, int n) { return TextAt(host.screen, x, y, n); }

  // Start-up asks the port (digit 1 opens COM1), the device and the package (Enter keeps the
  // highlighted choice), then offers the file chooser (an empty name declines it).
  void SetUp() override { host.keyboard.Type("1\r\r\r"); }

  // Runs the program until the script runs out; false when it ended by itself.
  bool RunUntilScriptEnds(int* exitCode = nullptr) {
    try {
      const int code = Main(program);
      if (exitCode != nullptr) *exitCode = code;
      return false;
    } catch (const ScriptExhausted&) {
      return true;
    }
  }
};

TEST_F(MainTest, WithoutAnswerTheNoResponseNoticeWaitsAndAnyKeyLeadsToTheQuitPrompt) {
  EXPECT_TRUE(RunUntilScriptEnds());
  EXPECT_EQ(Text(19, 3, 27), " No Response from TRIMLEX8 ");
  EXPECT_EQ(host.screen.At(19, 3).attr, Attr(Blink + Black, LightGrey));
  EXPECT_EQ(Text(1, 22, 80),
            "Attend to TRIMLEX8  OR  Press F9 to change COM Port  OR  ANY other key to Quit  ");
  EXPECT_EQ(host.screen.At(1, 22).attr, Attr(Yellow, Black));
  EXPECT_EQ(Text(1, 25, 60), " Buffer Contains :  ***** EMPTY *****       CheckSum : ---- ");
}

TEST_F(MainTest, QuitPromptYesEndsTheProgramCleanly) {
  host.keyboard.Type("aY");
  int code = -1;
  EXPECT_FALSE(RunUntilScriptEnds(&code));
  EXPECT_EQ(code, 0);
  // Shut-down: goodbye to the programmer, port closed and left at the exit parameters.
  EXPECT_EQ(line.Sent.substr(line.Sent.size() - 7), "GOODBYE");
  EXPECT_EQ(line.Closes, 1);
  EXPECT_EQ(line.LeftPort, 1);
  EXPECT_EQ(line.LeftSettings, 0xD3);  // default record: 4800 baud, N, 8, 1
  EXPECT_EQ(DumpText(host.screen), DumpText(Screen{}));
  EXPECT_TRUE(host.screen.CursorVisible());
}

TEST_F(MainTest, QuitPromptShowsItsBoxAndIgnoresOtherKeys) {
  host.keyboard.Type("a");
  host.keyboard.TypeExtended(key::kF1);
  host.keyboard.Type("z");
  EXPECT_TRUE(RunUntilScriptEnds());
  EXPECT_EQ(Text(24, 2, 18), std::string(18, ' '));
  EXPECT_EQ(Text(24, 3, 18), " Exit to DOS Y/N  ");
  EXPECT_EQ(Text(24, 4, 18), std::string(18, ' '));
  for (int y = 2; y <= 4; ++y)
    EXPECT_EQ(host.screen.At(30, y).attr, Attr(Black, LightGrey));
  EXPECT_EQ(Text(19, 3, 5), "     ");  // the notice was erased first
}

TEST_F(MainTest, QuitPromptNoReinitialisesAndKeepsRunning) {
  host.keyboard.Type("an");
  EXPECT_TRUE(RunUntilScriptEnds());
  EXPECT_EQ(Text(24, 2, 18), std::string(18, ' '));
  // The handshake found no programmer again: the idle wait shows the notice once more.
  EXPECT_EQ(Text(19, 3, 27), " No Response from TRIMLEX8 ");
  EXPECT_EQ(line.Closes, 0);
}

TEST_F(MainTest, HelpAtTheQuitPromptClosesItWithoutQuitting) {
  host.keyboard.Type("a?x");  // "?" opens help; "x" closes it and is read and dropped
  EXPECT_TRUE(RunUntilScriptEnds());
  EXPECT_EQ(Text(24, 2, 18), std::string(18, ' '));
  EXPECT_EQ(Text(19, 3, 27), " No Response from TRIMLEX8 ");
  EXPECT_EQ(line.Closes, 0);
}

TEST_F(MainTest, WithoutThePromptOnExitAnyKeyLeavesAtOnce) {
  ConfigRecord record;
  record.PromptOnExit = 0;
  record.ExitParams = 12;
  const auto bytes = EncodeConfigRecord(record);
  dir.WriteFile("TRIMLEX9.CFG", std::string(bytes.begin(), bytes.end()));
  host.keyboard.Type("a");
  int code = -1;
  EXPECT_FALSE(RunUntilScriptEnds(&code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(line.LeftSettings, 0xFA);  // 9600, E, 7, 1
}

}  // namespace
}  // namespace trimlex
