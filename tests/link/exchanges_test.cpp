// The status exchanges as they appear on the wire, in virtual time, against the simulated
// programmer: every byte each way and the pauses between them (start to start).
#include <gtest/gtest.h>

#include "link/protocol.h"
#include "link/status.h"
#include "tests/support/sim_program.h"
#include "ui/windows.h"

namespace trimlex::test {
namespace {

constexpr char kHandshake[] = R"(> " RELEASEFAIL " +150ms > "TERM READY" +3ms )";

TEST(Handshake, ProgrammerOnMakesItPresentAndReady) {
  SimProgram s;
  s.p().link.GangMode = true;
  const int64_t start = s.NowUs();
  TermReadyHandshake(s.p());
  EXPECT_EQ(s.Wire(), std::string(kHandshake) + R"(< "PROGRAMMER ON\r\n")");
  EXPECT_EQ(s.NowUs() - start, 12 * 1042 + 150000 + 9 * 1042 + 150000);
  EXPECT_TRUE(s.p().link.ProgrammerPresent);
  EXPECT_FALSE(s.p().link.GangMode);
  EXPECT_EQ(s.p().link.LinkState, Ready);
  EXPECT_FALSE(s.p().port.DataWaiting());
}

TEST(Handshake, GangModeSetsBothFlags) {
  SimProgram s({.GangMode = true});
  TermReadyHandshake(s.p());
  EXPECT_EQ(s.Wire(), std::string(kHandshake) + R"(< "GANG MODE\r\n")");
  EXPECT_TRUE(s.p().link.ProgrammerPresent);
  EXPECT_TRUE(s.p().link.GangMode);
  EXPECT_EQ(s.p().link.LinkState, Ready);
}

TEST(Handshake, SilenceLeavesTheStateAsItWas) {
  SimProgram s({.Silent = true});
  s.p().link.LinkState = Fail;
  TermReadyHandshake(s.p());
  EXPECT_EQ(s.Wire(), R"(> " RELEASEFAIL " +150ms > "TERM READY")");
  EXPECT_FALSE(s.p().link.ProgrammerPresent);
  EXPECT_EQ(s.p().link.LinkState, Fail);
}

TEST(CollectStatus, NothingWaitingAsksLedStatus) {
  SimProgram s;
  CollectStatus(s.p());
  EXPECT_EQ(s.Wire(), R"(> "LEDSTATUS" +3ms < "Trimline Programmer\r\n")");
  EXPECT_EQ(s.p().link.LinkState, Ready);

  // After a completed operation the lamp line follows the banner.
  SendCommand(s.p(), " NORVANE QM310/40 SECURITY ");
  WaitForReply(s.p());
  s.line.ClearTranscript();
  s.p().port.Flush();
  const int64_t start = s.NowUs();
  CollectStatus(s.p());
  EXPECT_EQ(s.Wire(), R"(> "LEDSTATUS" +3ms < "Trimline Programmer\r\nCompleted\r\n")");
  EXPECT_EQ(s.p().link.LinkState, Complete);
  EXPECT_EQ(s.NowUs() - start, 8 * 1042 + 1500000);
}

TEST(CollectStatus, WaitingReplyIsTakenWithoutAsking) {
  SimProgram s({.FailAtAddress = 0x0122});
  SendCommand(s.p(), DeviceCommand(s.p(), " BLANK"));
  WaitForReply(s.p());
  CollectStatus(s.p());
  EXPECT_EQ(s.Wire(), R"(> " NORVANE QM310/40 BLANK" +253ms < "BLANK CHECK FAIL\r\n")");
  EXPECT_EQ(s.p().link.LinkState, Fail);
}

TEST(CollectStatus, GangModeAsksASecondTimeEvenAfterAWaitingReply) {
  SimProgram s({.GangMode = true});
  TermReadyHandshake(s.p());
  s.line.ClearTranscript();
  SendCommand(s.p(), DeviceCommand(s.p(), " BLANK"));
  WaitForReply(s.p());
  CollectStatus(s.p());
  EXPECT_EQ(s.Wire(), R"(> " NORVANE QM310/40 BLANK" +253ms < "BLANK CHECK COMPLETE\r\n" +125ms )"
                      R"(> "LEDSTATUS" +3ms )"
                      R"(< "Trimline Programmer\r\nCompleted\r\n")");
  EXPECT_EQ(s.p().link.LinkState, Complete);
}

TEST(QueryFirmware, TheThirdLineIsTheRevision) {
  SimProgram s;
  QueryFirmware(s.p());
  EXPECT_EQ(s.p().link.FirmwareRevision, "Rev 6.3");
  const std::string head =
      R"(> " FIRMWARE" +3ms < "TRIMLEX8\r\nTrimline Programmer Firmware\r\nRev 6.3\r\n)";
  EXPECT_EQ(s.Wire().substr(0, head.size()), head);
  EXPECT_FALSE(s.p().port.DataWaiting());
}

// The tenth line's CR may be read the moment it lands, while its LF is still on the wire. A LF
// left to arrive after the check would greet the next command as the programmer's reply.
TEST(QueryFirmware, LeavesNothingOfTheReplyBehindWhateverItsTiming) {
  for (int64_t latencyUs = 0; latencyUs <= 6000; latencyUs += 250) {
    SimProgram s({.ReplyLatencyUs = latencyUs});
    QueryFirmware(s.p());
    EXPECT_EQ(s.p().link.FirmwareRevision, "Rev 6.3") << latencyUs;
    DelayMs(s.p(), 20);
    EXPECT_FALSE(s.p().port.DataWaiting()) << "reply latency " << latencyUs << " us";
  }
}

TEST(QueryFirmware, AnythingButARevisionIsUnknown) {
  struct Case {
    SimOptions options;
    std::string expected;
  };
  const Case cases[] = {
      {{.FirmwareRevision = "Rev 7.0"}, "Rev 7.0"},
      {{.FirmwareRevision = "Version 6"}, " unknown"},
      {{.FirmwareRevision = ""}, " unknown"},
      {{.FirmwareRevision = "Rev 6.3 build 1234"}, "Rev 6.3 bu"},  // held in 10 characters
      {{.Silent = true}, " unknown"},
  };
  for (const Case& c : cases) {
    SimProgram s(c.options);
    QueryFirmware(s.p());
    EXPECT_EQ(s.p().link.FirmwareRevision, c.expected) << c.options.FirmwareRevision;
  }
}

TEST(QueryFirmware, ShortReplyEndsEachMissingLineAfterFiftyMsOfSilence) {
  // A programmer that sends three lines and nothing more.
  SimProgram quiet({.Silent = true});
  quiet.clock().Schedule(10000, [&] {
    for (char c : std::string("A\r\nB\r\nRev 5.0\r\n"))
      quiet.line.Ring().Push(static_cast<uint8_t>(c));
  });
  const int64_t start = quiet.NowUs();
  QueryFirmware(quiet.p());
  EXPECT_EQ(quiet.p().link.FirmwareRevision, "Rev 5.0");
  // The fourth to tenth lines each end after 50 ms of silence (the first after the 50 ms wait),
  // and 10 ms of quiet end the reply.
  EXPECT_EQ(quiet.NowUs() - start, 8 * 1042 + 50000 + 7 * 50000 + 10000);
}

TEST(FailureReport, ShowsTheAddressBeforeTheOneTheProgrammerGives) {
  SimProgram s({.FailAtAddress = 0x0122});
  SendCommand(s.p(), DeviceCommand(s.p(), " BLANK"));
  WaitForReply(s.p());
  CollectStatus(s.p());
  s.line.ClearTranscript();
  FailureReport(s.p());
  EXPECT_EQ(s.Wire(), R"(> " ADDRESS" +3ms < "0123")");
  EXPECT_EQ(s.tp.Text(67, 15, 5), "$0122");
  EXPECT_EQ(s.tp.AttrAt(67, 15), 0x0E);
  EXPECT_FALSE(s.p().link.TransferFailed);
}

TEST(FailureReport, NoAddressShowsZeroAndMarksTheTransferFailed) {
  SimProgram s({.Silent = true});
  FailureReport(s.p());
  EXPECT_EQ(s.Wire(), R"(> " ADDRESS")");
  EXPECT_EQ(s.tp.Text(67, 15, 5), "$0000");
  EXPECT_TRUE(s.p().link.TransferFailed);
}

TEST(FailureReport, SecuredOrFaultyChipAsksNothing) {
  SimProgram s;
  s.p().link.ChipFaulty = true;
  FailureReport(s.p());
  EXPECT_EQ(s.tp.Text(67, 15, 10), "CHIP FAULT");
  s.p().link.DeviceSecured = true;
  FailureReport(s.p());
  EXPECT_EQ(s.tp.Text(67, 15, 7), "SECURED");
  EXPECT_EQ(s.Wire(), "");
}

TEST(QueryFailAddress, OnlyBareHexDigitsAreAnAddress) {
  struct Case {
    std::string reply;
    uint16_t value;
    bool failed;
  };
  const Case cases[] = {
      {"0123", 0x0123, false}, {"C000", 0xC000, false}, {"1", 1, false},    {"0123\r\n", 0, true},
      {"", 0, true},           {"12G4", 0, true},       {"10000", 0, true},
  };
  for (const Case& c : cases) {
    TestProgram tp;
    tp.host.clock.Schedule(120000, [&] {
      for (char ch : c.reply)
        tp.host.ring.Push(static_cast<uint8_t>(ch));
    });
    EXPECT_EQ(QueryFailAddress(tp.p()), c.value) << c.reply;
    EXPECT_EQ(tp.p().link.TransferFailed, c.failed) << c.reply;
  }
}

TEST(Goodbye, SendsTheWordAndWaits) {
  SimProgram s;
  const int64_t start = s.NowUs();
  SayGoodbye(s.p());
  EXPECT_EQ(s.Wire(), R"(> "GOODBYE")");
  EXPECT_EQ(s.NowUs() - start, 6 * 1042 + 100000);
  EXPECT_TRUE(s.p().link.ProgrammerPresent);
  EXPECT_TRUE(s.sim.GoodbyeSeen());

  s.line.SetDead(true);
  SayGoodbye(s.p());
  EXPECT_FALSE(s.p().link.ProgrammerPresent);
}

TEST(LinkWords, HoldAndReleaseFail) {
  SimProgram s;
  HoldFail(s.p());
  ReleaseFail(s.p());
  EXPECT_EQ(s.Wire(), R"(> " HOLDFAIL  RELEASEFAIL ")");
}

TEST(WatchForReset, ResetAnnouncementRepeatsTheHandshake) {
  SimProgram s;
  s.p().link.KeepSocketMessage = true;
  s.sim.AnnounceReset(s.NowUs());
  s.line.Poke();
  s.p().con.DelayMs(50);
  ASSERT_TRUE(s.p().port.DataWaiting());
  EXPECT_TRUE(WatchForReset(s.p()));
  EXPECT_EQ(s.Wire(),
            std::string(R"(< "RESET\r\n" +42ms )") + kHandshake + R"(< "PROGRAMMER ON\r\n")");
  EXPECT_FALSE(s.p().link.KeepSocketMessage);
  EXPECT_EQ(s.p().link.LinkState, Complete);  // after the lamp test

  s.p().link.LinkState = Fail;
  s.line.ClearTranscript();
  s.line.Ring().Push('x');
  EXPECT_FALSE(WatchForReset(s.p()));
  EXPECT_FALSE(s.p().port.DataWaiting());
  EXPECT_EQ(s.Wire(), "");
  EXPECT_EQ(s.p().link.LinkState, Fail);
}

TEST(WaitForReply, GivesUpAfterTenPollsPerWaitUnit) {
  SimProgram s({.Silent = true});
  const int64_t start = s.NowUs();
  WaitForReply(s.p());  // device 1: 6 units, 61 polls
  EXPECT_EQ(s.NowUs() - start, 61 * 50000);
}

TEST(DeviceCommand, NamesTheFirmwareDeviceAndThePackage) {
  TestProgram tp;
  Program& p = tp.p();
  struct Case {
    int device;
    std::string suffix;
    std::string verb;
    std::string expected;
  };
  const Case cases[] = {
      {7, "/40", " PROGRAM ", " NORVANE QM3630/40 PROGRAM "},
      {9, "/44", " ERASE", " NORVANE QM9X400 /44 ERASE"},
      {19, "/40", " READ DEV", " NORVANE QM310TS/40 READ DEV"},
      {8, "/40", " VERIFY ", " NORVANE QM4490/40 VERIFY "},
      {16, "/44", " BLANK", " NORVANE QM3360/44 BLANK"},
  };
  for (const Case& c : cases) {
    p.shell.CurrentDevice = static_cast<int16_t>(c.device);
    p.shell.PackageSuffix = c.suffix;
    EXPECT_EQ(DeviceCommand(p, c.verb), c.expected);
  }
  p.shell.PackageSuffix = "/40";
  EXPECT_EQ(DeviceCommandFor(p, "QM3360", " ENCRYPT "), " NORVANE QM3360/40 ENCRYPT ");
}

}  // namespace
}  // namespace trimlex::test
