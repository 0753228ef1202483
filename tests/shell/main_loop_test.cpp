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

TEST(MainMenuHelp, ExplainsTheNoteOnScreen) {
  struct Case {
    bool SocketNote, PartNote;
    HelpTopic Shown;
  };
  const Case cases[] = {{false, false, HelpTopic::MainScreen},
                        {true, false, HelpTopic::EmptySocket},
                        {false, true, HelpTopic::ForeignPart},
                        {true, true, HelpTopic::EmptySocket}};
  for (const Case& c : cases) {
    LinkStatus link;
    link.KeepSocketMessage = c.SocketNote;
    link.KeepPartMessage = c.PartNote;
    EXPECT_EQ(TopicNumber(MainMenuHelpTopic(link)), TopicNumber(c.Shown))
        << c.SocketNote << c.PartNote;
  }
}

struct MainTest : ::testing::Test {
  TempCurrentDir Dir;
  HeadlessHost Host;
  test::PortChoiceLine Line{1, 2};
  trimlex::Program Program{Host.Console, Line};
  std::string Text(int x, int y, int n) { return TextAt(Host.Screen, x, y, n); }

  // Start-up asks the port (digit 1 opens COM1), the device and the package (Enter keeps the
  // highlighted choice), then offers the file chooser (an empty name declines it).
  void SetUp() override { Host.Keyboard.Type("1\r\r\r"); }

  // Runs the program until the script runs out; false when it ended by itself.
  bool RunUntilScriptEnds(int* exitCode = nullptr) {
    try {
      const int code = Main(Program);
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
  EXPECT_EQ(Host.Screen.At(19, 3).Attr, Attr(Blinking{Colour::Black}, Colour::LightGrey));
  EXPECT_EQ(Text(1, 22, 80),
            "Attend to TRIMLEX8  OR  Press F9 to change COM Port  OR  ANY other key to Quit  ");
  EXPECT_EQ(Host.Screen.At(1, 22).Attr, Attr(Colour::Yellow, Colour::Black));
  EXPECT_EQ(Text(1, 25, 60), " Buffer Contains :  ***** EMPTY *****       CheckSum : ---- ");
}

TEST_F(MainTest, QuitPromptYesEndsTheProgramCleanly) {
  Host.Keyboard.Type("aY");
  int code = -1;
  EXPECT_FALSE(RunUntilScriptEnds(&code));
  EXPECT_EQ(code, 0);
  // Shut-down: goodbye to the programmer, port closed and left at the exit parameters.
  EXPECT_EQ(Line.Sent.substr(Line.Sent.size() - 7), "GOODBYE");
  EXPECT_EQ(Line.Closes, 1);
  EXPECT_EQ(Line.LeftPort, 1);
  EXPECT_EQ(Line.LeftSettings, 0xD3);  // default record: 4800 baud, N, 8, 1
  EXPECT_EQ(DumpText(Host.Screen), DumpText(Screen{}));
  EXPECT_TRUE(Host.Screen.CursorVisible());
}

TEST_F(MainTest, QuitPromptShowsItsBoxAndIgnoresOtherKeys) {
  Host.Keyboard.Type("a");
  Host.Keyboard.TypeExtended(key::kF1);
  Host.Keyboard.Type("z");
  EXPECT_TRUE(RunUntilScriptEnds());
  EXPECT_EQ(Text(24, 2, 18), std::string(18, ' '));
  EXPECT_EQ(Text(24, 3, 18), " Exit to DOS Y/N  ");
  EXPECT_EQ(Text(24, 4, 18), std::string(18, ' '));
  for (int y = 2; y <= 4; ++y)
    EXPECT_EQ(Host.Screen.At(30, y).Attr, Attr(Colour::Black, Colour::LightGrey));
  EXPECT_EQ(Text(19, 3, 5), "     ");  // the notice was erased first
}

TEST_F(MainTest, QuitPromptNoReinitialisesAndKeepsRunning) {
  Host.Keyboard.Type("an");
  EXPECT_TRUE(RunUntilScriptEnds());
  EXPECT_EQ(Text(24, 2, 18), std::string(18, ' '));
  // The handshake found no programmer again: the idle wait shows the notice once more.
  EXPECT_EQ(Text(19, 3, 27), " No Response from TRIMLEX8 ");
  EXPECT_EQ(Line.Closes, 0);
}

TEST_F(MainTest, HelpAtTheQuitPromptClosesItWithoutQuitting) {
  Host.Keyboard.Type("a?x");  // "?" opens help; "x" closes it and is read and dropped
  EXPECT_TRUE(RunUntilScriptEnds());
  EXPECT_EQ(Text(24, 2, 18), std::string(18, ' '));
  EXPECT_EQ(Text(19, 3, 27), " No Response from TRIMLEX8 ");
  EXPECT_EQ(Line.Closes, 0);
}

TEST_F(MainTest, WithoutThePromptOnExitAnyKeyLeavesAtOnce) {
  ConfigRecord record;
  record.PromptOnExit = 0;
  record.ExitParams = 12;
  const auto bytes = EncodeConfigRecord(record);
  Dir.WriteFile("TRIMLEX9.CFG", std::string(bytes.begin(), bytes.end()));
  Host.Keyboard.Type("a");
  int code = -1;
  EXPECT_FALSE(RunUntilScriptEnds(&code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Line.LeftSettings, 0xFA);  // 9600, E, 7, 1
}

}  // namespace
}  // namespace trimlex
