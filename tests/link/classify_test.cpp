// How the programmer's words are classified: status lines, waiting status replies and the lines
// of a read stream.
#include <gtest/gtest.h>

#include "link/replies.h"
#include "ops/chip_status.h"
#include "tests/support/test_program.h"

namespace trimlex::test {
namespace {

// Puts text into the receive ring as if the programmer had sent it. No virtual time passes, so the
// whole text is already waiting when the code under test runs.
void Arrive(TestProgram& tp, std::string_view text) {
  for (char c : text)
    tp.Host.Ring.Push(static_cast<uint8_t>(c));
}

// The order in which the words are tried decides, not their place in the line: "FAILED Completed"
// gives Complete although FAILED stands first, and "COMMUNICATION PC COMMS" gives PcCommsError. A
// match may be part of a longer word, as FAIL in FAILED, but "FAI" is too short.
TEST(ClassifyStatusLine, FirstMatchingWordWinsCaseSensitively) {
  struct Case {
    std::string Line;
    // Empty when the line holds none of the words, which differs from a state of its own.
    std::optional<Link> Expected;
  };
  const Case cases[] = {
      {"Completed", Link::Complete},
      {"Completed\r", Link::Complete},
      {"FAILED Completed", Link::Complete},
      {"DEVICE FAILED", Link::Fail},
      {"PC COMMS ERROR", Link::PcCommsError},
      {"COMMUNICATION ERROR", Link::CommsError},
      {"COMMUNICATION PC COMMS", Link::PcCommsError},
      {"Trimline Programmer", Link::Ready},
      {"completed", {}},
      {"Failed", {}},
      {"FAI", {}},
      {"", {}},
      {"Trimline programmer", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyStatusLine(c.Line), c.Expected) << c.Line;
}

// Among several status lines the last recognised one wins: the banner followed by Completed gives
// Complete, the same two lines swapped give Ready. An unfinished or cut-off line leaves the
// earlier result standing.
TEST(ReadStatusLines, OnlyLineFeedEndedLinesCountAndCtrlZEndsTheReply) {
  struct Case {
    std::string Reply;
    Link Expected;
  };
  const Case cases[] = {
      {"Trimline Programmer\r\nCompleted\r\n", Link::Complete},
      {"Completed\r\nTrimline Programmer\r\n", Link::Ready},
      {"Trimline Programmer\r\nFAILED", Link::Ready},  // the last line has no LF
      {"Trimline Programmer\r\n\x1A"
       "FAILED\n",
       Link::Ready},  // Ctrl-Z ends the reply
      {"OK\r\n", Link::NoResponse},
  };
  for (const Case& c : cases) {
    TestProgram tp;
    Arrive(tp, c.Reply);
    // A reply without a known line gives an empty result; value_or turns it into NoResponse so
    // that the table can hold plain states.
    EXPECT_EQ(tp.p().Programmer.ReadStatusLines().value_or(Link::NoResponse), c.Expected)
        << c.Reply;
  }
}

// Unlike ClassifyStatusLine, this takes the reply as a whole and accepts lower case, as "blank
// check complete" shows. A foreign part, an empty socket or a faulty chip gives Fail even without
// the word FAIL, and an empty socket overrides COMPLETE in the same reply. RESET sets its flag but
// leaves the state at NoResponse.
TEST(ClassifyStatusReply, WordsGiveTheStateAndFlags) {
  struct Case {
    std::string Reply;
    Link State;
    bool Secured, Reset, Foreign, Empty, Faulty;
  };
  const Case cases[] = {
      {"blank check complete\r\n", Link::Complete, false, false, false, false, false},
      {"COMMS FAIL\r\n", Link::Fail, false, false, false, false, false},
      {"COMMS ERROR\r\n", Link::CommsError, false, false, false, false, false},
      {"FAIL: DEVICE SECURED\r\n", Link::Fail, true, false, false, false, false},
      {"RESET\r\n", Link::NoResponse, false, true, false, false, false},
      {"NOT A NORVANE/VESTRONIX PART\r\n", Link::Fail, false, false, true, false, false},
      {"SOCKET EMPTY\r\n", Link::Fail, false, false, false, true, false},
      {"FAULTY CHIP\r\n", Link::Fail, false, false, false, false, true},
      {"COMPLETE SOCKET EMPTY", Link::Fail, false, false, false, true, false},
      {"HELLO\r\n", Link::NoResponse, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    // Names the reply in any failure of the six checks that follow.
    SCOPED_TRACE(c.Reply);
    const Reply r = ClassifyStatusReply(c.Reply);
    EXPECT_EQ(r.State, c.State);
    EXPECT_EQ(r.Secured, c.Secured);
    EXPECT_EQ(r.Reset, c.Reset);
    EXPECT_EQ(r.Foreign, c.Foreign);
    EXPECT_EQ(r.SocketEmpty, c.Empty);
    EXPECT_EQ(r.ChipFaulty, c.Faulty);
  }
}

TEST(CollectStatus, WaitingReplySetsStateAndFlagsWithoutPopUpsInTheSequence) {
  TestProgram tp;
  // With the automatic sequence running, an empty socket must set its flag without a message or a
  // beep; the last two checks rest on this.
  tp.p().ops.AutoSequenceActive = true;
  // One reply carries the words for all five flags, which shows that finding one does not stop the
  // search for the others. It is already waiting, so CollectStatus has something to take.
  Arrive(tp, "Reset: secured vestronix part, socket empty or faulty\r\n");
  CollectStatus(tp.p().Ops());
  const LinkStatus& link = tp.p().Link;
  EXPECT_EQ(link.LinkState, Link::Fail);
  EXPECT_TRUE(link.DeviceSecured);
  EXPECT_TRUE(link.ResetSeen);
  EXPECT_TRUE(link.ForeignDevice);
  EXPECT_TRUE(link.SocketEmpty);
  EXPECT_TRUE(link.ChipFaulty);
  EXPECT_FALSE(link.KeepSocketMessage);
  EXPECT_TRUE(tp.Host.Speaker.Tones().empty());
}

TEST(CollectStatus, EmptySocketPopUpOnlyOutsideTheSequenceAndGangMode) {
  struct Case {
    bool AutoSequence;
    bool Gang;
    bool PopUp;
  };
  // Either condition alone is enough to hold the pop-up back.
  const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    TestProgram tp;
    tp.p().ops.AutoSequenceActive = c.AutoSequence;
    tp.p().Link.GangMode = c.Gang;
    Arrive(tp, "SOCKET EMPTY\r\n");
    CollectStatus(tp.p().Ops());
    EXPECT_EQ(tp.p().Link.LinkState, Link::Fail);
    // KeepSocketMessage goes with the pop-up: it is set when the message is shown and stays clear
    // otherwise, while the state is Fail in all three cases.
    EXPECT_EQ(tp.p().Link.KeepSocketMessage, c.PopUp) << c.AutoSequence << c.Gang;
    // "EMPTY SOCKET" is twelve characters long, so without a pop-up the same twelve cells must be
    // blank.
    EXPECT_EQ(tp.Text(67, 15, 12), c.PopUp ? "EMPTY SOCKET" : std::string(12, ' '));
  }
}

// Here case matters again: "Incomplete File" fails the transfer, "incomplete file" and "Fail" do
// not. A data record such as ":4000000000" passes with no flag set. SECURED, EMPTY and FAULTY fail
// the transfer and also set a flag of their own.
TEST(ClassifyTransferLine, ErrorWordsFailTheTransfer) {
  struct Case {
    std::string Line;
    bool Failed, Secured, Empty, Faulty;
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
    const TransferWords w = ClassifyTransferLine(c.Line);
    EXPECT_EQ(w.Failed, c.Failed) << c.Line;
    EXPECT_EQ(w.Secured, c.Secured) << c.Line;
    EXPECT_EQ(w.SocketEmpty, c.Empty) << c.Line;
    EXPECT_EQ(w.ChipFaulty, c.Faulty) << c.Line;
  }
}

// The same words as above, but stored in the program's LinkStatus; three in one line must set
// three flags besides TransferFailed.
TEST(TransferLineCheck, SetsTheFlagsOfTheWords) {
  TestProgram tp;
  TransferLineCheck(tp.p().Ops(), "SECURED, EMPTY or FAULTY");
  const LinkStatus& link = tp.p().Link;
  EXPECT_TRUE(link.TransferFailed);
  EXPECT_TRUE(link.DeviceSecured);
  EXPECT_TRUE(link.SocketEmpty);
  EXPECT_TRUE(link.ChipFaulty);
}

TEST(ClassifyAnnouncement, GangModeIsAProgrammerToo) {
  struct Case {
    std::string Text;
    // Gang implies Present: "GANG MODE" alone sets both, without the words PROGRAMMER ON. Lower
    // case and an empty text set neither.
    bool Present, Gang;
  };
  const Case cases[] = {
      {"PROGRAMMER ON\r\n", true, false},
      {"GANG MODE\r\n", true, true},
      {"programmer on", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    const Announcement a = ClassifyAnnouncement(c.Text);
    EXPECT_EQ(a.Present, c.Present) << c.Text;
    EXPECT_EQ(a.Gang, c.Gang) << c.Text;
  }
}

// The line is cut to ten characters before "Rev" is looked for. "Rev 6.3 build 1234" becomes "Rev
// 6.3 bu"; "Firmware Rev 7" becomes "Firmware R", which no longer holds the word. The fallback "
// unknown" starts with a space.
TEST(FirmwareRevisionOf, TheFirstTenCharactersNamingARevision) {
  struct Case {
    std::string Line;
    std::string Revision;
  };
  const Case cases[] = {
      {"Rev 6.3", "Rev 6.3"},
      {"Version 6", " unknown"},
      {"", " unknown"},
      {"Rev 6.3 build 1234", "Rev 6.3 bu"},
      {"Firmware Rev 7", " unknown"},  // "Rev" after the tenth character
  };
  for (const Case& c : cases)
    EXPECT_EQ(FirmwareRevisionOf(c.Line), c.Revision) << c.Line;
}

TEST(FailAddressOf, OnlyBareHexDigitsAreAnAddress) {
  struct Case {
    std::string Reply;
    // Empty when the reply is not an address. One to four digits will do, but a trailing CR LF, a
    // letter such as G or a value beyond 16 bits, as 10000 hex, makes the whole reply invalid
    // rather than giving a partial number.
    std::optional<uint16_t> Value;
  };
  const Case cases[] = {
      {"0123", 0x0123}, {"C000", 0xC000}, {"1", 1},      {"0123\r\n", {}},
      {"", {}},         {"12G4", {}},     {"10000", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FailAddressOf(c.Reply), c.Value) << c.Reply;
}

TEST(DrainReply, TakesAtMost255BytesAndDiscardsTheRest) {
  TestProgram tp;
  // With nothing waiting, Drain returns an empty string.
  EXPECT_EQ(tp.p().Programmer.Drain(), "");
  Arrive(tp, std::string(300, 'x'));
  // Of the 300 bytes 255 are returned and the other 45 are thrown away, so one call leaves the
  // port empty and no leftover can be taken for the next reply.
  EXPECT_EQ(tp.p().Programmer.Drain().size(), 255u);
  EXPECT_FALSE(tp.p().Port.DataWaiting());
}

}  // namespace
}  // namespace trimlex::test
