// Programming and verifying against the simulated programmer: the records on the wire, their
// pacing, the progress shown, the keys during the stream and the failure reports.
#include <gtest/gtest.h>

#include "buffers/hex_records.h"
#include "host/keys.h"
#include "link/status.h"
#include "ops/operations.h"
#include "tests/ops/ops_fixture.h"
#include "ui/windows.h"

namespace trimlex::test {
namespace {

struct Layout {
  const char* name;
  std::vector<std::pair<int, std::vector<uint8_t>>> runs;
  std::vector<std::string> records;
  std::vector<std::string> percents;  // shown as each record goes out
};

TEST(ProgramDevice, SendsTheDefinedRunsAndShowsTheirProgress) {
  const std::vector<Layout> cases = {
      {"one byte at 0", {{0, {0x12}}}, {":0100000012ED", ":00000001FF"}, {"  0", "100"}},
      {"a gap",
       {{0, {1, 2, 3, 4}}, {0x10, {0x55}}},
       {":0400000001020304F2", ":01001000559A", ":00000001FF"},
       {" 25", "106", "100"}},
      {"a run of 40",
       {{0, Bytes(40)}},
       {":20000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FF0",
        ":080020002021222324252627BC", ":00000001FF"},
       {" 82", "103", "100"}},
  };
  for (const Layout& c : cases) {
    SCOPED_TRACE(c.name);
    OpsSim s;
    for (const auto& [address, bytes] : c.runs)
      s.Load(address, bytes);
    std::vector<std::string> shown;
    TapPeer tap(s.sim, [&](uint8_t b) {
      if (b == ':') shown.push_back(s.Text(57, 25, 3));
    });
    s.line.AttachPeer(1, &tap);
    ProgramDevice(s.p());
    EXPECT_EQ(s.Records(), c.records);
    EXPECT_EQ(shown, c.percents);
    EXPECT_EQ(s.p().link.LinkState, Complete);
    EXPECT_EQ(s.Text(54, 13, 8), "COMPLETE");
    for (const auto& [address, bytes] : c.runs)
      for (size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(s.sim.Chip().Rom[address + i], bytes[i]);
  }
}

TEST(ProgramDevice, PacesEachCharacterAndEachRecord) {
  OpsSim s;
  s.Load(0, {1, 2});
  s.Load(0x10, {3});
  ProgramDevice(s.p());
  // 1 ms per character (a character takes 1.04 ms on the line), 30 ms after a record and 50 ms
  // before the next; 100 ms after the command, 200 ms before the first record, 200 ms after the
  // end record, then the status query.
  EXPECT_EQ(s.Wire(), R"(> " NORVANE QM310/40 PROGRAM " +350ms > ":020000000102FB" +81ms )"
                      R"(> ":0100100003EC" +81ms > ":00000001FF" +231ms > "LEDSTATUS" +3ms )"
                      R"(< "Trimline Programmer\r\nCompleted\r\n")");
  const std::vector<WireByte>& wire = s.line.Transcript();
  const size_t first = s.Sent().find(':');
  for (size_t i = first + 1; i < first + 15; ++i) {
    const int64_t gap = wire[i].StartUs - wire[i - 1].StartUs;
    EXPECT_GE(gap, 1000);
    EXPECT_LE(gap, 1100);
  }
}

TEST(ProgramDevice, EscapeAsksAndOnlyYesEndsTheStream) {
  for (const char answer : {'N', 'Y'}) {
    SCOPED_TRACE(answer);
    OpsSim s;
    s.Load(0, Bytes(128));
    s.tp.keys().PressAt(900'000, key::kEsc);  // during the first record
    s.tp.keys().TypeKey(static_cast<uint8_t>(answer));
    ProgramDevice(s.p());
    const std::vector<std::string> records = s.Records();
    if (answer == 'N') {
      EXPECT_EQ(records.size(), 5u);
      EXPECT_EQ(s.Text(67, 15, 10), "          ");
    } else {
      ASSERT_EQ(records.size(), 2u);  // the record after the question is the end record
      EXPECT_EQ(records[1], ":00000001FF");
      EXPECT_EQ(s.Text(67, 14, 7), "   USER");
      EXPECT_EQ(s.Text(67, 15, 10), "TERMINATED");
      EXPECT_TRUE(s.p().ops.OperationCancelled);
      EXPECT_FALSE(s.p().ops.UserTerminated);  // cleared outside the sequence
    }
    EXPECT_EQ(s.Text(3, 23, 59), std::string(59, ' '));
    EXPECT_EQ(s.p().link.LinkState, Complete);
  }
}

TEST(ProgramDevice, EscapeBeforeTheStartSendsNothing) {
  OpsSim s;
  s.Load(0, {1});
  s.tp.keys().PressAt(300'000, key::kEsc);  // inside the 500 ms before programming starts
  ProgramDevice(s.p());
  EXPECT_EQ(s.Sent(), "");
  EXPECT_EQ(s.Text(67, 14, 7), "   USER");
  EXPECT_EQ(s.Text(67, 15, 10), "TERMINATED");
}

TEST(ProgramDevice, ConfirmationIsAskedOnlyWhenConfigured) {
  OpsSim s;
  s.Load(0, {1});
  s.p().shell.Config.ConfirmProgram = 1;
  s.tp.keys().Type("xn");  // other keys are ignored; "n" declines
  ProgramDevice(s.p());
  EXPECT_EQ(s.Sent(), "");
  EXPECT_TRUE(s.p().ops.OperationCancelled);
  EXPECT_EQ(s.tp.Row(22), std::string(80, ' '));

  // ConfirmProgram 0: no key is waited for (the script has none).
  OpsSim quick;
  quick.Load(0, {1});
  ProgramDevice(quick.p());
  EXPECT_EQ(quick.Records().size(), 2u);
}

TEST(ProgramDevice, EmptyBufferSendsNothingAndStaysQuiet) {
  OpsSim s;
  ProgramDevice(s.p());
  EXPECT_EQ(s.Sent(), "");
  EXPECT_TRUE(s.tp.host.speaker.Tones().empty());
  EXPECT_EQ(s.Text(54, 13, 8), "COMPLETE");  // the previous result again
}

TEST(ProgramDevice, FailureShowsTheFailingAddress) {
  OpsSim s({.FailAtAddress = 0x0025});
  s.Load(0, Bytes(64));
  ProgramDevice(s.p());
  EXPECT_EQ(s.p().link.LinkState, Fail);
  EXPECT_EQ(s.Records().size(), 2u) << "the stream stops when the programmer speaks";
  EXPECT_NE(s.Sent().find(" ADDRESS"), std::string::npos);
  EXPECT_EQ(s.Text(67, 15, 5), "$0025");
  EXPECT_EQ(s.Text(54, 15, 4), "FAIL");
}

TEST(ForeignPartDialog, YesRetriesWithoutTheIdentityCheck) {
  OpsSim s({.ForeignPart = true});
  s.Load(0, {1, 2});
  s.tp.keys().Type("y");
  ProgramDevice(s.p());
  const std::string sent = s.Sent();
  const size_t retry = sent.find(" IDENTIFY OFF   NORVANE QM310/40 PROGRAM ");
  EXPECT_NE(retry, std::string::npos);
  EXPECT_EQ(s.Records(retry), (std::vector<std::string>{":020000000102FB", ":00000001FF"}));
  EXPECT_EQ(s.p().link.LinkState, Complete);
  EXPECT_EQ(s.p().windows.Depth, 0);
}

TEST(ForeignPartDialog, AnyOtherKeyLeavesTheNoteAndNoBeep) {
  OpsSim s({.ForeignPart = true});
  s.Load(0, {1, 2});
  s.tp.keys().Type("n");
  ProgramDevice(s.p());
  EXPECT_EQ(s.Records().size(), 0u);
  EXPECT_EQ(s.p().link.LinkState, Fail);
  EXPECT_EQ(s.Text(67, 14, 11), "NOT NORVANE");
  EXPECT_EQ(s.Text(67, 15, 12), "OR VESTRONIX");
  EXPECT_EQ(s.Text(67, 16, 4), "PART");
  EXPECT_EQ(s.Sent().find(" ADDRESS"), std::string::npos);
  ASSERT_EQ(s.tp.host.speaker.Tones().size(), 1u);  // the dialog's own tone only
  EXPECT_EQ(s.p().windows.Depth, 0);
}

TEST(VerifyDevice, AllLocationsSendsEveryRecordOfTheRom) {
  OpsSim s;
  s.p().shell.Config.VerifyAll = 1;
  s.Load(0x0100, {0x02, 0x03});
  s.LoadChip(0x0100, {0x02, 0x03});
  VerifyDevice(s.p());
  const std::vector<std::string> records = s.Records();
  ASSERT_EQ(records.size(), 65u);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(records[i].substr(0, 7), ":40" + HexText(static_cast<uint16_t>(i * 64), 4));
    EXPECT_EQ(records[i].size(), 11u + 128u);
  }
  EXPECT_EQ(records[64], ":00000001FF");
  EXPECT_EQ(s.p().link.LinkState, Complete);
  EXPECT_FALSE(s.p().buf.SendAllBytes);
}

TEST(VerifyDevice, WithEncryptionSendsTheBufferXnorTheTable) {
  OpsSim s;
  s.p().shell.Config.EncryptionEnabled = 1;
  s.p().buf.EncryptionBuffer[0] = 0xF0;
  s.Load(0, {0x12});
  SimChip& chip = s.sim.Chip();
  chip.Rom[0] = 0x12;
  chip.Encryption[0] = 0xF0;
  chip.EncryptionMask = 0x1F;
  VerifyDevice(s.p());
  const std::vector<std::string> records = s.Records();
  ASSERT_EQ(records.size(), 65u);
  EXPECT_EQ(records[0].substr(0, 11), ":400000001D");
  EXPECT_EQ(s.p().link.LinkState, Complete);
}

TEST(VerifyDevice, MismatchShowsTheAddress) {
  OpsSim s;
  s.Load(0x0120, Bytes(8));
  s.LoadChip(0x0120, Bytes(8));
  s.sim.Chip().Rom[0x0123] = 0x00;
  VerifyDevice(s.p());
  EXPECT_EQ(s.p().link.LinkState, Fail);
  EXPECT_EQ(s.Text(67, 15, 5), "$0123");
}

TEST(VerifyDevice, HelpClosedWithEscapeAborts) {
  OpsSim s;
  s.p().shell.Config.VerifyAll = 1;
  s.tp.keys().PressAt(300'000, '?');
  s.tp.keys().TypeKey(key::kEsc);  // closes the help
  s.Load(0, {1});
  s.LoadChip(0, {1});
  VerifyDevice(s.p());
  // The key came before the first record: the end record goes instead.
  EXPECT_EQ(s.Records(), std::vector<std::string>{":00000001FF"});
  EXPECT_EQ(s.Text(67, 15, 10), "TERMINATED");
  EXPECT_EQ(s.p().windows.Depth, 0);
}

// Bytes left on the line by an earlier exchange are not the programmer's answer to the next
// operation: a FIRMWARE reply that came after its 50 ms, or a restart announcement, which the
// main loop still hears about.
TEST(ProgramAndVerify, BytesLeftFromAnEarlierExchangeAreNotTheAnswer) {
  struct Case {
    const char* name;
    void (*operation)(Program&);
    bool reset;
  };
  const Case cases[] = {
      {"late FIRMWARE reply, program", ProgramDevice, false},
      {"late FIRMWARE reply, verify", VerifyDevice, false},
      {"reset announced, program", ProgramDevice, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpsSim s({.ReplyLatencyUs = 60'000});
    s.Load(0, {1, 2, 3});
    if (c.operation == VerifyDevice) s.LoadChip(0, {1, 2, 3});
    if (c.reset) {
      s.sim.AnnounceReset(s.NowUs());
      s.line.Poke();
    } else {
      QueryFirmware(s.p());
      EXPECT_EQ(s.p().link.FirmwareRevision, " unknown");
    }
    DelayMs(s.p(), 100);  // the late bytes start to arrive
    ASSERT_TRUE(s.p().port.DataWaiting());
    c.operation(s.p());
    EXPECT_EQ(s.p().link.LinkState, Complete);
    EXPECT_EQ(s.Records(), (std::vector<std::string>{":03000000010203F7", ":00000001FF"}));
    EXPECT_EQ(s.sim.Chip().Rom[2], 3);
    EXPECT_EQ(s.p().link.ResetSeen, c.reset);
  }
}

// The firmware check comes right before every chip operation. The reply is read up to the
// carriage return of its last line; the line feed after it must not be left on the line to be
// taken as the operation's answer, whichever moment of the program's polling it arrives at.
TEST(ProgramAndVerify, TheFirmwareReplyEndsBeforeTheOperationStarts) {
  for (int64_t latencyUs = 2'000; latencyUs < 7'000; latencyUs += 500) {
    for (void (*operation)(Program&) : {VerifyDevice, BlankOrErase}) {
      SCOPED_TRACE(latencyUs);
      OpsSim s({.ReplyLatencyUs = latencyUs});
      s.Load(0, {1, 2, 3});
      s.LoadChip(0, {1, 2, 3});
      QueryFirmware(s.p());
      EXPECT_EQ(s.p().link.FirmwareRevision, "Rev 6.3");
      operation(s.p());
      // Verify finds the chip as the buffer; blank check finds it written.
      EXPECT_EQ(s.p().link.LinkState, operation == VerifyDevice ? Complete : Fail);
    }
  }
}

TEST(ProgramDeviceWithEncryption, ProgramsTheArrayAfterTheRomAndReleases) {
  OpsSim s;
  s.p().shell.Config.EncryptionEnabled = 1;
  s.p().buf.EncryptionBuffer.fill(0x5A);
  s.p().buf.EncBufferEmpty = false;
  s.Load(0, {1});
  ProgramDeviceWithEncryption(s.p());
  const std::string sent = s.Sent();
  EXPECT_LT(sent.find(" PROGRAM "), sent.find(" ENCRYPT "));
  EXPECT_EQ(sent.substr(sent.size() - 13), " RELEASEFAIL ");
  EXPECT_EQ(s.sim.Chip().Encryption[31], 0x5A);
  EXPECT_EQ(s.p().link.LinkState, Complete);

  // Declined: no array.
  OpsSim declined;
  declined.p().shell.Config.EncryptionEnabled = 1;
  declined.p().shell.Config.ConfirmProgram = 1;
  declined.Load(0, {1});
  declined.tp.keys().Type("n");
  ProgramDeviceWithEncryption(declined.p());
  EXPECT_EQ(declined.Sent(), " RELEASEFAIL ");
}

TEST(ProgramDeviceWithEncryption, GangFailureStillProgramsTheArrayThenFails) {
  OpsSim s({.GangMode = true, .FailAtAddress = 0});
  s.p().link.GangMode = true;
  s.p().shell.Config.EncryptionEnabled = 1;
  s.Load(0, {1});
  ProgramDeviceWithEncryption(s.p());
  const std::string sent = s.Sent();
  const size_t hold = sent.find(" HOLDFAIL ");
  ASSERT_NE(hold, std::string::npos);
  EXPECT_LT(hold, sent.find(" ENCRYPT "));
  EXPECT_EQ(s.p().link.LinkState, Fail);
  EXPECT_EQ(s.Text(54, 15, 4), "FAIL");
}

}  // namespace
}  // namespace trimlex::test
