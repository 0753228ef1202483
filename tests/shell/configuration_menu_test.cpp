/*
 * Drives the configuration menu with scripted keys and checks what it shows, what it leaves in the
 * program's record and what it writes to disk. Some tests let the script run dry, which throws out
 * of the menu and leaves its window up for reading; others finish with a leaving key, so the menu
 * returns and the state after closing can be checked. Each test builds its own program, so presses
 * never carry over from one test to another. Tests that save, or check that nothing was saved,
 * work in a temporary folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/keys.h"
#include "host/testing/virtual_clock.h"
#include "ops/config_record.h"
#include "shell/configuration_menu.h"
#include "tests/support/test_program.h"
#include "ui/colours.h"
#include "ui/windows.h"

namespace trimlex {
namespace {

using test::TempCurrentDir;
using test::TestProgram;

// Rows and columns of the window's interior on the screen.
constexpr int kLeft = 11;
constexpr int kTop = 3;
// Values start at column 35 and may run to column 55, the last one inside the window, so 55 - 35 +
// 1 = 21 characters are compared.
constexpr int kValueX = kLeft + 24;
constexpr int kValueWidth = 55 - kValueX + 1;

// Menu rows count from 1: row 1 is screen row 3 and row 16 is screen row 18.
int ScreenRow(int menuRow) {
  return kTop + menuRow - 1;
}

// The added blanks make a comparison fail when the tail of a longer, earlier value is left on the
// screen. A text longer than `width` would be cut.
std::string Padded(std::string text, int width) {
  text.resize(static_cast<size_t>(width), ' ');
  return text;
}

// The value shown on a menu row, up to the window's right edge.
std::string Value(const TestProgram& t, int menuRow) {
  return t.Text(kValueX, ScreenRow(menuRow), kValueWidth);
}

// Runs the menu until the script runs out: the window stays as the user sees it.
void RunUntilWaiting(TestProgram& t) {
  // The throw is a check in itself: a menu that ended on its own would return normally and fail
  // here.
  EXPECT_THROW(ConfigurationMenu(t.p()), ScriptExhausted);
}

// The whole window with the default record is a golden screen (configuration_menu).

TEST(ConfigurationMenu, FirmwareRevisionFollowsTheVersionOnTheNextLine) {
  struct Case {
    const char* Revision;  // nullptr: no programmer has answered the firmware query
    const char* Shown;
  };
  const Case cases[] = {{"Rev 6.3", "Programmer Firmware Rev 6.3"},
                        {nullptr, "Programmer Firmware  unknown"}};
  for (const Case& c : cases) {
    TestProgram t;
    if (c.Revision != nullptr) t.p().Link.FirmwareRevision = c.Revision;
    RunUntilWaiting(t);
    EXPECT_EQ(t.Text(kLeft + 14, ScreenRow(16), 28), Padded(c.Shown, 28));
  }
}

TEST(ConfigurationMenu, LettersCycleTheirFields) {
  struct Case {
    std::string Keys;
    int Row;
    std::string Shown;
  };
  // Each press moves a field one choice on, in upper or lower case, and the last choice wraps
  // round. The port goes from "Select at Start" to 1, 2 and back, so "AAA" ends where it began;
  // twenty presses of B reach the last device and the twenty-first wraps. Eight of E return to the
  // default " 300,N,8,1". Keys that are no menu letter, as in "Zz1", change nothing.
  const Case cases[] = {
      {"A", 1, "1"},
      {"aA", 1, "2"},
      {"AAA", 1, "Select at Start"},
      {"B", 2, "QM310"},
      {std::string(9, 'b'), 2, "QM9X400"},
      {std::string(20, 'B'), 2, "QM3070"},
      {std::string(21, 'B'), 2, "Select at Start"},
      {"C", 3, "40 pin DIP"},
      {"cc", 3, "44 pin PLCC"},
      {"CCC", 3, "Select at Start"},
      {"E", 5, "9600,N,8,1"},
      {"eE", 5, " 300,E,7,1"},
      {std::string(7, 'E'), 5, "9600,E,7,1"},
      {std::string(8, 'E'), 5, " 300,N,8,1"},
      {"F", 6, "Defined Locations"},
      {"FF", 6, "All Locations"},
      {"g", 7, "No confirmation"},
      {"H", 8, "No confirmation"},
      {"HH", 8, "Confirm Keypress"},
      {"I", 9, "10 Seconds"},
      {"II", 9, "Wait for Key press"},
      {"III", 9, "2  Seconds"},
      {"iiii", 9, "5  Seconds"},
      {"J", 10, "Exit direct to DOS"},
      {"K", 11, "Enabled"},
      {"Zz1", 1, "Select at Start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Keys);
    TestProgram t;
    t.keys().Type(c.Keys);
    RunUntilWaiting(t);
    EXPECT_EQ(Value(t, c.Row), Padded(c.Shown, kValueWidth));
  }
}

TEST(ConfigurationMenu, ErasableDeviceHidesTheEncryptionSetting) {
  TestProgram t;
  Program& p = t.p();
  p.Shell.CurrentDevice = 9;
  // The loaded table is the witness for "kK": two toggles would cancel out in EncryptionEnabled,
  // but a toggle that got through would also mark the table empty.
  p.Buf.EncBufferEmpty = false;
  p.Buf.EncryptionBuffer[0] = 0x12;
  // Alt+K shows no help here, so it reads no closing key: "Q" still ends the menu.
  t.keys().Type("kK");
  t.keys().TypeExtended(key::kAltK);
  t.keys().Type("Q");
  ConfigurationMenu(p);
  EXPECT_EQ(t.keys().TypedLeft(), 0u);
  EXPECT_EQ(p.Shell.Config.EncryptionEnabled, 0);
  EXPECT_FALSE(p.Buf.EncBufferEmpty);
  EXPECT_EQ(p.Buf.EncryptionBuffer[0], 0x12);

  TestProgram u;
  u.p().Shell.CurrentDevice = 10;
  RunUntilWaiting(u);
  EXPECT_EQ(u.Text(kLeft, ScreenRow(11), 45), std::string(45, ' '));
}

TEST(ConfigurationMenu, EnablingEncryptionDiscardsTheLoadedTable) {
  TestProgram t;
  Program& p = t.p();
  p.Buf.EncBufferEmpty = false;
  // 0x5A differs from the blank value 0xFF, so the loop below catches any byte the menu left
  // alone.
  p.Buf.EncryptionBuffer.fill(0x5A);
  t.keys().Type("KQ");
  ConfigurationMenu(p);
  EXPECT_EQ(p.Shell.Config.EncryptionEnabled, 1);
  EXPECT_TRUE(p.Buf.EncBufferEmpty);
  for (uint8_t b : p.Buf.EncryptionBuffer)
    EXPECT_EQ(b, 0xFF);

  // Switching it off marks the table empty as well.
  p.Buf.EncBufferEmpty = false;
  t.keys().Type("kq");
  ConfigurationMenu(p);
  EXPECT_EQ(p.Shell.Config.EncryptionEnabled, 0);
  EXPECT_TRUE(p.Buf.EncBufferEmpty);
}

TEST(ConfigurationMenu, LeavingWithoutSavingKeepsChangesForThisRunOnly) {
  for (int way = 0; way < 4; ++way) {
    SCOPED_TRACE(way);
    TempCurrentDir dir;
    TestProgram t;
    Program& p = t.p();
    // This cell lies under the menu's window, so the comparisons after closing prove that the
    // covered text and colours are put back.
    t.Host.Screen.Put(30, 10, Cell{'#', 0x1E});
    const std::string before = DumpText(t.screen());
    const std::string attrs = DumpAttrs(t.screen());
    t.keys().Type("FJ");
    if (way == 3)
      t.keys().TypeExtended(key::kF10);
    else
      t.keys().Type(way == 0 ? "Q" : way == 1 ? "q" : "\x1B");
    ConfigurationMenu(p);
    // F and J have each taken their setting from 1 to 0, and that stays in memory although no
    // record reaches the disk.
    EXPECT_EQ(p.Shell.Config.VerifyAll, 0);
    EXPECT_EQ(p.Shell.Config.PromptOnExit, 0);
    EXPECT_TRUE(dir.ReadFile(std::string(kConfigFileName)).empty());
    EXPECT_EQ(p.Windows.Depth, 0);
    EXPECT_EQ(DumpText(t.screen()), before);
    EXPECT_EQ(DumpAttrs(t.screen()), attrs);
  }
}

TEST(ConfigurationMenu, SaveWritesExactlyTheRecordAndCloses) {
  TempCurrentDir dir;
  // Content already in the file lets the size check below tell a replaced file from one that was
  // added to.
  dir.WriteFile(std::string(kConfigFileName), std::string(400, 'x'));
  TestProgram t;
  Program& p = t.p();
  p.Shell.Config.StartHexFile = "PROG.HEX";
  t.keys().Type("ABBCIs");
  ConfigurationMenu(p);
  EXPECT_EQ(p.Windows.Depth, 0);
  const std::string saved = dir.ReadFile(std::string(kConfigFileName));
  const auto expected = EncodeConfigRecord(p.Shell.Config);
  ASSERT_EQ(saved.size(), kConfigRecordSize);
  EXPECT_EQ(saved, std::string(expected.begin(), expected.end()));
  EXPECT_EQ(saved[config_offset::kStartPort], 1);
  EXPECT_EQ(saved[config_offset::kStartDevice], 2);
  EXPECT_EQ(saved[config_offset::kStartPackage], 1);
  EXPECT_EQ(saved[config_offset::kExitParams], 5);
  EXPECT_EQ(saved[config_offset::kErrorDisplayTime], 50);
  // The name is stored behind its length: "PROG.HEX" has 8 characters, hence the leading 0x08 and
  // the 9 bytes compared.
  EXPECT_EQ(saved.substr(config_offset::kStartHexFile, 9), "\x08PROG.HEX");
}

TEST(ConfigurationMenu, KeysThatCloseAHelpTopic) {
  struct Case {
    const char* What;
    uint8_t HelpKey;      // 0: "?"
    uint8_t ClosingScan;  // 0: the plain key "F"
    bool VerifyToggled;
    bool SecurityToggled;
  };
  // Both settings start at 1, so a toggle shows as 0. An extended key arrives as two bytes, 0 and
  // its scan code: help takes the 0 and the menu reads the rest. Down leaves 0x50, the letter "P",
  // which toggles neither setting.
  const Case cases[] = {
      // After "?" the closing key acts as a menu key.
      {"? closed by F", 0, 0, true, false},
      // After an Alt help the closing key is dropped...
      {"Alt+F closed by F", key::kAltF, 0, false, false},
      // ...but of an extended key only its leading 0: Up (0x48) then acts as "H".
      {"Alt+H closed by Up", key::kAltH, key::kUp, false, true},
      {"Alt+Q closed by Down", key::kAltQ, key::kDown, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TestProgram t;
    Program& p = t.p();
    if (c.HelpKey == 0)
      t.keys().Type("?");
    else
      t.keys().TypeExtended(c.HelpKey);
    if (c.ClosingScan == 0)
      t.keys().Type("F");
    else
      t.keys().TypeExtended(c.ClosingScan);
    t.keys().Type("Q");
    ConfigurationMenu(p);
    // With nothing left over, the final Q was read as well, and the menu has returned because of
    // it.
    EXPECT_EQ(t.keys().TypedLeft(), 0u);
    EXPECT_EQ(p.Shell.Config.VerifyAll, c.VerifyToggled ? 0 : 1);
    EXPECT_EQ(p.Shell.Config.ConfirmSecurity, c.SecurityToggled ? 0 : 1);
    EXPECT_EQ(p.Windows.Depth, 0);
  }
}

TEST(ConfigurationMenu, ALongHexFileNameIsCutAtTheWindowEdge) {
  TestProgram t;
  t.p().Shell.Config.StartHexFile = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.HEX";
  RunUntilWaiting(t);
  // Of the name's 30 characters the 21 up to "U" fit. The next check makes sure that the rest did
  // not wrap onto the row below.
  EXPECT_EQ(Value(t, 4), "ABCDEFGHIJKLMNOPQRSTU");
  EXPECT_EQ(t.Text(kLeft, ScreenRow(5), 23), " E)    Exit Parameters:");
}

TEST(ConfigurationMenu, ChoosingTheStartFileOnlyStoresItsName) {
  TempCurrentDir dir;
  TestProgram t;
  Program& p = t.p();
  // D, then an empty name in the chooser.
  t.keys().Type("D\r");
  RunUntilWaiting(t);
  EXPECT_FALSE(p.Buf.BufferHasData);
  // The chooser has handed the screen back: the current window is the menu's again, and the value
  // on row 4 is drawn in the menu's own colours.
  EXPECT_EQ(p.Con.CurrentWindow(), (WindowRect{kLeft, kTop, 55, 19}));
  EXPECT_EQ(Value(t, 4), Padded("Select at Start", kValueWidth));
  EXPECT_EQ(t.AttrAt(kValueX, ScreenRow(4)), Attr(Colour::White, Colour::Black));
}

TEST(ConfigurationMenu, AWindowThatCannotOpenEndsTheMenuAtOnce) {
  TestProgram t;
  Program& p = t.p();
  for (int i = 0; i < WindowStack::kMaxDepth; ++i) {
    // Starting from true makes the assertion below prove that OpenWindow reported success, not
    // merely that it left the flag alone.
    bool failed = true;
    OpenWindow(p.Ui, 1, 1, 80, 25, Colour::LightGrey, Colour::Black, Colour::Black, Colour::Black,
               failed);
    ASSERT_FALSE(failed);
  }
  const ConfigRecord before = p.Shell.Config;
  t.keys().Type("AQ");
  ConfigurationMenu(p);
  // Both keys are still waiting, so the menu returned before reading any. The unchanged depth
  // shows that it did not close a window it had not opened.
  EXPECT_EQ(t.keys().TypedLeft(), 2u);
  EXPECT_EQ(p.Shell.Config, before);
  EXPECT_EQ(p.Windows.Depth, WindowStack::kMaxDepth);
}

}  // namespace
}  // namespace trimlex
