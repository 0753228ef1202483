#include "ui/screen_layout.h"

#include <gtest/gtest.h>

#include "tests/support/test_program.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::TestProgram;

struct Expect {
  int x, y;
  const char* text;  // as a person sees it (UTF-8 glyphs)
  uint8_t attr;
};

void CheckAll(const TestProgram& t, std::initializer_list<Expect> expects) {
  for (const Expect& e : expects) {
    const std::string want = e.text;
    // Count glyphs, not bytes, to know how many cells to read.
    int cells = 0;
    for (unsigned char c : want)
      if ((c & 0xC0) != 0x80) ++cells;
    EXPECT_EQ(t.Text(e.x, e.y, cells), want) << "at " << e.x << "," << e.y;
    for (int i = 0; i < cells; ++i)
      EXPECT_EQ(t.AttrAt(e.x + i, e.y), e.attr) << "attr at " << e.x + i << "," << e.y;
  }
}

constexpr uint8_t kGrey = Attr(LightGrey, Black);

TEST(MainScreen, TitleScreenLayout) {
  TestProgram t;
  ShowTitleScreen(t.p());
  CheckAll(t, {
                  {1, 1, "┌────────────────────────", Attr(LightCyan, Black)},
                  {26, 1, " Type ", Attr(Cyan, Black)},
                  {32, 1, "?", Attr(LightCyan, Black)},
                  {33, 1, " for Help ", Attr(Cyan, Black)},
                  {43, 1, "────────────╥──────────┐", Attr(LightCyan, Black)},
                  {55, 2, "║  RS-232", Attr(LightCyan, Black)},
                  {55, 3, "╚══════════╡", Attr(LightCyan, Black)},
                  {1, 2, "│", Attr(LightCyan, Black)},
                  {66, 19, "│", Attr(LightCyan, Black)},
                  {1, 20, "└", Attr(LightCyan, Black)},
                  {66, 20, "┘", Attr(LightCyan, Black)},
                  {22, 5, "NORVANE SEMICONDUCTORS", Attr(White, Black)},
                  {20, 7, "Microcontroller Programmer", Attr(White, Black)},
                  {29, 9, "TRIMLEX8", Attr(White, Black)},
                  {25, 8, "                ", kGrey},
                  {49, 9, "░░░", Attr(Green, Black)},
                  {49, 11, "░░░", Attr(Red, Black)},
                  {49, 13, "░░░", Attr(Green, Black)},
                  {49, 15, "░░░", Attr(Red, Black)},
                  {53, 9, " WORKING", kGrey},
                  {53, 11, " COMMS ERROR ", kGrey},
                  {53, 13, " COMPLETE ", kGrey},
                  {53, 15, " FAIL", kGrey},
                  {3, 2, "┌────────────┐", Attr(Cyan, Black)},
                  {3, 18, "│", Attr(Cyan, Black)},
                  {15, 18, " ", Attr(Cyan, Black)},
                  {16, 18, "│", Attr(Cyan, Black)},
                  {3, 19, "└────────────┘", Attr(Cyan, Black)},
                  {22, 12, "┌───────────────┐", Attr(Cyan, Black)},
                  {22, 19, "└───────────────┘", Attr(Cyan, Black)},
                  {1, 25, "BUFFER CONTENTS:", Attr(Yellow, Black)},
              });
  EXPECT_EQ(t.screen().CursorX(), 1);
  EXPECT_EQ(t.screen().CursorY(), 24);
}

TEST(MainScreen, LitPackagePanelsUseDoubleLinesAndTheMarker) {
  TestProgram t;
  Program& p = t.p();
  ShowTitleScreen(p);
  HighlightPackage(p, true);
  CheckAll(t, {{3, 2, "╔════════════╗", Attr(Yellow, Black)},
               {3, 10, "║", Attr(Yellow, Black)},
               {15, 18, "▄", Attr(Yellow, Black)},
               {3, 19, "╚════════════╝", Attr(Yellow, Black)},
               {22, 12, "┌", Attr(Cyan, Black)}});
  p.shell.PlccPackage = true;
  HighlightPackage(p, true);
  CheckAll(t, {{22, 12, "╔═══════════════╗", Attr(Yellow, Black)},
               {30, 18, "▄", Attr(Yellow, Black)},
               {38, 13, "║", Attr(Yellow, Black)}});
  HighlightPackage(p, false);
  CheckAll(t, {{22, 12, "┌───────────────┐", Attr(Cyan, Black)}, {30, 18, " ", Attr(Cyan, Black)}});
}

TEST(MainScreen, MenuBarFollowsDeviceAndEncryption) {
  TestProgram t;
  Program& p = t.p();
  DrawMenuBar(p);
  const uint8_t cyan = Attr(LightCyan, Black);
  EXPECT_EQ(t.Row(21), " F1.Blank      F2.Program    F3.Verify    F4.Security  F5. Auto" +
                           std::string(17, ' '));
  EXPECT_EQ(t.Row(22), std::string(80, ' '));
  EXPECT_EQ(t.Row(23), " F6.Read File  F7.Read ROM   F8.Buffer    F9.Setup     F10.Quit" +
                           std::string(17, ' '));
  CheckAll(
      t, {{5, 21, "Blank      ", kGrey}, {19, 21, "Program", kGrey}, {60, 23, "Quit     ", kGrey}});
  for (auto [x, y] : {std::pair{2, 21},
                      {16, 21},
                      {30, 21},
                      {43, 21},
                      {56, 21},
                      {2, 23},
                      {16, 23},
                      {30, 23},
                      {43, 23},
                      {56, 23}})
    EXPECT_EQ(t.AttrAt(x, y), cyan) << x << "," << y;
  EXPECT_EQ(t.Text(45, 18, 17), std::string(17, ' '));

  p.shell.CurrentDevice = 9;
  p.shell.Config.EncryptionEnabled = 1;
  p.buf.EncBufferEmpty = true;
  DrawMenuBar(p);
  EXPECT_EQ(t.Text(5, 21, 5), "Erase");
  const uint8_t red = Attr(LightRed, Black);
  for (auto [x, y] : {std::pair{16, 21}, {30, 21}, {43, 21}, {2, 23}, {16, 23}, {30, 23}})
    EXPECT_EQ(t.AttrAt(x, y), red) << x << "," << y;
  for (auto [x, y] : {std::pair{2, 21}, {56, 21}, {43, 23}, {56, 23}})
    EXPECT_EQ(t.AttrAt(x, y), cyan) << x << "," << y;
  CheckAll(t, {{45, 18, "*", Attr(Blink + White, Red)},
               {46, 18, " ENCRYPTION ON ", Attr(White, Red)},
               {61, 18, "*", Attr(Blink + White, Red)},
               {43, 19, "ENCRYPT BUFFER EMPTY", Attr(White, Black)}});
  p.buf.EncBufferEmpty = false;
  ShowEncryptionIndicator(p);
  EXPECT_EQ(t.Text(43, 19, 20), std::string(20, ' '));
  p.shell.Config.EncryptionEnabled = 0;
  DrawMenuBar(p);
  EXPECT_EQ(t.Text(45, 18, 17), std::string(17, ' '));
}

TEST(MainScreen, ResetResultPanelKeepsFlaggedNotes) {
  struct Case {
    bool keepSocket, keepPart;
    bool row14, row15, row16;  // note survives
  };
  const Case cases[] = {{false, false, false, false, false},
                        {true, false, false, true, false},
                        {false, true, true, true, true},
                        {true, true, true, true, true}};
  for (const Case& c : cases) {
    TestProgram t;
    Program& p = t.p();
    for (int row : {11, 14, 15, 16})
      p.con.WriteAt(67, row, "NOTE");
    p.link.KeepSocketMessage = c.keepSocket;
    p.link.KeepPartMessage = c.keepPart;
    ResetResultPanel(p);
    EXPECT_EQ(t.Text(67, 11, 4), "    ");
    EXPECT_EQ(t.Text(67, 14, 4) == "NOTE", c.row14);
    EXPECT_EQ(t.Text(67, 15, 4) == "NOTE", c.row15);
    EXPECT_EQ(t.Text(67, 16, 4) == "NOTE", c.row16);
  }
}

TEST(MainScreen, GangBanner) {
  TestProgram t;
  Program& p = t.p();
  p.link.GangMode = true;
  ShowGangBanner(p);
  CheckAll(t, {{25, 8, " - GANG  MODE - ", Attr(White, Blue)}});
  p.link.GangMode = false;
  ShowGangBanner(p);
  CheckAll(t, {{25, 8, "                ", kGrey}});
}

}  // namespace
}  // namespace trimlex
