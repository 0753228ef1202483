/*
 * Checks what the main screen's drawing functions leave in the cells, as glyphs plus attribute
 * bytes. A test builds a fresh TestProgram, sets its state, passes the relevant flags to a drawing
 * function and reads the cells back. The flags go in as plain arguments, so a change of state
 * becomes visible only after the next drawing call.
 */
#include "ui/screen_layout.h"
#include "devices/device_table.h"

#include <gtest/gtest.h>

#include "tests/support/golden.h"
#include "tests/support/test_program.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::TestProgram;

struct Expect {
  int X, Y;
  const char* Text;  // as a person sees it (UTF-8 glyphs)
  uint8_t Attr;
};

// One attribute is expected for all cells of a text, so a run with two colours needs one Expect
// per colour, as with the blinking stars around " ENCRYPTION ON ".
void CheckAll(const TestProgram& t, std::initializer_list<Expect> expects) {
  for (const Expect& e : expects) {
    const std::string want = e.Text;
    // Count glyphs, not bytes, to know how many cells to read.
    int cells = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "▄" is the three bytes E2
    // 96 84 and counts as one cell.
    for (unsigned char c : want)
      if ((c & 0xC0) != 0x80) ++cells;
    EXPECT_EQ(t.Text(e.X, e.Y, cells), want) << "at " << e.X << "," << e.Y;
    for (int i = 0; i < cells; ++i)
      EXPECT_EQ(t.AttrAt(e.X + i, e.Y), e.Attr) << "attr at " << e.X + i << "," << e.Y;
  }
}

constexpr uint8_t kGrey = Attr(Colour::LightGrey, Colour::Black);

TEST(MainScreen, GoldenTitleScreen) {
  TestProgram t;
  ShowTitleScreen(t.p().Con, t.p().Link.GangMode, t.p().Link.KeepSocketMessage,
                  t.p().Link.KeepPartMessage);
  EXPECT_TRUE(test::MatchesGolden(t.screen(), "title_screen"));
}

TEST(MainScreen, LitPackagePanelsUseDoubleLinesAndTheMarker) {
  TestProgram t;
  Program& p = t.p();
  ShowTitleScreen(p.Con, p.Link.GangMode, p.Link.KeepSocketMessage, p.Link.KeepPartMessage);
  // Relies on PlccPackage being false in a new TestProgram, which lights the left panel, columns 3
  // to 16. The last entry below checks that the right panel, from column 22, keeps its single
  // frame.
  HighlightPackage(p.Con, p.Shell.PlccPackage, true);
  CheckAll(t, {{3, 2, "╔════════════╗", Attr(Colour::Yellow, Colour::Black)},
               {3, 10, "║", Attr(Colour::Yellow, Colour::Black)},
               {15, 18, "▄", Attr(Colour::Yellow, Colour::Black)},
               {3, 19, "╚════════════╝", Attr(Colour::Yellow, Colour::Black)},
               {22, 12, "┌", Attr(Colour::Cyan, Colour::Black)}});
  p.Shell.PlccPackage = true;
  HighlightPackage(p.Con, p.Shell.PlccPackage, true);
  CheckAll(t, {{22, 12, "╔═══════════════╗", Attr(Colour::Yellow, Colour::Black)},
               {30, 18, "▄", Attr(Colour::Yellow, Colour::Black)},
               {38, 13, "║", Attr(Colour::Yellow, Colour::Black)}});
  // Turning the light off has to restore the single cyan frame and also blank the marker cell,
  // which the frame does not cover.
  HighlightPackage(p.Con, p.Shell.PlccPackage, false);
  CheckAll(t, {{22, 12, "┌───────────────┐", Attr(Colour::Cyan, Colour::Black)},
               {30, 18, " ", Attr(Colour::Cyan, Colour::Black)}});
}

TEST(MainScreen, MenuBarFollowsDeviceAndEncryption) {
  TestProgram t;
  Program& p = t.p();
  // The bar of a one-time part without encryption is on the golden main screen.
  const uint8_t cyan = Attr(Colour::LightCyan, Colour::Black);
  // The caption "Erase" checked below depends on the table entry of device 9 being an EEPROM part.
  p.Shell.CurrentDevice = 9;
  p.Shell.Config.EncryptionEnabled = 1;
  p.Buf.EncBufferEmpty = true;
  DrawMenuBar(p.Con, DeviceTable::Entry(p.Shell.CurrentDevice).IsEeprom,
              p.Shell.Config.EncryptionEnabled != 0, p.Buf.EncBufferEmpty);
  EXPECT_EQ(t.Text(5, 21, 5), "Erase");
  const uint8_t red = Attr(Colour::LightRed, Colour::Black);
  // The first element names std::pair, which fixes the list's element type and lets the others be
  // bare braces.
  for (auto [x, y] : {std::pair{16, 21}, {30, 21}, {43, 21}, {2, 23}, {16, 23}, {30, 23}})
    EXPECT_EQ(t.AttrAt(x, y), red) << x << "," << y;
  for (auto [x, y] : {std::pair{2, 21}, {56, 21}, {43, 23}, {56, 23}})
    EXPECT_EQ(t.AttrAt(x, y), cyan) << x << "," << y;
  CheckAll(t, {{45, 18, "*", Attr(Blinking{Colour::White}, Colour::Red)},
               {46, 18, " ENCRYPTION ON ", Attr(Colour::White, Colour::Red)},
               {61, 18, "*", Attr(Blinking{Colour::White}, Colour::Red)},
               {43, 19, "ENCRYPT BUFFER EMPTY", Attr(Colour::White, Colour::Black)}});
  p.Buf.EncBufferEmpty = false;
  ShowEncryptionIndicator(p.Con, p.Shell.Config.EncryptionEnabled != 0, p.Buf.EncBufferEmpty);
  // The 20 blanks match the length of "ENCRYPT BUFFER EMPTY", so a leftover letter at either end
  // would fail.
  EXPECT_EQ(t.Text(43, 19, 20), std::string(20, ' '));
  p.Shell.Config.EncryptionEnabled = 0;
  DrawMenuBar(p.Con, DeviceTable::Entry(p.Shell.CurrentDevice).IsEeprom,
              p.Shell.Config.EncryptionEnabled != 0, p.Buf.EncBufferEmpty);
  // Star, 15-character caption and star fill columns 45 to 61, hence 17 blanks once encryption is
  // off.
  EXPECT_EQ(t.Text(45, 18, 17), std::string(17, ' '));
}

TEST(MainScreen, ResetResultPanelKeepsFlaggedNotes) {
  struct Case {
    bool KeepSocket, KeepPart;
    bool Row14, Row15, Row16;  // note survives
  };
  // KeepSocket alone saves row 15, while KeepPart saves rows 14 to 16 with or without it. Row 11
  // has no flag and is expected blank in each case.
  const Case cases[] = {{false, false, false, false, false},
                        {true, false, false, true, false},
                        {false, true, true, true, true},
                        {true, true, true, true, true}};
  for (const Case& c : cases) {
    TestProgram t;
    Program& p = t.p();
    for (int row : {11, 14, 15, 16})
      p.Con.WriteAt(67, row, "NOTE");
    p.Link.KeepSocketMessage = c.KeepSocket;
    p.Link.KeepPartMessage = c.KeepPart;
    ResetResultPanel(p.Con, p.Link.KeepSocketMessage, p.Link.KeepPartMessage);
    EXPECT_EQ(t.Text(67, 11, 4), "    ");
    EXPECT_EQ(t.Text(67, 14, 4) == "NOTE", c.Row14);
    EXPECT_EQ(t.Text(67, 15, 4) == "NOTE", c.Row15);
    EXPECT_EQ(t.Text(67, 16, 4) == "NOTE", c.Row16);
  }
}

TEST(MainScreen, GangBanner) {
  TestProgram t;
  Program& p = t.p();
  p.Link.GangMode = true;
  ShowGangBanner(p.Con, p.Link.GangMode);
  CheckAll(t, {{25, 8, " - GANG  MODE - ", Attr(Colour::White, Colour::Blue)}});
  p.Link.GangMode = false;
  ShowGangBanner(p.Con, p.Link.GangMode);
  // Switching gang mode off must reset the colour as well as the text: all 16 cells go back to
  // grey on black.
  CheckAll(t, {{25, 8, "                ", kGrey}});
}

}  // namespace
}  // namespace trimlex
