// How the programmer's words are classified: status lines, waiting status replies and the lines
// of a read stream.
#include <gtest/gtest.h>

#include "link/status.h"
#include "tests/support/test_program.h"

namespace trimlex::test {
namespace {

void Arrive(TestProgram& tp, std::string_view text) {
  for (char c : text)
    tp.host.ring.Push(static_cast<uint8_t>(c));
}

TEST(ClassifyStatusLine, FirstMatchingWordWinsCaseSensitively) {
  struct Case {
    std::string line;
    uint8_t expected;
  };
  const Case cases[] = {
      {"Completed", Complete},
      {"Completed\r", Complete},
      {"FAILED Completed", Complete},
      {"DEVICE FAILED", Fail},
      {"PC COMMS ERROR", PcCommsError},
      {"COMMUNICATION ERROR", CommsError},
      {"COMMUNICATION PC COMMS", PcCommsError},
      {"Trimline Programmer", Ready},
      {"completed", Working},
      {"Failed", Working},
      {"FAI", Working},
      {"", Working},
      {"Trimline programmer", Working},
  };
  for (const Case& c : cases) {
    TestProgram tp;
    tp.p().link.LinkState = Working;
    ClassifyStatusLine(tp.p(), c.line);
    EXPECT_EQ(tp.p().link.LinkState, c.expected) << c.line;
  }
}

TEST(ReadStatusLines, OnlyLineFeedEndedLinesCountAndCtrlZEndsTheReply) {
  struct Case {
    std::string reply;
    uint8_t expected;
  };
  const Case cases[] = {
      {"Trimline Programmer\r\nCompleted\r\n", Complete},
      {"Completed\r\nTrimline Programmer\r\n", Ready},
      {"Trimline Programmer\r\nFAILED", Ready},  // the last line has no LF
      {"Trimline Programmer\r\n\x1A"
       "FAILED\n",
       Ready},  // Ctrl-Z ends the reply
      {"OK\r\n", NoResponse},
  };
  for (const Case& c : cases) {
    TestProgram tp;
    Arrive(tp, c.reply);
    ReadStatusLines(tp.p());
    EXPECT_EQ(tp.p().link.LinkState, c.expected) << c.reply;
  }
}

TEST(CollectStatus, WaitingReplyWordsSetStateAndFlags) {
  struct Case {
    std::string reply;
    uint8_t state;
    bool secured, reset, foreign, empty, faulty;
  };
  const Case cases[] = {
      {"blank check complete\r\n", Complete, false, false, false, false, false},
      {"COMMS FAIL\r\n", Fail, false, false, false, false, false},
      {"COMMS ERROR\r\n", CommsError, false, false, false, false, false},
      {"FAIL: DEVICE SECURED\r\n", Fail, true, false, false, false, false},
      {"RESET\r\n", NoResponse, false, true, false, false, false},
      {"NOT A NORVANE/VESTRONIX PART\r\n", Fail, false, false, true, false, false},
      {"SOCKET EMPTY\r\n", Fail, false, false, false, true, false},
      {"FAULTY CHIP\r\n", Fail, false, false, false, false, true},
      {"COMPLETE SOCKET EMPTY", Fail, false, false, false, true, false},
      {"HELLO\r\n", NoResponse, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    TestProgram tp;
    tp.p().ops.AutoSequenceActive = true;  // no pop-ups
    Arrive(tp, c.reply);
    CollectStatus(tp.p());
    const LinkStatus& link = tp.p().link;
    EXPECT_EQ(link.LinkState, c.state);
    EXPECT_EQ(link.DeviceSecured, c.secured);
    EXPECT_EQ(link.ResetSeen, c.reset);
    EXPECT_EQ(link.ForeignDevice, c.foreign);
    EXPECT_EQ(link.SocketEmpty, c.empty);
    EXPECT_EQ(link.ChipFaulty, c.faulty);
    EXPECT_FALSE(link.KeepSocketMessage);
    EXPECT_TRUE(tp.host.speaker.Tones().empty());
  }
}

TEST(CollectStatus, EmptySocketPopUpOnlyOutsideTheSequenceAndGangMode) {
  struct Case {
    bool autoSequence;
    bool gang;
    bool popUp;
  };
  const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    TestProgram tp;
    tp.p().ops.AutoSequenceActive = c.autoSequence;
    tp.p().link.GangMode = c.gang;
    Arrive(tp, "SOCKET EMPTY\r\n");
    CollectStatus(tp.p());
    EXPECT_EQ(tp.p().link.LinkState, Fail);
    EXPECT_EQ(tp.p().link.KeepSocketMessage, c.popUp) << c.autoSequence << c.gang;
    EXPECT_EQ(tp.Text(67, 15, 12), c.popUp ? "EMPTY SOCKET" : std::string(12, ' '));
  }
}

TEST(TransferLineCheck, ErrorWordsFailTheTransfer) {
  struct Case {
    std::string line;
    bool failed, secured, empty, faulty;
  };
  const Case cases[] = {
      {":4000000000", false, false, false, false},
      {"RESET", true, false, false, false},
      {"READ FAIL", true, false, false, false},
      {"COMMS", true, false, false, false},
      {"Incomplete File", true, false, false, false},
      {"DEVICE SECURED", true, true, false, false},
      {"SOCKET EMPTY", true, false, true, false},
      {"FAULTY CHIP", true, false, false, true},
      {"Fail", false, false, false, false},
      {"incomplete file", false, false, false, false},
  };
  for (const Case& c : cases) {
    TestProgram tp;
    TransferLineCheck(tp.p(), c.line);
    const LinkStatus& link = tp.p().link;
    EXPECT_EQ(link.TransferFailed, c.failed) << c.line;
    EXPECT_EQ(link.DeviceSecured, c.secured) << c.line;
    EXPECT_EQ(link.SocketEmpty, c.empty) << c.line;
    EXPECT_EQ(link.ChipFaulty, c.faulty) << c.line;
  }
}

TEST(DrainReply, TakesAtMost255BytesAndDiscardsTheRest) {
  TestProgram tp;
  EXPECT_EQ(DrainReply(tp.p()), "");
  Arrive(tp, std::string(300, 'x'));
  EXPECT_EQ(DrainReply(tp.p()).size(), 255u);
  EXPECT_FALSE(tp.p().port.DataWaiting());
}

}  // namespace
}  // namespace trimlex::test
