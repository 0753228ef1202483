// The status exchanges as they appear on the wire, in virtual time, against the simulated
// programmer: every byte each way and the pauses between them (start to start).
#include <gtest/gtest.h>

#include "link/protocol.h"
#include "ops/chip_status.h"
#include "tests/support/sim_program.h"
#include "ui/windows.h"

namespace trimlex::test {
namespace {

// In a transcript ">" marks bytes sent, "<" bytes received, and "+" the pause before the next
// group. The constant stops after the last pause, so a test appends the reply it expects.
constexpr char kHandshake[] = R"(> " RELEASEFAIL " +150ms > "TERM READY" +3ms )";

TEST(Handshake, ProgrammerOnMakesItPresentAndReady) {
  SimProgram s;
  // Set beforehand, so the test shows that PROGRAMMER ON clears it.
  s.p().Link.GangMode = true;
  const int64_t start = s.NowUs();
  TermReadyHandshake(s.p().Ops());
  EXPECT_EQ(s.Wire(), std::string(kHandshake) + R"(< "PROGRAMMER ON\r\n")");
  // Sending n characters takes n - 1 byte times of 1042 us, counted to the start of the last one.
  // " RELEASEFAIL " has 13 characters and "TERM READY" 10, hence 12 and 9; each is followed by a
  // wait of 150 ms, 321882 us in all.
  EXPECT_EQ(s.NowUs() - start, 12 * 1042 + 150000 + 9 * 1042 + 150000);
  EXPECT_TRUE(s.p().Link.ProgrammerPresent);
  EXPECT_FALSE(s.p().Link.GangMode);
  EXPECT_EQ(s.p().Link.LinkState, Link::Ready);
  EXPECT_FALSE(s.p().Port.DataWaiting());
}

TEST(Handshake, GangModeSetsBothFlags) {
  SimProgram s({.GangMode = true});
  TermReadyHandshake(s.p().Ops());
  EXPECT_EQ(s.Wire(), std::string(kHandshake) + R"(< "GANG MODE\r\n")");
  EXPECT_TRUE(s.p().Link.ProgrammerPresent);
  EXPECT_TRUE(s.p().Link.GangMode);
  EXPECT_EQ(s.p().Link.LinkState, Link::Ready);
}

TEST(Handshake, SilenceLeavesTheStateAsItWas) {
  SimProgram s({.Silent = true});
  // A state the handshake would not produce itself, so that an unwanted change would show.
  s.p().Link.LinkState = Link::Fail;
  TermReadyHandshake(s.p().Ops());
  EXPECT_EQ(s.Wire(), R"(> " RELEASEFAIL " +150ms > "TERM READY")");
  EXPECT_FALSE(s.p().Link.ProgrammerPresent);
  EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
}

TEST(CollectStatus, NothingWaitingAsksLedStatus) {
  SimProgram s;
  CollectStatus(s.p().Ops());
  EXPECT_EQ(s.Wire(), R"(> "LEDSTATUS" +3ms < "Trimline Programmer\r\n")");
  EXPECT_EQ(s.p().Link.LinkState, Link::Ready);

  // After a completed operation the lamp line follows the banner.
  s.p().Programmer.Send(" NORVANE QM310/40 SECURITY ");
  // Lets the SECURITY command finish, so that the programmer has a completed operation to report.
  WaitForReply(s.p().Ops());
  s.Line.ClearTranscript();
  // The reply to SECURITY must be gone: left waiting, it would be taken as the status and
  // LEDSTATUS would not be sent.
  s.p().Port.Flush();
  const int64_t start = s.NowUs();
  CollectStatus(s.p().Ops());
  EXPECT_EQ(s.Wire(), R"(> "LEDSTATUS" +3ms < "Trimline Programmer\r\nCompleted\r\n")");
  EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
  // Nine letters take eight byte times, 8336 us, and the wait for the answer adds 1.5 s.
  EXPECT_EQ(s.NowUs() - start, 8 * 1042 + 1500000);
}

TEST(CollectStatus, WaitingReplyIsTakenWithoutAsking) {
  SimProgram s({.FailAtAddress = 0x0122});
  s.p().Programmer.Send(DeviceCommand(s.p().Ops(), " BLANK"));
  WaitForReply(s.p().Ops());
  // The BLANK reply is already in the port, so the transcript must end with it and show no
  // LEDSTATUS.
  CollectStatus(s.p().Ops());
  EXPECT_EQ(s.Wire(), R"(> " NORVANE QM310/40 BLANK" +253ms < "BLANK CHECK FAIL\r\n")");
  EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
}

TEST(CollectStatus, GangModeAsksASecondTimeEvenAfterAWaitingReply) {
  SimProgram s({.GangMode = true});
  // The simulator option changes just the programmer's side; the program learns of gang mode from
  // the GANG MODE reply to this handshake.
  TermReadyHandshake(s.p().Ops());
  s.Line.ClearTranscript();
  s.p().Programmer.Send(DeviceCommand(s.p().Ops(), " BLANK"));
  WaitForReply(s.p().Ops());
  // Takes the waiting reply and then sends LEDSTATUS as well, which outside gang mode happens only
  // if nothing is waiting.
  CollectStatus(s.p().Ops());
  EXPECT_EQ(s.Wire(), R"(> " NORVANE QM310/40 BLANK" +253ms < "BLANK CHECK COMPLETE\r\n" +125ms )"
                      R"(> "LEDSTATUS" +3ms )"
                      R"(< "Trimline Programmer\r\nCompleted\r\n")");
  EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
}

TEST(QueryFirmware, TheThirdLineIsTheRevision) {
  SimProgram s;
  QueryFirmware(s.p().Ops());
  EXPECT_EQ(s.p().Link.FirmwareRevision, "Rev 6.3");
  // Just the first three lines are compared; that the rest of the reply was read shows in the
  // empty port below.
  const std::string head =
      R"(> " FIRMWARE" +3ms < "TRIMLEX8\r\nTrimline Programmer Firmware\r\nRev 6.3\r\n)";
  EXPECT_EQ(s.Wire().substr(0, head.size()), head);
  EXPECT_FALSE(s.p().Port.DataWaiting());
}

// The tenth line's CR may be read the moment it lands, while its LF is still on the wire. A LF
// left to arrive after the check would greet the next command as the programmer's reply.
TEST(QueryFirmware, LeavesNothingOfTheReplyBehindWhateverItsTiming) {
  // Steps of 250 us are about a quarter of a byte time, so the 25 latencies put the program's
  // checks at different points within a byte, over a range of nearly six bytes.
  for (int64_t latencyUs = 0; latencyUs <= 6000; latencyUs += 250) {
    SimProgram s({.ReplyLatencyUs = latencyUs});
    QueryFirmware(s.p().Ops());
    EXPECT_EQ(s.p().Link.FirmwareRevision, "Rev 6.3") << latencyUs;
    // A byte still on the wire when QueryFirmware returns would land within these 20 ms and be
    // found by the next check.
    s.p().Con.DelayMs(20);
    EXPECT_FALSE(s.p().Port.DataWaiting()) << "reply latency " << latencyUs << " us";
  }
}

TEST(QueryFirmware, AnythingButARevisionIsUnknown) {
  struct Case {
    SimOptions Options;
    std::string Expected;
  };
  // A silent programmer and an empty revision line end in the same " unknown", so the caller gets
  // a text to show in either case.
  const Case cases[] = {
      {{.FirmwareRevision = "Rev 7.0"}, "Rev 7.0"},
      {{.FirmwareRevision = "Version 6"}, " unknown"},
      {{.FirmwareRevision = ""}, " unknown"},
      {{.FirmwareRevision = "Rev 6.3 build 1234"}, "Rev 6.3 bu"},  // held in 10 characters
      {{.Silent = true}, " unknown"},
  };
  for (const Case& c : cases) {
    SimProgram s(c.Options);
    QueryFirmware(s.p().Ops());
    EXPECT_EQ(s.p().Link.FirmwareRevision, c.Expected) << c.Options.FirmwareRevision;
  }
}

TEST(QueryFirmware, ShortReplyEndsEachMissingLineAfterFiftyMsOfSilence) {
  // A programmer that sends three lines and nothing more.
  SimProgram quiet({.Silent = true});
  // The simulator stays silent, so these three lines, pushed together by the virtual clock while
  // QueryFirmware waits, are the whole reply.
  quiet.clock().Schedule(10000, [&] {
    for (char c : std::string("A\r\nB\r\nRev 5.0\r\n"))
      quiet.Line.Ring().Push(static_cast<uint8_t>(c));
  });
  const int64_t start = quiet.NowUs();
  QueryFirmware(quiet.p().Ops());
  EXPECT_EQ(quiet.p().Link.FirmwareRevision, "Rev 5.0");
  // The fourth to tenth lines each end after 50 ms of silence (the first after the 50 ms wait),
  // and 10 ms of quiet end the reply.
  EXPECT_EQ(quiet.NowUs() - start, 8 * 1042 + 50000 + 7 * 50000 + 10000);
}

TEST(FailureReport, ShowsTheAddressBeforeTheOneTheProgrammerGives) {
  // The simulated failure is at 0122 and the programmer answers ADDRESS with 0123; the report
  // subtracts one to show $0122.
  SimProgram s({.FailAtAddress = 0x0122});
  s.p().Programmer.Send(DeviceCommand(s.p().Ops(), " BLANK"));
  WaitForReply(s.p().Ops());
  CollectStatus(s.p().Ops());
  // Drops the BLANK exchange, so that the transcript holds just what FailureReport sends.
  s.Line.ClearTranscript();
  FailureReport(s.p().Ops());
  EXPECT_EQ(s.Wire(), R"(> " ADDRESS" +3ms < "0123")");
  EXPECT_EQ(s.Tp.Text(67, 15, 5), "$0122");
  EXPECT_EQ(s.Tp.AttrAt(67, 15), 0x0E);
  EXPECT_FALSE(s.p().Link.TransferFailed);
}

TEST(FailureReport, NoAddressShowsZeroAndMarksTheTransferFailed) {
  SimProgram s({.Silent = true});
  FailureReport(s.p().Ops());
  EXPECT_EQ(s.Wire(), R"(> " ADDRESS")");
  // Without an answer the address is zero and is shown as it is; subtracting one would wrap to
  // $FFFF.
  EXPECT_EQ(s.Tp.Text(67, 15, 5), "$0000");
  EXPECT_TRUE(s.p().Link.TransferFailed);
}

TEST(FailureReport, SecuredOrFaultyChipAsksNothing) {
  SimProgram s;
  s.p().Link.ChipFaulty = true;
  FailureReport(s.p().Ops());
  EXPECT_EQ(s.Tp.Text(67, 15, 10), "CHIP FAULT");
  // ChipFaulty is still set here, so this also shows that SECURED takes precedence over the chip
  // fault.
  s.p().Link.DeviceSecured = true;
  FailureReport(s.p().Ops());
  EXPECT_EQ(s.Tp.Text(67, 15, 7), "SECURED");
  // Covers both reports, since the transcript was not cleared between them.
  EXPECT_EQ(s.Wire(), "");
}

TEST(QueryFailAddress, ReadsTheReplyAndFailsTheTransferWithoutAnAddress) {
  struct Case {
    std::string Reply;
    uint16_t Value;
    bool Failed;
  };
  const Case cases[] = {{"0123", 0x0123, false}, {"12G4", 0, true}};
  for (const Case& c : cases) {
    TestProgram tp;
    // The reply comes 120 ms into the virtual clock, so the query has to wait for it rather than
    // find it in the port.
    tp.Host.Clock.Schedule(120000, [&] {
      for (char ch : c.Reply)
        tp.Host.Ring.Push(static_cast<uint8_t>(ch));
    });
    // The value is returned as the programmer gave it; the subtraction of one belongs to
    // FailureReport. An unreadable reply gives 0, and TransferFailed tells it from a real address
    // of 0.
    EXPECT_EQ(QueryFailAddress(tp.p().Ops()), c.Value) << c.Reply;
    EXPECT_EQ(tp.p().Link.TransferFailed, c.Failed) << c.Reply;
  }
}

TEST(Goodbye, SendsTheWordAndWaits) {
  SimProgram s;
  const int64_t start = s.NowUs();
  s.p().Programmer.SayGoodbye(s.p().Link.ProgrammerPresent);
  EXPECT_EQ(s.Wire(), R"(> "GOODBYE")");
  // Seven letters take six byte times, followed by 100 ms: 106252 us.
  EXPECT_EQ(s.NowUs() - start, 6 * 1042 + 100000);
  EXPECT_TRUE(s.p().Link.ProgrammerPresent);
  EXPECT_TRUE(s.Sim.GoodbyeSeen());

  // On a dead line SayGoodbye clears the flag passed to it, which the first call left set.
  s.Line.SetDead(true);
  s.p().Programmer.SayGoodbye(s.p().Link.ProgrammerPresent);
  EXPECT_FALSE(s.p().Link.ProgrammerPresent);
}

TEST(LinkWords, HoldAndReleaseFail) {
  SimProgram s;
  s.p().Programmer.HoldFail();
  s.p().Programmer.ReleaseFail();
  // Both words carry a space at each end, hence the two spaces in the middle; they go out with no
  // pause between them and appear as one group.
  EXPECT_EQ(s.Wire(), R"(> " HOLDFAIL  RELEASEFAIL ")");
}

TEST(WatchForReset, ResetAnnouncementRepeatsTheHandshake) {
  SimProgram s;
  // Set beforehand, to show that a reset clears it.
  s.p().Link.KeepSocketMessage = true;
  s.Sim.AnnounceReset(s.NowUs());
  s.Line.Poke();
  // The seven bytes of "RESET\r\n" need about 7.3 ms, so after 50 ms the whole announcement is
  // waiting.
  s.p().Con.DelayMs(50);
  ASSERT_TRUE(s.p().Port.DataWaiting());
  EXPECT_TRUE(WatchForReset(s.p().Ops()));
  EXPECT_EQ(s.Wire(),
            std::string(R"(< "RESET\r\n" +42ms )") + kHandshake + R"(< "PROGRAMMER ON\r\n")");
  EXPECT_FALSE(s.p().Link.KeepSocketMessage);
  EXPECT_EQ(s.p().Link.LinkState, Link::Complete);  // after the lamp test

  s.p().Link.LinkState = Link::Fail;
  s.Line.ClearTranscript();
  // Anything other than a reset is discarded: the call returns false, empties the port, sends
  // nothing and leaves the state alone.
  s.Line.Ring().Push('x');
  EXPECT_FALSE(WatchForReset(s.p().Ops()));
  EXPECT_FALSE(s.p().Port.DataWaiting());
  EXPECT_EQ(s.Wire(), "");
  EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
}

TEST(WaitForReply, GivesUpAfterTenPollsPerWaitUnit) {
  SimProgram s({.Silent = true});
  const int64_t start = s.NowUs();
  WaitForReply(s.p().Ops());  // device 1: 6 units, 61 polls
  // Ten polls for each of the 6 units and one more make 61; at 50 ms each the wait ends after 3.05
  // s.
  EXPECT_EQ(s.NowUs() - start, 61 * 50000);
}

TEST(DeviceCommand, NamesTheFirmwareDeviceAndThePackage) {
  TestProgram tp;
  Program& p = tp.p();
  struct Case {
    int Device;
    std::string Suffix;
    std::string Verb;
    std::string Expected;
  };
  // The parts are joined as they stand. The verb brings its own spaces, and the space between
  // QM9X400 and /44 must be kept, while QM3630 and its suffix have none.
  const Case cases[] = {
      {7, "/40", " PROGRAM ", " NORVANE QM3630/40 PROGRAM "},
      {9, "/44", " ERASE", " NORVANE QM9X400 /44 ERASE"},
      {19, "/40", " READ DEV", " NORVANE QM310TS/40 READ DEV"},
      {8, "/40", " VERIFY ", " NORVANE QM4490/40 VERIFY "},
      {16, "/44", " BLANK", " NORVANE QM3360/44 BLANK"},
  };
  for (const Case& c : cases) {
    p.Shell.CurrentDevice = static_cast<int16_t>(c.Device);
    p.Shell.PackageSuffix = c.Suffix;
    EXPECT_EQ(DeviceCommand(p.Ops(), c.Verb), c.Expected);
  }
  // The last case left /44 here. DeviceCommandFor gets the device name from its caller but still
  // takes the package from PackageSuffix.
  p.Shell.PackageSuffix = "/40";
  EXPECT_EQ(DeviceCommandFor(p.Ops(), "QM3360", " ENCRYPT "), " NORVANE QM3360/40 ENCRYPT ");
}

}  // namespace
}  // namespace trimlex::test
