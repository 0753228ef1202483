/*
 * Checks what ShowResult makes of a link state: the four lamps at column 49 in rows 9, 11, 13 and
 * 15, their labels, the beep and the notices. A test sets LinkState and any flags on a fresh
 * TestProgram, calls ShowResult and reads back the screen cells, attributes and recorded tones.
 * ShowResult can also change the state it is given: Ready ends as Complete, and a missing response
 * stops the automatic sequence. LightLamp and DimLamp are called directly to check the blinking of
 * the lamp in row 9.
 */
#include "link/result_display.h"

#include <gtest/gtest.h>

#include "tests/support/test_program.h"
#include "ui/colours.h"
#include "ui/screen_layout.h"

namespace trimlex {
namespace {

using test::TestProgram;

// Three screen cells, though more than three bytes in the source; the 3 given to Text below counts
// cells.
const std::string kLit = "███";
const std::string kDim = "░░░";

TEST(ResultDisplay, EachStateLightsItsLampAndLabel) {
  struct Case {
    uint8_t state;
    int row;
    const char* label;  // at column 54, white, when lit
    uint8_t lampAttr;
  };
  const Case cases[] = {{CommsError, 11, "COMMS ERROR", Attr(LightRed, Black)},
                        {Complete, 13, "COMPLETE", Attr(LightGreen, Black)},
                        {Fail, 15, "FAIL", Attr(LightRed, Black)}};
  for (const Case& c : cases) {
    TestProgram t;
    Program& p = t.p();
    p.link.LinkState = c.state;
    ShowResult(p);
    // The state is a uint8_t and would print as a character; int{} makes the failure message show
    // its number.
    EXPECT_EQ(t.Text(49, c.row, 3), kLit) << int{c.state};
    EXPECT_EQ(t.AttrAt(49, c.row), c.lampAttr);
    EXPECT_EQ(t.Text(54, c.row, static_cast<int>(std::string(c.label).size())), c.label);
    EXPECT_EQ(t.AttrAt(54, c.row), Attr(White, Black));
    // The three lamps not meant must be dim, including the one in row 9, which no case here
    // lights.
    for (int other : {9, 11, 13, 15}) {
      if (other != c.row) {
        EXPECT_EQ(t.Text(49, other, 3), kDim);
      }
    }
    EXPECT_EQ(t.screen().CursorX(), 1);
    EXPECT_EQ(t.screen().CursorY(), 24);
  }
}

TEST(ResultDisplay, WhenTheFailAndCommsLampsBeep) {
  struct Case {
    uint8_t state;
    bool quiet, socketEmpty, chipFaulty, gang;
    bool beeps;
  };
  // QuietResult silences Fail and CommsError but not PcCommsError. An empty socket or a faulty
  // chip also silences Fail, yet in gang mode an empty socket beeps again.
  const Case cases[] = {
      {Fail, false, false, false, false, true},
      {Fail, true, false, false, false, false},
      {Fail, false, true, false, false, false},
      {Fail, false, false, true, false, false},
      {Fail, false, true, false, true, true},
      {CommsError, false, false, false, false, true},
      {CommsError, true, false, false, false, false},
      {Complete, false, false, false, false, false},
      {PcCommsError, true, false, false, false, true},
      {Working, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    TestProgram t;
    Program& p = t.p();
    p.link.LinkState = c.state;
    p.link.QuietResult = c.quiet;
    p.link.SocketEmpty = c.socketEmpty;
    p.link.ChipFaulty = c.chipFaulty;
    p.link.GangMode = c.gang;
    ShowResult(p);
    const auto& tones = t.host.speaker.Tones();
    // Must be an ASSERT, since tones[0] is read next and needs an element.
    ASSERT_EQ(tones.size(), c.beeps ? 1u : 0u) << int{c.state} << c.quiet << c.socketEmpty;
    if (c.beeps) {
      EXPECT_EQ(tones[0].hz, 1000);
      EXPECT_EQ(tones[0].DurationMs(), 200);
    }
  }
}

TEST(ResultDisplay, ReadyRunsTheOneSecondLampTestThenShowsComplete) {
  TestProgram t;
  Program& p = t.p();
  p.link.LinkState = Ready;
  // Look at the panel half-way through the lamp test.
  std::string during;
  // ShowResult moves the virtual clock itself, so this runs inside the call, halfway through its
  // second, when all four lamps should be lit.
  t.host.clock.Schedule(500000, [&] {
    during = t.Text(49, 9, 3) + t.Text(49, 11, 3) + t.Text(49, 13, 3) + t.Text(49, 15, 3);
  });
  ShowResult(p);
  EXPECT_EQ(during, kLit + kLit + kLit + kLit);
  // The clock starts at zero, so the lamp test accounts for the full 1000000 us.
  EXPECT_EQ(t.host.clock.NowUs(), 1000000);
  EXPECT_EQ(p.link.LinkState, Complete);
  EXPECT_EQ(t.Text(49, 13, 3), kLit);
  EXPECT_EQ(t.Text(49, 9, 3), kDim);
  EXPECT_EQ(t.Text(54, 13, 8), "COMPLETE");
}

TEST(ResultDisplay, WorkingOnlyResetsThePanel) {
  TestProgram t;
  Program& p = t.p();
  p.link.LinkState = Fail;
  // Lights the FAIL lamp first; otherwise the reset would have nothing to undo.
  ShowResult(p);
  p.link.LinkState = Working;
  ShowResult(p);
  for (int row : {9, 11, 13, 15})
    EXPECT_EQ(t.Text(49, row, 3), kDim);
  // Read from column 53 to include the blank before the label, which must be back in light grey
  // instead of white.
  EXPECT_EQ(t.Text(53, 15, 5), " FAIL");
  EXPECT_EQ(t.AttrAt(54, 15), Attr(LightGrey, Black));
}

TEST(ResultDisplay, LampBlinksBetweenLitAndDim) {
  TestProgram t;
  Program& p = t.p();
  p.link.LinkState = Working;
  LightLamp(p);
  EXPECT_EQ(t.Text(49, 9, 3), kLit);
  EXPECT_EQ(t.AttrAt(49, 9), Attr(LightGreen, Black));
  // Dimming changes both the characters and the colour, from light green to green.
  DimLamp(p);
  EXPECT_EQ(t.Text(49, 9, 3), kDim);
  EXPECT_EQ(t.AttrAt(49, 9), Attr(Green, Black));
}

TEST(ResultDisplay, NoResponseNoticeStopsTheAutomaticSequence) {
  TestProgram t;
  Program& p = t.p();
  p.ops.AutoSequenceActive = true;
  // Stands in row 21 so that its removal by the notice can be seen.
  p.con.WriteAt(1, 21, "STEP LINE");
  p.link.LinkState = NoResponse;
  ShowResult(p);
  EXPECT_FALSE(p.ops.AutoSequenceActive);
  EXPECT_EQ(t.Text(1, 21, 9), "         ");
  EXPECT_EQ(t.Text(19, 3, 27), " No Response from TRIMLEX8 ");
  EXPECT_EQ(t.host.speaker.Tones().size(), 1u);
}

TEST(ResultDisplay, PcCommsErrorNotice) {
  TestProgram t;
  Program& p = t.p();
  p.link.LinkState = PcCommsError;
  ShowResult(p);
  EXPECT_EQ(t.Text(22, 11, 17), " PC Comms Error. ");
  EXPECT_EQ(t.AttrAt(22, 11), Attr(Blink + Black, LightGrey));
  // The notice is drawn in blinking black on light grey; the text colour must be back to white on
  // black, or later output would take on the notice's colours.
  EXPECT_EQ(p.con.TextAttr(), Attr(White, Black));
}

}  // namespace
}  // namespace trimlex
