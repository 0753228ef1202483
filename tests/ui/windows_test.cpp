/*
 * Exercises the window stack and the console routines on a headless host, where screen, cursor,
 * speaker and clock can be read back. Every test builds its own TestProgram, so no open window,
 * colour or elapsed time carries over. The window tests open and close through the program's Ui,
 * then check cells on the Screen in screen coordinates and the cursor, attribute and current
 * window on the Console. Time is virtual, so the delay tests can demand exact microseconds.
 */
#include "ui/windows.h"

#include <gtest/gtest.h>

#include "tests/support/test_program.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::TestProgram;

// Gives each row its own letter, 'B' on row 1 to 'Z' on row 25, so a row restored in the wrong
// place shows up in the dumps. Row 25 gets 79 characters, leaving the corner cell unwritten.
void Scribble(Program& p) {
  for (int y = 1; y <= kScreenRows; ++y) {
    p.Con.TextColor(y % 16);
    p.Con.TextBackground(y % 8);
    p.Con.GotoXY(1, y);
    p.Con.Write(std::string(y == kScreenRows ? 79 : 80, static_cast<char>('A' + y)));
  }
}

TEST(WindowStack, TenNestedWindowsOpenTheEleventhIsRefusedAndClosingRestoresEverything) {
  TestProgram t;
  Program& p = t.p();
  Scribble(p);
  p.Con.TextColor(Colour::Yellow);
  p.Con.TextBackground(Colour::Blue);
  p.Con.GotoXY(7, 9);
  const std::string text = DumpText(t.screen());
  const std::string attrs = DumpAttrs(t.screen());
  const uint8_t attr = p.Con.TextAttr();

  for (int i = 0; i < 10; ++i) {
    // Starts out true so that a successful open has to clear it.
    bool failed = true;
    // Each window lies one cell inside the last on all sides; the tenth spans (11,10) to (51,15).
    OpenWindow(p.Ui, 2 + i, 1 + i, 60 - i, 24 - i, Colour::White, Colour::Black, Colour::Red,
               Colour::Black, failed);
    ASSERT_FALSE(failed) << i;
    p.Con.Write("window " + std::to_string(i));
  }
  EXPECT_TRUE(t.Host.Speaker.Tones().empty());
  const std::string deepest = DumpText(t.screen());
  bool failed = false;
  // This rectangle is large enough to open on an empty stack, so the refusal comes from the depth
  // of ten.
  OpenWindow(p.Ui, 30, 5, 40, 10, Colour::White, Colour::Black, Colour::Red, Colour::Black, failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(DumpText(t.screen()), deepest);
  EXPECT_EQ(p.Windows.Depth, 10);
  ASSERT_EQ(t.Host.Speaker.Tones().size(), 3u);
  EXPECT_EQ(t.Host.Speaker.Tones()[0].Hz, 200);
  EXPECT_EQ(t.Host.Speaker.Tones()[1].Hz, 350);
  EXPECT_EQ(t.Host.Speaker.Tones()[2].Hz, 100);
  for (const auto& tone : t.Host.Speaker.Tones())
    EXPECT_EQ(tone.DurationMs(), 100);

  for (int i = 0; i < 10; ++i)
    CloseWindow(p.Ui);
  EXPECT_EQ(DumpText(t.screen()), text);
  EXPECT_EQ(DumpAttrs(t.screen()), attrs);
  EXPECT_EQ(p.Con.TextAttr(), attr);
  EXPECT_EQ(p.Con.WhereX(), 7);
  EXPECT_EQ(p.Con.WhereY(), 9);
  EXPECT_EQ(p.Con.CurrentWindow(), (WindowRect{1, 1, 80, 25}));
  CloseWindow(p.Ui);  // nothing open: no effect
  EXPECT_EQ(DumpText(t.screen()), text);
}

TEST(WindowStack, RectangleLimits) {
  struct Case {
    int X1, Y1, X2, Y2;
    bool Opens;
  };
  const Case cases[] = {
      {1, 1, 80, 20, true},  {1, 1, 2, 5, false},  {79, 1, 80, 5, false},  {78, 1, 80, 5, true},
      {1, 1, 81, 5, false},  {0, 1, 10, 5, false}, {1, 24, 10, 25, false}, {1, 23, 10, 25, true},
      {1, 1, 10, 26, false}, {5, 5, 4, 9, false},  {2, 2, 48, 12, true},   {2, 2, 80, 18, true},
  };
  // A fresh program for each case keeps earlier windows from using up the stack. The cases put the
  // smallest window at 3 by 3, a single cell inside the frame: columns 78-80 open, 79-80 do not.
  for (const Case& c : cases) {
    TestProgram t;
    bool failed = false;
    OpenWindow(t.p().Ui, c.X1, c.Y1, c.X2, c.Y2, Colour::White, Colour::Black, Colour::Red,
               Colour::Black, failed);
    EXPECT_EQ(!failed, c.Opens) << c.X1 << "," << c.Y1 << "," << c.X2 << "," << c.Y2;
  }
}

TEST(WindowStack, OpenWindowDrawsFrameAndClearsInterior) {
  TestProgram t;
  Program& p = t.p();
  bool failed = true;
  OpenWindow(p.Ui, 10, 2, 56, 20, Colour::Cyan, Colour::Black, Colour::Red, Colour::Black, failed);
  ASSERT_FALSE(failed);
  EXPECT_EQ(t.Text(10, 2, 3), "╔══");
  EXPECT_EQ(t.Text(55, 2, 2), "═╗");
  EXPECT_EQ(t.Text(10, 3, 1), "║");
  EXPECT_EQ(t.Text(56, 19, 1), "║");
  EXPECT_EQ(t.Text(10, 20, 2), "╚═");
  EXPECT_EQ(t.Text(56, 20, 1), "╝");
  EXPECT_EQ(t.AttrAt(10, 2), Attr(Colour::Red, Colour::Black));
  EXPECT_EQ(t.AttrAt(11, 3), Attr(Colour::Cyan, Colour::Black));
  // The writing area is the frame shrunk by one cell on each side, and the cursor position below
  // counts from its corner.
  EXPECT_EQ(p.Con.CurrentWindow(), (WindowRect{11, 3, 55, 19}));
  EXPECT_EQ(p.Con.WhereX(), 1);
  EXPECT_EQ(p.Con.WhereY(), 1);
}

TEST(WindowStack, ClosingTheSecondReturnsToTheFirstWindowsInterior) {
  TestProgram t;
  Program& p = t.p();
  bool failed = false;
  OpenWindow(p.Ui, 5, 5, 40, 15, Colour::White, Colour::Black, Colour::Red, Colour::Black, failed);
  // Relative to the interior that starts at (6,6), this is screen cell (8,9).
  p.Con.GotoXY(3, 4);
  OpenWindow(p.Ui, 10, 8, 30, 12, Colour::White, Colour::Black, Colour::Red, Colour::Black, failed);
  CloseWindow(p.Ui);
  EXPECT_EQ(p.Con.CurrentWindow(), (WindowRect{6, 6, 39, 14}));
  EXPECT_EQ(p.Con.WhereX(), 3);
  EXPECT_EQ(p.Con.WhereY(), 4);
}

TEST(ConsoleRoutines, ClearMessageLinesLeavesRow24AndParksTheCursor) {
  TestProgram t;
  Program& p = t.p();
  for (int y = 20; y <= 25; ++y)
    p.Con.WriteAt(1, y, std::string(10, 'x'));
  ClearMessageLines(p.Con);
  EXPECT_EQ(t.Text(1, 20, 10), "xxxxxxxxxx");
  for (int y = 21; y <= 23; ++y)
    EXPECT_EQ(t.Text(1, y, 10), std::string(10, ' '));
  EXPECT_EQ(t.Text(1, 24, 10), "xxxxxxxxxx");
  EXPECT_EQ(p.Con.WhereX(), 1);
  EXPECT_EQ(p.Con.WhereY(), 24);
  EXPECT_EQ(p.Con.TextAttr(), Attr(Colour::LightGrey, Colour::Black));
}

TEST(ConsoleRoutines, DelaysTakeTheirTime) {
  TestProgram t;
  const int64_t start = t.Host.Clock.NowUs();
  t.p().Con.DelayMs(0);
  EXPECT_EQ(t.Host.Clock.NowUs(), start);
  t.p().Con.DelayMs(100);
  EXPECT_EQ(t.Host.Clock.NowUs() - start, 100000);
}

// A pause that must also cover a longer wait (the line's, before the next byte of a paced text)
// lasts as long as that; a shorter one changes nothing. The pause after it chains to the end of
// its own milliseconds, as it would have after a sleep of its own.
TEST(ConsoleRoutines, APauseCoversALongerWaitAndTheNextPauseChainsToItsOwnEnd) {
  TestProgram t;
  Console& con = t.p().Con;
  const int64_t start = t.Host.Clock.NowUs();
  con.DelayMs(1, 400);
  EXPECT_EQ(t.Host.Clock.NowUs() - start, 1000);
  // Starts at 1000, so its own millisecond ends at 2000, but the longer wait holds it until 2300.
  con.DelayMs(1, 1300);
  EXPECT_EQ(t.Host.Clock.NowUs() - start, 2300);
  // Counts from 2000, not 2300, and so ends at 3000.
  con.DelayMs(1);
  EXPECT_EQ(t.Host.Clock.NowUs() - start, 3000);
}

TEST(ConsoleRoutines, TextColourBlinkAndBackgroundRules) {
  TestProgram t;
  Console& c = t.p().Con;
  c.TextColor(128);
  EXPECT_EQ(c.TextAttr(), 0x80);
  c.TextColor(143);
  EXPECT_EQ(c.TextAttr(), 0x8F);
  // Only the low three bits of 15 fit the background, giving 0x70; blink and foreground stay,
  // hence 0xFF.
  c.TextBackground(15);
  EXPECT_EQ(c.TextAttr(), 0xFF);
  // A colour below 128 also clears the blink bit, while background 7 remains.
  c.TextColor(Colour::Yellow);
  EXPECT_EQ(c.TextAttr(), 0x7E);
}

}  // namespace
}  // namespace trimlex
