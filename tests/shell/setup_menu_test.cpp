/*
 * Drives SetupMenu with scripted keys and checks which keys it consumes, what it changes in the
 * shell and what it draws. Many scripts end with a spare key, so that TypedLeft tells exactly
 * where the menu stopped reading; a menu that reads too far runs out of script instead. F1 and F2
 * lead to the port and device choices and end the menu once these are made, while F3 opens the
 * configuration window.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/keys.h"
#include "shell/setup_menu.h"
#include "tests/support/port_choice_line.h"
#include "tests/support/test_program.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::PortChoiceLine;
using test::TestProgram;

// A plain key or an extended key (0 then its scan code) of a script.
struct Key {
  uint8_t Code;
  bool Extended = false;
};
constexpr Key Ext(uint8_t scan) {
  return {scan, true};
}

void TypeAll(TestProgram& t, std::initializer_list<Key> keys) {
  for (const Key& k : keys) {
    if (k.Extended)
      t.keys().TypeExtended(k.Code);
    else
      t.keys().TypeKey(k.Code);
  }
}

TEST(SetupMenu, DrawsItsBarAndLeavesItOnTheKeysThatEndTheMenu) {
  const Key enders[] = {{key::kEsc}, {'Q'}, {'q'}, {'X'}, {'x'}, Ext(key::kF10)};
  for (const Key& end : enders) {
    SCOPED_TRACE(end.Code);
    TestProgram t;
    Program& p = t.p();
    const ShellState before = p.Shell;
    // Z and Up must be ignored, the ender must stop the menu, and A must stay unread, hence one
    // key left.
    TypeAll(t, {{'Z'}, Ext(key::kUp), end, {'A'}});
    SetupMenu(p);
    EXPECT_EQ(t.keys().TypedLeft(), 1u);
    EXPECT_EQ(p.Shell.Config, before.Config);
    EXPECT_EQ(p.Shell.CurrentDevice, before.CurrentDevice);
    EXPECT_EQ(p.Windows.Depth, 0);
    EXPECT_EQ(t.Text(1, 22, 66),
              "F1.Select Port    F2.Select Device    F3.Configuration  F10. Quit ");
    // The key names are light cyan up to and including their dot, and the words after them light
    // grey. Column 60 is the dot of "F10.", whose name is one character longer than the others.
    for (int x : {1, 19, 39, 57, 60})
      EXPECT_EQ(t.AttrAt(x, 22), Attr(Colour::LightCyan, Colour::Black)) << x;
    for (int x : {4, 22, 42, 62})
      EXPECT_EQ(t.AttrAt(x, 22), Attr(Colour::LightGrey, Colour::Black)) << x;
  }
}

TEST(SetupMenu, HelpClosingKeys) {
  struct Case {
    const char* What;
    std::initializer_list<Key> Keys;
    int StartPort;  // the configuration window's "A" ran when this is 1
  };
  // F3 followed by A sets StartPort to 1 only if the menu itself receives the F3. If the help
  // swallows F3, A reaches the menu, does nothing, and StartPort stays 0. In the last case x would
  // end the menu if it were not dropped.
  const Case cases[] = {
      // The key that closes the setup menu's own help is its next key.
      {"? closed by F3", {{'?'}, Ext(key::kF3), {'A'}, {'Q'}}, 1},
      // The key that closes an Alt+function help is dropped, both of its codes.
      {"Alt+F1 closed by F3", {Ext(key::kAltF1), Ext(key::kF3), {'A'}, {key::kEsc}}, 0},
      {"Alt+F2 closed by F3", {Ext(key::kAltF1 + 1), Ext(key::kF3), {'A'}, {key::kEsc}}, 0},
      {"Alt+F3 closed by F3", {Ext(key::kAltF1 + 2), Ext(key::kF3), {'A'}, {key::kEsc}}, 0},
      {"Alt+F10 closed by F3", {Ext(key::kAltF10), Ext(key::kF3), {'A'}, {key::kEsc}}, 0},
      {"Alt+F1 closed by x", {Ext(key::kAltF1), {'x'}, Ext(key::kF3), {'A'}, {'Q'}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TestProgram t;
    TypeAll(t, c.Keys);
    SetupMenu(t.p());
    EXPECT_EQ(t.keys().TypedLeft(), 0u);
    EXPECT_EQ(t.p().Shell.Config.StartPort, c.StartPort);
    EXPECT_EQ(t.p().Windows.Depth, 0);
  }
}

TEST(SetupMenu, F1ReopensTheProgrammerOnTheChosenPort) {
  PortChoiceLine line{1, 2};
  TestProgram t(&line);
  Program& p = t.p();
  // COM1 is open beforehand so that the single close can be checked: the menu has to release the
  // old port before it takes COM2.
  ASSERT_TRUE(p.Port.Open(1, 9600, 'N', 8, 1));
  // F1 must ask even though a port is preset; otherwise the 2 would never be read as an answer.
  p.Shell.PortPreset = true;
  TypeAll(t, {Ext(key::kF1), {'2'}, {'Z'}});
  SetupMenu(p);
  EXPECT_EQ(t.keys().TypedLeft(), 1u);
  EXPECT_EQ(line.Closes, 1);
  EXPECT_EQ(line.OpenPort, 2);
  EXPECT_EQ(p.Shell.ComPort, 2);
  EXPECT_TRUE(p.Shell.PortPreset);
}

TEST(SetupMenu, F2ChangesTheDeviceAndRecomputesTheChecksumOverItsRom) {
  TestProgram t;
  Program& p = t.p();
  p.Shell.CurrentDevice = 1;  // 4 KB
  p.Shell.DevicePreset = true;
  p.Buf.RomBuffer[0x1800] = 0x01;  // beyond 4 KB: counts only for the larger device
  ComputeBufferStatistics(p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice).RomSize);
  // No data within the first 4 KB. The menu must therefore judge the buffer by the new device's 8
  // KB, or it would skip the checksum.
  ASSERT_FALSE(p.Buf.BufferHasData);
  // F2, Right to device 15 (8 KB), Enter, then Enter for the package.
  TypeAll(t, {Ext(key::kF2), Ext(key::kRight), {'\r'}, {'\r'}});
  SetupMenu(p);
  EXPECT_EQ(t.keys().TypedLeft(), 0u);
  EXPECT_EQ(p.Shell.CurrentDevice, 15);
  EXPECT_TRUE(p.Shell.DevicePreset);
  uint32_t sum = 0;
  for (int a = 0; a < 0x2000; ++a)
    sum += p.Buf.RomBuffer[static_cast<size_t>(a)];
  char expected[8];
  // The sum is cut to 16 bits, so the text is a dollar sign and four hex digits.
  std::snprintf(expected, sizeof expected, "$%04X", sum & 0xFFFF);
  EXPECT_EQ(p.Buf.ChecksumText, expected);
  EXPECT_EQ(t.Text(56, 25, 5), expected);
}

TEST(SetupMenu, F2WithAnEmptyBufferLeavesTheChecksumText) {
  TestProgram t;
  Program& p = t.p();
  p.Shell.CurrentDevice = 1;
  TypeAll(t, {Ext(key::kF2), Ext(key::kLeft), {'\r'}});  // 1 -> 10: an adaptor part, no package
  SetupMenu(p);
  EXPECT_EQ(t.keys().TypedLeft(), 0u);
  EXPECT_EQ(p.Shell.CurrentDevice, 10);
  EXPECT_EQ(p.Buf.ChecksumText, "----");
}

TEST(SetupMenu, F3OpensTheConfigurationWindow) {
  TestProgram t;
  TypeAll(t, {Ext(key::kF3), {'B'}, {'Q'}, {'Z'}});
  SetupMenu(t.p());
  EXPECT_EQ(t.keys().TypedLeft(), 1u);
  EXPECT_EQ(t.p().Shell.Config.StartDevice, 1);
}

}  // namespace
}  // namespace trimlex
