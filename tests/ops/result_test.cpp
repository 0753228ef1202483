
/*
 * Each test sets the link state by hand on a fresh TestProgram, calls ShowResult or
 * ShowOperationResult, and reads the outcome back from the simulated screen and speaker. The
 * panel's four lamps stand at column 49 on rows 9, 11, 13 and 15, with their labels to the right.
 * Some states are changed by the call itself, so several tests also check the link state
 * afterwards. Time is simulated: the one-second lamp test is observed through a callback scheduled
 * on the test clock before the call.
 */
#include <gtest/gtest.h>

#include "ops/result.h"
#include "tests/support/test_program.h"
#include "ui/colours.h"
#include "ui/screen_layout.h"

namespace trimlex {
namespace {

using test::TestProgram;

// A lamp is three cells wide, so Text(49, row, 3) equals one of these two strings. The colour is a
// separate matter and is checked through AttrAt.
const std::string kLit = "███";
const std::string kDim = "░░░";

TEST(ResultDisplay, EachStateLightsItsLampAndLabel) {
  struct Case {
    Link State;
    int Row;
    const char* Label;  // at column 54, white, when lit
    uint8_t LampAttr;
  };
  const Case cases[] = {
      {Link::CommsError, 11, "COMMS ERROR", Attr(Colour::LightRed, Colour::Black)},
      {Link::Complete, 13, "COMPLETE", Attr(Colour::LightGreen, Colour::Black)},
      {Link::Fail, 15, "FAIL", Attr(Colour::LightRed, Colour::Black)}};
  for (const Case& c : cases) {
    // A new program for every case, so a lamp lit by the previous state cannot satisfy or spoil
    // this one.
    TestProgram t;
    Program& p = t.p();
    p.Link.LinkState = c.State;
    ShowResult(p.Ops());
    EXPECT_EQ(t.Text(49, c.Row, 3), kLit) << static_cast<int>(c.State);
    EXPECT_EQ(t.AttrAt(49, c.Row), c.LampAttr);
    EXPECT_EQ(t.Text(54, c.Row, static_cast<int>(std::string(c.Label).size())), c.Label);
    EXPECT_EQ(t.AttrAt(54, c.Row), Attr(Colour::White, Colour::Black));
    // Exactly one lamp may be lit: the other three rows must show the dim pattern. Row 9 is no
    // result of any case here, so it must stay dim throughout.
    for (int other : {9, 11, 13, 15}) {
      if (other != c.Row) {
        EXPECT_EQ(t.Text(49, other, 3), kDim);
      }
    }
    EXPECT_EQ(t.screen().CursorX(), 1);
    EXPECT_EQ(t.screen().CursorY(), 24);
  }
}

// After chip work a status that only announced the programmer is no result: COMMS ERROR, not the
// lamp test and COMPLETE that greet a programmer at the handshake.
TEST(ResultDisplay, ChipWorkWhoseStatusNamedNoResultIsACommsError) {
  for (const bool chipWork : {false, true}) {
    SCOPED_TRACE(chipWork);
    TestProgram t;
    Program& p = t.p();
    p.Link.LinkState = Link::Ready;
    if (chipWork) {
      ShowOperationResult(p.Ops());
    } else {
      ShowResult(p.Ops());
    }
    EXPECT_EQ(p.Link.LinkState, chipWork ? Link::CommsError : Link::Complete);
    EXPECT_EQ(t.Text(49, 11, 3), chipWork ? kLit : kDim);  // COMMS ERROR
    EXPECT_EQ(t.Text(49, 13, 3), chipWork ? kDim : kLit);  // COMPLETE
  }
}

// FAIL beeps unless the caller asks for quiet or the socket is empty or the chip faulty. Gang mode
// cancels the empty-socket exception, so SocketEmpty with Gang beeps again. Quiet also silences
// COMMS ERROR, but not PcCommsError, which beeps even with Quiet set.
TEST(ResultDisplay, WhenTheFailAndCommsLampsBeep) {
  struct Case {
    Link State;
    bool Quiet, SocketEmpty, ChipFaulty, Gang;
    bool Beeps;
  };
  const Case cases[] = {
      {Link::Fail, false, false, false, false, true},
      {Link::Fail, true, false, false, false, false},
      {Link::Fail, false, true, false, false, false},
      {Link::Fail, false, false, true, false, false},
      {Link::Fail, false, true, false, true, true},
      {Link::CommsError, false, false, false, false, true},
      {Link::CommsError, true, false, false, false, false},
      {Link::Complete, false, false, false, false, false},
      {Link::PcCommsError, true, false, false, false, true},
      {Link::Working, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    TestProgram t;
    Program& p = t.p();
    p.Link.LinkState = c.State;
    p.Link.SocketEmpty = c.SocketEmpty;
    p.Link.ChipFaulty = c.ChipFaulty;
    p.Link.GangMode = c.Gang;
    ShowResult(p.Ops(), c.Quiet);
    const auto& tones = t.Host.Speaker.Tones();
    // Must be an ASSERT: with no tone recorded, tones[0] below would read past the end.
    ASSERT_EQ(tones.size(), c.Beeps ? 1u : 0u)
        << static_cast<int>(c.State) << c.Quiet << c.SocketEmpty;
    if (c.Beeps) {
      EXPECT_EQ(tones[0].Hz, 1000);
      EXPECT_EQ(tones[0].DurationMs(), 200);
    }
  }
}

TEST(ResultDisplay, ReadyRunsTheOneSecondLampTestThenShowsComplete) {
  TestProgram t;
  Program& p = t.p();
  p.Link.LinkState = Link::Ready;
  // Look at the panel half-way through the lamp test.
  std::string during;
  // The callback runs while ShowResult is still waiting, so it has to be scheduled before the
  // call. By the time ShowResult returns, the panel already shows COMPLETE and the lit lamps are
  // gone.
  t.Host.Clock.Schedule(500000, [&] {
    during = t.Text(49, 9, 3) + t.Text(49, 11, 3) + t.Text(49, 13, 3) + t.Text(49, 15, 3);
  });
  ShowResult(p.Ops());
  EXPECT_EQ(during, kLit + kLit + kLit + kLit);
  EXPECT_EQ(t.Host.Clock.NowUs(), 1000000);
  EXPECT_EQ(p.Link.LinkState, Link::Complete);
  EXPECT_EQ(t.Text(49, 13, 3), kLit);
  EXPECT_EQ(t.Text(49, 9, 3), kDim);
  EXPECT_EQ(t.Text(54, 13, 8), "COMPLETE");
}

TEST(ResultDisplay, WorkingOnlyResetsThePanel) {
  TestProgram t;
  Program& p = t.p();
  // A failure is shown first so that there is a lit lamp to clear; on an untouched panel the test
  // would pass even if Working did nothing.
  p.Link.LinkState = Link::Fail;
  ShowResult(p.Ops());
  p.Link.LinkState = Link::Working;
  ShowResult(p.Ops());
  for (int row : {9, 11, 13, 15})
    EXPECT_EQ(t.Text(49, row, 3), kDim);
  // Read from column 53 to include the blank before the label. Once reset, the label stays
  // readable but turns from white to light grey.
  EXPECT_EQ(t.Text(53, 15, 5), " FAIL");
  EXPECT_EQ(t.AttrAt(54, 15), Attr(Colour::LightGrey, Colour::Black));
}

TEST(ResultDisplay, LampBlinksBetweenLitAndDim) {
  TestProgram t;
  Program& p = t.p();
  p.Link.LinkState = Link::Working;
  // Lamp acts on the row 9 lamp and changes both pattern and colour, so each call is checked for
  // the two together.
  p.Front.Lamp(true);
  EXPECT_EQ(t.Text(49, 9, 3), kLit);
  EXPECT_EQ(t.AttrAt(49, 9), Attr(Colour::LightGreen, Colour::Black));
  p.Front.Lamp(false);
  EXPECT_EQ(t.Text(49, 9, 3), kDim);
  EXPECT_EQ(t.AttrAt(49, 9), Attr(Colour::Green, Colour::Black));
}

TEST(ResultDisplay, NoResponseNoticeStopsTheAutomaticSequence) {
  TestProgram t;
  Program& p = t.p();
  // The flag and the text on row 21 are planted so that their disappearance proves the notice
  // cleared them.
  p.ops.AutoSequenceActive = true;
  p.Con.WriteAt(1, 21, "STEP LINE");
  p.Link.LinkState = Link::NoResponse;
  ShowResult(p.Ops());
  EXPECT_FALSE(p.ops.AutoSequenceActive);
  EXPECT_EQ(t.Text(1, 21, 9), "         ");
  EXPECT_EQ(t.Text(19, 3, 27), " No Response from TRIMLEX8 ");
  EXPECT_EQ(t.Host.Speaker.Tones().size(), 1u);
}

TEST(ResultDisplay, PcCommsErrorNotice) {
  TestProgram t;
  Program& p = t.p();
  p.Link.LinkState = Link::PcCommsError;
  ShowResult(p.Ops());
  EXPECT_EQ(t.Text(22, 11, 17), " PC Comms Error. ");
  EXPECT_EQ(t.AttrAt(22, 11), Attr(Blinking{Colour::Black}, Colour::LightGrey));
  // The blinking attribute must not remain current, or whatever is written next would blink too.
  EXPECT_EQ(p.Con.TextAttr(), Attr(Colour::White, Colour::Black));
}

}  // namespace
}  // namespace trimlex
