// The automatic sequence: the questions, a pass with its steps, labels and tune, gang-mode
// failure holding, and leaving.
#include <gtest/gtest.h>

#include "host/keys.h"
#include "host/testing/virtual_clock.h"
#include "ops/auto_sequence.h"
#include "tests/ops/ops_fixture.h"
#include "ui/colours.h"

namespace trimlex::test {
namespace {

std::vector<int> TuneOf(const OpsSim& s) {
  std::vector<int> hz;
  for (const RecordingSpeaker::Tone& t : s.Tp.Host.Speaker.Tones())
    if (t.Hz != 1000 && t.DurationMs() == 50) hz.push_back(t.Hz);
  return hz;
}

TEST(AutoSequence, QuitAtTheFirstQuestionRunsNoPass) {
  OpsSim s;
  s.Load(0, {1});
  s.Tp.keys().Type("q");
  AutoSequence(s.p().Ops());
  EXPECT_EQ(s.Sent(), "");
  EXPECT_FALSE(s.p().ops.AutoSequenceActive);
}

TEST(AutoSequence, EmptyBufferRunsNothing) {
  OpsSim s;
  s.p().Shell.Config.ErrorDisplayTime = 1;
  AutoSequence(s.p().Ops());
  EXPECT_EQ(s.Sent(), "");
  EXPECT_FALSE(s.p().ops.AutoSequenceActive);
}

TEST(AutoSequence, GoodPassEndsWithTheTuneAndAQuitShowsTheResultQuietly) {
  OpsSim s;
  s.Load(0, Bytes(40));
  s.Tp.keys().Type("nyq");  // no security; start; quit at the next start question
  AutoSequence(s.p().Ops());
  const std::string sent = s.Sent();
  const size_t blank = sent.find(" BLANK");
  const size_t program = sent.find(" PROGRAM ");
  const size_t verify = sent.find(" VERIFY ");
  EXPECT_LT(blank, program);
  EXPECT_LT(program, verify);
  EXPECT_EQ(s.Count(" SECURITY "), 0);
  EXPECT_EQ(s.Count(" HOLDFAIL "), 0);
  EXPECT_EQ(s.Count(" RELEASEFAIL "), 2);  // after the pass and after the quit
  EXPECT_EQ(TuneOf(s), (std::vector<int>{500, 900, 1300}));
  for (const RecordingSpeaker::Tone& t : s.Tp.Host.Speaker.Tones())
    EXPECT_NE(t.Hz, 1000);  // the quit's result is silent
  EXPECT_EQ(s.Tp.Row(22).substr(0, 42), "             Blank     Program      Verify");
  EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
  EXPECT_EQ(s.Sim.Chip().Rom[39], 39);
  EXPECT_FALSE(s.p().ops.AutoSequenceActive);
}

TEST(AutoSequence, ErasableDeviceWithSecurityErasesAndWritesTheSecurityByte) {
  OpsSim s({}, 10);
  s.Load(0, {1, 2, 3});
  s.LoadChip(0x100, {0x00});  // erased by the first step
  s.Tp.keys().Type("yyq");    // security key; start; quit
  AutoSequence(s.p().Ops());
  EXPECT_NE(s.Sent().find(" ERASE"), std::string::npos);
  EXPECT_NE(s.Sent().find(" :01BFFF0050F1 :00000001FF "), std::string::npos);
  EXPECT_TRUE(s.Sim.Chip().Secured);
  EXPECT_EQ(s.Tp.Row(22).substr(0, 65),
            "             Erase     Program      Verify      Security         ");
  EXPECT_EQ(TuneOf(s), (std::vector<int>{500, 900, 1300}));
}

TEST(AutoSequence, GangVerifyFailureHoldsAndTheOtherStepsStillRun) {
  OpsSim s({.GangMode = true});
  s.p().Link.GangMode = true;
  s.Load(0, Bytes(16));
  // Socket 1 loses a byte between programming and verifying.
  std::string recent;
  TapPeer tap(s.Sim, [&](uint8_t b) {
    recent = (recent + static_cast<char>(b)).substr(recent.size() >= 8 ? 1 : 0);
    if (recent == " VERIFY ") s.Sim.Chip(0).Rom[3] = 0x00;
  });
  s.Line.AttachPeer(1, &tap);
  s.Tp.keys().Type("yy");
  EXPECT_THROW(AutoSequence(s.p().Ops()), ScriptExhausted);  // waits at the next start question

  const std::string sent = s.Sent();
  const size_t verify = sent.find(" VERIFY ");
  const size_t hold = sent.find(" HOLDFAIL ");
  const size_t security = sent.find(" SECURITY ");
  const size_t release = sent.rfind(" RELEASEFAIL ");
  ASSERT_NE(hold, std::string::npos);
  EXPECT_LT(verify, hold);
  EXPECT_LT(hold, security);
  EXPECT_LT(security, release);
  EXPECT_EQ(s.Count(" HOLDFAIL "), 1);
  EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
  EXPECT_EQ(s.Tp.Text(54, 15, 4), "FAIL");
  EXPECT_TRUE(s.Sim.Chip(1).Secured);
  EXPECT_TRUE(TuneOf(s).empty());
  // The red label stays while the next start question is shown.
  EXPECT_EQ(s.Tp.Text(30, 21, 24), "Start Program Sequence ?");
  EXPECT_EQ(s.Tp.Text(36, 22, 8), " Verify ");
  EXPECT_EQ(s.Tp.AttrAt(37, 22), Attr(Colour::White, Colour::Red));
  EXPECT_EQ(s.Tp.AttrAt(24, 22), Attr(Colour::LightGrey, Colour::Black));
}

TEST(AutoSequence, FailureOutsideGangModeEndsThePass) {
  OpsSim s;
  s.LoadChip(0x0002, {0x00});  // not blank
  s.Load(0, Bytes(16));
  s.Tp.keys().Type("ny");
  EXPECT_THROW(AutoSequence(s.p().Ops()), ScriptExhausted);  // waits at the next start question
  EXPECT_EQ(s.Count(" PROGRAM "), 0);
  EXPECT_EQ(s.Count(" HOLDFAIL "), 1);
  EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
  EXPECT_EQ(s.Tp.Text(13, 22, 7), " Blank ");
  EXPECT_EQ(s.Tp.AttrAt(14, 22), Attr(Colour::White, Colour::Red));
}

// An aborted programming step fails the pass, in gang mode too: nothing more is done to the
// chip, no tune plays, and the programmer, which closed the run at the end record, is told
// nothing more than after any pass.
TEST(AutoSequence, AbortedProgrammingFailsThePassAndNothingFollows) {
  for (const bool gang : {false, true}) {
    SCOPED_TRACE(gang);
    OpsSim s({.GangMode = gang});
    s.p().Link.GangMode = gang;
    s.Load(0, Bytes(0x100));
    TapPeer tap(s.Sim, [&, colons = 0](uint8_t b) mutable {
      if (b == ':' && ++colons == 1) s.Tp.keys().PressAt(s.NowUs(), key::kEsc);
    });
    s.Line.AttachPeer(1, &tap);
    s.Tp.keys().Type("yyy");  // security bit; start; abort the programming
    EXPECT_THROW(AutoSequence(s.p().Ops()), ScriptExhausted);  // waits at the next start question
    EXPECT_EQ(s.Count(":00000001FF"), 1);
    EXPECT_EQ(s.Count(" VERIFY "), 0);
    EXPECT_EQ(s.Count(" SECURITY "), 0);
    EXPECT_EQ(s.Count(" HOLDFAIL "), 0);
    EXPECT_EQ(s.Count(" ADDRESS"), 0);
    EXPECT_EQ(s.Count(" RELEASEFAIL "), 1);
    EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
    EXPECT_EQ(s.Tp.Text(54, 15, 4), "FAIL");
    EXPECT_TRUE(TuneOf(s).empty());
    EXPECT_EQ(s.Tp.Text(23, 22, 9), " Program ");
    EXPECT_EQ(s.Tp.AttrAt(24, 22), Attr(Colour::White, Colour::Red));
  }
}

}  // namespace
}  // namespace trimlex::test
