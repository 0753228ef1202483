#include <gtest/gtest.h>

#include <string>

#include "host/keys.h"
#include "host/virtual_clock.h"
#include "shell/config_record.h"
#include "shell/menus.h"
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
constexpr int kValueX = kLeft + 24;
constexpr int kValueWidth = 55 - kValueX + 1;

int ScreenRow(int menuRow) {
  return kTop + menuRow - 1;
}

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
  EXPECT_THROW(ConfigurationMenu(t.p()), ScriptExhausted);
}

TEST(ConfigurationMenu, ShowsTheDefaultRecordInItsWindow) {
  TestProgram t;
  RunUntilWaiting(t);
  EXPECT_EQ(t.p().shell.Config.ExitParams, 5);
  const char* const rows[] = {
      " A)           Com Port: Select at Start",
      " B)             Device: Select at Start",
      " C)            Package: Select at Start",
      " D)           Hex File: Select at Start",
      " E)    Exit Parameters: 4800,N,8,1",
      " F)             Verify: All Locations",
      " G)    Confirm Program: Confirm Keypress",
      " H)   Confirm Security: Confirm Keypress",
      " I) Error Display time: 5  Seconds",
      " J)     Prompt on Exit: Prompt - Quit(Y/N)",
      " K)         Encryption: Disabled",
      "",
      " S) Save Configuration",
      "",
      " Q) Quit      Control Program Version 4.7",
      "              Programmer Firmware  unknown",
      "",
  };
  for (int r = 1; r <= 17; ++r)
    EXPECT_EQ(t.Text(kLeft, ScreenRow(r), 45), Padded(rows[r - 1], 45)) << "row " << r;
  EXPECT_EQ(t.AttrAt(kLeft + 1, ScreenRow(1)), Attr(Yellow, Black));
  EXPECT_EQ(t.AttrAt(kLeft + 14, ScreenRow(1)), Attr(Cyan, Black));
  EXPECT_EQ(t.AttrAt(kValueX, ScreenRow(1)), Attr(White, Black));
  EXPECT_EQ(t.AttrAt(kLeft + 14, ScreenRow(15)), Attr(LightGreen, Black));
  EXPECT_EQ(t.AttrAt(kLeft + 14, ScreenRow(16)), Attr(LightGreen, Black));
  EXPECT_EQ(t.Text(10, 2, 1), "╔");
  EXPECT_EQ(t.Text(56, 20, 1), "╝");
  EXPECT_EQ(t.AttrAt(10, 2), Attr(Red, Black));
}

TEST(ConfigurationMenu, FirmwareRevisionFollowsTheVersionOnTheNextLine) {
  TestProgram t;
  t.p().link.FirmwareRevision = "Rev 6.3";
  RunUntilWaiting(t);
  EXPECT_EQ(t.Text(kLeft + 14, ScreenRow(16), 27), "Programmer Firmware Rev 6.3");
}

TEST(ConfigurationMenu, LettersCycleTheirFields) {
  struct Case {
    std::string keys;
    int row;
    std::string shown;
  };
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
    SCOPED_TRACE(c.keys);
    TestProgram t;
    t.keys().Type(c.keys);
    RunUntilWaiting(t);
    EXPECT_EQ(Value(t, c.row), Padded(c.shown, kValueWidth));
  }
}

TEST(ConfigurationMenu, ErasableDeviceHidesTheEncryptionSetting) {
  TestProgram t;
  Program& p = t.p();
  p.shell.CurrentDevice = 9;
  p.buf.EncBufferEmpty = false;
  p.buf.EncryptionBuffer[0] = 0x12;
  // Alt+K shows no help here, so it reads no closing key: "Q" still ends the menu.
  t.keys().Type("kK");
  t.keys().TypeExtended(key::kAltK);
  t.keys().Type("Q");
  ConfigurationMenu(p);
  EXPECT_EQ(t.keys().TypedLeft(), 0u);
  EXPECT_EQ(p.shell.Config.EncryptionEnabled, 0);
  EXPECT_FALSE(p.buf.EncBufferEmpty);
  EXPECT_EQ(p.buf.EncryptionBuffer[0], 0x12);

  TestProgram u;
  u.p().shell.CurrentDevice = 10;
  RunUntilWaiting(u);
  EXPECT_EQ(u.Text(kLeft, ScreenRow(11), 45), std::string(45, ' '));
}

TEST(ConfigurationMenu, EnablingEncryptionDiscardsTheLoadedTable) {
  TestProgram t;
  Program& p = t.p();
  p.buf.EncBufferEmpty = false;
  p.buf.EncryptionBuffer.fill(0x5A);
  t.keys().Type("KQ");
  ConfigurationMenu(p);
  EXPECT_EQ(p.shell.Config.EncryptionEnabled, 1);
  EXPECT_TRUE(p.buf.EncBufferEmpty);
  for (uint8_t b : p.buf.EncryptionBuffer)
    EXPECT_EQ(b, 0xFF);

  // Switching it off marks the table empty as well.
  p.buf.EncBufferEmpty = false;
  t.keys().Type("kq");
  ConfigurationMenu(p);
  EXPECT_EQ(p.shell.Config.EncryptionEnabled, 0);
  EXPECT_TRUE(p.buf.EncBufferEmpty);
}

TEST(ConfigurationMenu, LeavingWithoutSavingKeepsChangesForThisRunOnly) {
  for (int way = 0; way < 4; ++way) {
    SCOPED_TRACE(way);
    TempCurrentDir dir;
    TestProgram t;
    Program& p = t.p();
    t.host.screen.Put(30, 10, Cell{'#', 0x1E});
    const std::string before = DumpText(t.screen());
    const std::string attrs = DumpAttrs(t.screen());
    t.keys().Type("FJ");
    if (way == 3)
      t.keys().TypeExtended(key::kF10);
    else
      t.keys().Type(way == 0 ? "Q" : way == 1 ? "q" : "\x1B");
    ConfigurationMenu(p);
    EXPECT_EQ(p.shell.Config.VerifyAll, 0);
    EXPECT_EQ(p.shell.Config.PromptOnExit, 0);
    EXPECT_TRUE(dir.ReadFile(std::string(kConfigFileName)).empty());
    EXPECT_EQ(p.windows.Depth, 0);
    EXPECT_EQ(DumpText(t.screen()), before);
    EXPECT_EQ(DumpAttrs(t.screen()), attrs);
  }
}

TEST(ConfigurationMenu, SaveWritesExactlyTheRecordAndCloses) {
  TempCurrentDir dir;
  dir.WriteFile(std::string(kConfigFileName), std::string(400, 'x'));
  TestProgram t;
  Program& p = t.p();
  p.shell.Config.StartHexFile = "PROG.HEX";
  t.keys().Type("ABBCIs");
  ConfigurationMenu(p);
  EXPECT_EQ(p.windows.Depth, 0);
  const std::string saved = dir.ReadFile(std::string(kConfigFileName));
  const auto expected = EncodeConfigRecord(p.shell.Config);
  ASSERT_EQ(saved.size(), kConfigRecordSize);
  EXPECT_EQ(saved, std::string(expected.begin(), expected.end()));
  EXPECT_EQ(saved[config_offset::kStartPort], 1);
  EXPECT_EQ(saved[config_offset::kStartDevice], 2);
  EXPECT_EQ(saved[config_offset::kStartPackage], 1);
  EXPECT_EQ(saved[config_offset::kExitParams], 5);
  EXPECT_EQ(saved[config_offset::kErrorDisplayTime], 50);
  EXPECT_EQ(saved.substr(config_offset::kStartHexFile, 9), "\x08PROG.HEX");
}

TEST(ConfigurationMenu, KeysThatCloseAHelpTopic) {
  struct Case {
    const char* what;
    uint8_t helpKey;      // 0: "?"
    uint8_t closingScan;  // 0: the plain key "F"
    bool verifyToggled;
    bool securityToggled;
  };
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
    SCOPED_TRACE(c.what);
    TestProgram t;
    Program& p = t.p();
    if (c.helpKey == 0)
      t.keys().Type("?");
    else
      t.keys().TypeExtended(c.helpKey);
    if (c.closingScan == 0)
      t.keys().Type("F");
    else
      t.keys().TypeExtended(c.closingScan);
    t.keys().Type("Q");
    ConfigurationMenu(p);
    EXPECT_EQ(t.keys().TypedLeft(), 0u);
    EXPECT_EQ(p.shell.Config.VerifyAll, c.verifyToggled ? 0 : 1);
    EXPECT_EQ(p.shell.Config.ConfirmSecurity, c.securityToggled ? 0 : 1);
    EXPECT_EQ(p.windows.Depth, 0);
  }
}

TEST(ConfigurationMenu, ALongHexFileNameIsCutAtTheWindowEdge) {
  TestProgram t;
  t.p().shell.Config.StartHexFile = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.HEX";
  RunUntilWaiting(t);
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
  EXPECT_FALSE(p.buf.NameOnlyChoice);
  EXPECT_FALSE(p.buf.BufferHasData);
  EXPECT_EQ(p.con.CurrentWindow(), (WindowRect{kLeft, kTop, 55, 19}));
  EXPECT_EQ(Value(t, 4), Padded("Select at Start", kValueWidth));
  EXPECT_EQ(t.AttrAt(kValueX, ScreenRow(4)), Attr(White, Black));
}

TEST(ConfigurationMenu, AWindowThatCannotOpenEndsTheMenuAtOnce) {
  TestProgram t;
  Program& p = t.p();
  for (int i = 0; i < WindowStack::kMaxDepth; ++i) {
    bool failed = true;
    OpenWindow(p, 1, 1, 80, 25, LightGrey, Black, Black, Black, failed);
    ASSERT_FALSE(failed);
  }
  const ConfigRecord before = p.shell.Config;
  t.keys().Type("AQ");
  ConfigurationMenu(p);
  EXPECT_EQ(t.keys().TypedLeft(), 2u);
  EXPECT_EQ(p.shell.Config, before);
  EXPECT_EQ(p.windows.Depth, WindowStack::kMaxDepth);
}

}  // namespace
}  // namespace trimlex
