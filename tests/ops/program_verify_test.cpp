// Programming and verifying against the simulated programmer: the records on the wire, their
// pacing, the progress shown, the keys during the stream and the failure reports.
#include <gtest/gtest.h>

#include <functional>

#include "host/hex_text.h"
#include "host/keys.h"
#include "ops/blank_security.h"
#include "ops/chip_status.h"
#include "ops/program_verify.h"
#include "tests/ops/ops_fixture.h"
#include "ui/windows.h"

namespace trimlex::test {
namespace {

struct Layout {
  const char* Name;
  std::vector<std::pair<int, std::vector<uint8_t>>> Runs;
  std::vector<std::string> Records;
  std::vector<std::string> Percents;  // shown as each record goes out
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
    SCOPED_TRACE(c.Name);
    OpsSim s;
    for (const auto& [address, bytes] : c.Runs)
      s.Load(address, bytes);
    std::vector<std::string> shown;
    TapPeer tap(s.Sim, [&](uint8_t b) {
      if (b == ':') shown.push_back(s.Text(57, 25, 3));
    });
    s.Line.AttachPeer(1, &tap);
    ProgramDevice(s.p().Ops());
    EXPECT_EQ(s.Records(), c.Records);
    EXPECT_EQ(shown, c.Percents);
    EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
    EXPECT_EQ(s.Text(54, 13, 8), "COMPLETE");
    for (const auto& [address, bytes] : c.Runs)
      for (size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(s.Sim.Chip().Rom[address + i], bytes[i]);
  }
}

TEST(ProgramDevice, PacesEachCharacterAndEachRecord) {
  OpsSim s;
  s.Load(0, {1, 2});
  s.Load(0x10, {3});
  ProgramDevice(s.p().Ops());
  // 1 ms per character (a character takes 1.04 ms on the line), 30 ms after a record and 50 ms
  // before the next; 100 ms after the command, 200 ms before the first record, 200 ms after the
  // end record, then the status query.
  EXPECT_EQ(s.Wire(), R"(> " NORVANE QM310/40 PROGRAM " +350ms > ":020000000102FB" +81ms )"
                      R"(> ":0100100003EC" +81ms > ":00000001FF" +231ms > "LEDSTATUS" +3ms )"
                      R"(< "Trimline Programmer\r\nCompleted\r\n")");
  const std::vector<WireByte>& wire = s.Line.Transcript();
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
    s.Tp.keys().PressAt(900'000, key::kEsc);  // during the first record
    s.Tp.keys().TypeKey(static_cast<uint8_t>(answer));
    ProgramDevice(s.p().Ops());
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
    EXPECT_EQ(s.p().Link.LinkState, answer == 'N' ? Link::Complete : Link::Fail);
  }
}

TEST(ProgramDevice, EscapeBeforeTheStartSendsNothing) {
  OpsSim s;
  s.Load(0, {1});
  s.Tp.keys().PressAt(300'000, key::kEsc);  // inside the 500 ms before programming starts
  ProgramDevice(s.p().Ops());
  EXPECT_EQ(s.Sent(), "");
  EXPECT_EQ(s.Text(67, 14, 7), "   USER");
  EXPECT_EQ(s.Text(67, 15, 10), "TERMINATED");
  EXPECT_EQ(s.p().Link.LinkState, Link::Fail);  // the chip was not programmed
}

// A run aborted in the middle of its stream leaves a chip programmed or checked only in part:
// it fails, with the note of the abort beside the lamp. The programmer closed the run at the
// end record and answered the status query as ever; it is asked nothing more, and no failure
// is held for it.
TEST(ProgramAndVerify, RunAbortedInTheStreamFails) {
  struct Case {
    const char* Name;
    std::function<void(OpsSim&)> SetUp;
    std::function<void(const OpContext&)> Operation;
    std::string Tail;  // what goes out from the end record on
  };
  const auto pressEscape = [](OpsSim& s, int64_t atUs) {
    s.Load(0, Bytes(0x200));
    s.LoadChip(0, Bytes(0x200));
    s.Tp.keys().PressAt(atUs, key::kEsc);
  };
  const Case cases[] = {
      {"programming",
       [&](OpsSim& s) {
         pressEscape(s, 900'000);  // during the first record
         s.Tp.keys().TypeKey('y');
       },
       ProgramDevice, ":00000001FFLEDSTATUS"},
      {"verifying",
       [&](OpsSim& s) {
         s.p().Shell.Config.VerifyAll = 1;
         pressEscape(s, 600'000);  // after two records
       },
       VerifyDevice, ":00000001FFLEDSTATUS"},
      {"programming with the encryption array in gang mode",
       [&](OpsSim& s) {
         s.p().Link.GangMode = true;
         s.p().Shell.Config.EncryptionEnabled = 1;
         pressEscape(s, 900'000);
         s.Tp.keys().TypeKey('y');
       },
       ProgramDeviceWithEncryption, ":00000001FFLEDSTATUSLEDSTATUS RELEASEFAIL "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    OpsSim s({.GangMode = c.Tail.find(" RELEASEFAIL ") != std::string::npos});
    c.SetUp(s);
    c.Operation(s.p().Ops());
    const std::string sent = s.Sent();
    ASSERT_GE(sent.size(), c.Tail.size());
    EXPECT_EQ(sent.substr(sent.size() - c.Tail.size()), c.Tail);
    EXPECT_EQ(s.Count(":00000001FF"), 1);
    EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
    EXPECT_EQ(s.Text(49, 15, 3), "\u2588\u2588\u2588");  // the FAIL lamp lit
    EXPECT_EQ(s.Text(49, 13, 3), "\u2591\u2591\u2591");  // COMPLETE dim
    EXPECT_EQ(s.Text(67, 14, 7), "   USER");
    EXPECT_EQ(s.Text(67, 15, 10), "TERMINATED");
    EXPECT_EQ(s.Count(" ENCRYPT "), 0);
  }
}

TEST(ProgramDevice, ConfirmationIsAskedOnlyWhenConfigured) {
  OpsSim s;
  s.Load(0, {1});
  s.p().Shell.Config.ConfirmProgram = 1;
  s.Tp.keys().Type("xn");  // other keys are ignored; "n" declines
  ProgramDevice(s.p().Ops());
  EXPECT_EQ(s.Sent(), "");
  EXPECT_TRUE(s.p().ops.OperationCancelled);
  EXPECT_EQ(s.Tp.Row(22), std::string(80, ' '));

  // ConfirmProgram 0: no key is waited for (the script has none).
  OpsSim quick;
  quick.Load(0, {1});
  ProgramDevice(quick.p().Ops());
  EXPECT_EQ(quick.Records().size(), 2u);
}

TEST(ProgramDevice, EmptyBufferSendsNothingAndStaysQuiet) {
  OpsSim s;
  ProgramDevice(s.p().Ops());
  EXPECT_EQ(s.Sent(), "");
  EXPECT_TRUE(s.Tp.Host.Speaker.Tones().empty());
  EXPECT_EQ(s.Text(54, 13, 8), "COMPLETE");  // the previous result again
}

TEST(ProgramDevice, FailureShowsTheFailingAddress) {
  OpsSim s({.FailAtAddress = 0x0025});
  s.Load(0, Bytes(64));
  ProgramDevice(s.p().Ops());
  EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
  EXPECT_EQ(s.Records().size(), 2u) << "the stream stops when the programmer speaks";
  EXPECT_NE(s.Sent().find(" ADDRESS"), std::string::npos);
  EXPECT_EQ(s.Text(67, 15, 5), "$0025");
  EXPECT_EQ(s.Text(54, 15, 4), "FAIL");
}

TEST(ForeignPartDialog, YesRetriesWithoutTheIdentityCheck) {
  OpsSim s({.ForeignPart = true});
  s.Load(0, {1, 2});
  s.Tp.keys().Type("y");
  ProgramDevice(s.p().Ops());
  const std::string sent = s.Sent();
  const size_t retry = sent.find(" IDENTIFY OFF   NORVANE QM310/40 PROGRAM ");
  EXPECT_NE(retry, std::string::npos);
  EXPECT_EQ(s.Records(retry), (std::vector<std::string>{":020000000102FB", ":00000001FF"}));
  EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
  EXPECT_EQ(s.p().Windows.Depth, 0);
}

TEST(ForeignPartDialog, AnyOtherKeyLeavesTheNoteAndNoBeep) {
  OpsSim s({.ForeignPart = true});
  s.Load(0, {1, 2});
  s.Tp.keys().Type("n");
  ProgramDevice(s.p().Ops());
  EXPECT_EQ(s.Records().size(), 0u);
  EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
  EXPECT_EQ(s.Text(67, 14, 11), "NOT NORVANE");
  EXPECT_EQ(s.Text(67, 15, 12), "OR VESTRONIX");
  EXPECT_EQ(s.Text(67, 16, 4), "PART");
  EXPECT_EQ(s.Sent().find(" ADDRESS"), std::string::npos);
  ASSERT_EQ(s.Tp.Host.Speaker.Tones().size(), 1u);  // the dialog's own tone only
  EXPECT_EQ(s.p().Windows.Depth, 0);
}

TEST(VerifyDevice, AllLocationsSendsEveryRecordOfTheRom) {
  OpsSim s;
  s.p().Shell.Config.VerifyAll = 1;
  s.Load(0x0100, {0x02, 0x03});
  s.LoadChip(0x0100, {0x02, 0x03});
  VerifyDevice(s.p().Ops());
  const std::vector<std::string> records = s.Records();
  ASSERT_EQ(records.size(), 65u);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(records[i].substr(0, 7), ":40" + HexText(static_cast<uint16_t>(i * 64), 4));
    EXPECT_EQ(records[i].size(), 11u + 128u);
  }
  EXPECT_EQ(records[64], ":00000001FF");
  EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
}

TEST(VerifyDevice, WithEncryptionSendsTheBufferXnorTheTable) {
  OpsSim s;
  s.p().Shell.Config.EncryptionEnabled = 1;
  s.p().Buf.EncryptionBuffer[0] = 0xF0;
  s.Load(0, {0x12});
  SimChip& chip = s.Sim.Chip();
  chip.Rom[0] = 0x12;
  chip.Encryption[0] = 0xF0;
  chip.EncryptionMask = 0x1F;
  VerifyDevice(s.p().Ops());
  const std::vector<std::string> records = s.Records();
  ASSERT_EQ(records.size(), 65u);
  EXPECT_EQ(records[0].substr(0, 11), ":400000001D");
  EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
}

TEST(VerifyDevice, MismatchShowsTheAddress) {
  OpsSim s;
  s.Load(0x0120, Bytes(8));
  s.LoadChip(0x0120, Bytes(8));
  s.Sim.Chip().Rom[0x0123] = 0x00;
  VerifyDevice(s.p().Ops());
  EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
  EXPECT_EQ(s.Text(67, 15, 5), "$0123");
}

TEST(VerifyDevice, HelpClosedWithEscapeAborts) {
  OpsSim s;
  s.p().Shell.Config.VerifyAll = 1;
  s.Tp.keys().PressAt(300'000, '?');
  s.Tp.keys().TypeKey(key::kEsc);  // closes the help
  s.Load(0, {1});
  s.LoadChip(0, {1});
  VerifyDevice(s.p().Ops());
  // The key came before the first record: the end record goes instead.
  EXPECT_EQ(s.Records(), std::vector<std::string>{":00000001FF"});
  EXPECT_EQ(s.Text(67, 15, 10), "TERMINATED");
  EXPECT_EQ(s.p().Windows.Depth, 0);
}

// Bytes left on the line by an earlier exchange are not the programmer's answer to the next
// operation: a FIRMWARE reply that came after its 50 ms, or a restart announcement, which the
// main loop still hears about.
TEST(ProgramAndVerify, BytesLeftFromAnEarlierExchangeAreNotTheAnswer) {
  struct Case {
    const char* Name;
    Outcome (*Operation)(const OpContext&);
    bool Reset;
  };
  const Case cases[] = {
      {"late FIRMWARE reply, program", ProgramChip, false},
      {"late FIRMWARE reply, verify", VerifyDevice, false},
      {"reset announced, program", ProgramChip, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    OpsSim s({.ReplyLatencyUs = 60'000});
    s.Load(0, {1, 2, 3});
    if (c.Operation == VerifyDevice) s.LoadChip(0, {1, 2, 3});
    if (c.Reset) {
      s.Sim.AnnounceReset(s.NowUs());
      s.Line.Poke();
    } else {
      QueryFirmware(s.p().Ops());
      EXPECT_EQ(s.p().Link.FirmwareRevision, " unknown");
    }
    s.p().Con.DelayMs(100);  // the late bytes start to arrive
    ASSERT_TRUE(s.p().Port.DataWaiting());
    c.Operation(s.p().Ops());
    EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
    EXPECT_EQ(s.Records(), (std::vector<std::string>{":03000000010203F7", ":00000001FF"}));
    EXPECT_EQ(s.Sim.Chip().Rom[2], 3);
    EXPECT_EQ(s.p().Link.ResetSeen, c.Reset);
  }
}

// The firmware check comes right before every chip operation. The reply is read up to the
// carriage return of its last line; the line feed after it must not be left on the line to be
// taken as the operation's answer, whichever moment of the program's polling it arrives at.
TEST(ProgramAndVerify, TheFirmwareReplyEndsBeforeTheOperationStarts) {
  for (int64_t latencyUs = 2'000; latencyUs < 7'000; latencyUs += 500) {
    for (Outcome (*operation)(const OpContext&) : {VerifyDevice, BlankOrErase}) {
      SCOPED_TRACE(latencyUs);
      OpsSim s({.ReplyLatencyUs = latencyUs});
      s.Load(0, {1, 2, 3});
      s.LoadChip(0, {1, 2, 3});
      QueryFirmware(s.p().Ops());
      EXPECT_EQ(s.p().Link.FirmwareRevision, "Rev 6.3");
      operation(s.p().Ops());
      // Verify finds the chip as the buffer; blank check finds it written.
      EXPECT_EQ(s.p().Link.LinkState, operation == VerifyDevice ? Link::Complete : Link::Fail);
    }
  }
}

TEST(ProgramDeviceWithEncryption, ProgramsTheArrayAfterTheRomAndReleases) {
  OpsSim s;
  s.p().Shell.Config.EncryptionEnabled = 1;
  s.p().Buf.EncryptionBuffer.fill(0x5A);
  s.p().Buf.EncBufferEmpty = false;
  s.Load(0, {1});
  ProgramDeviceWithEncryption(s.p().Ops());
  const std::string sent = s.Sent();
  EXPECT_LT(sent.find(" PROGRAM "), sent.find(" ENCRYPT "));
  EXPECT_EQ(sent.substr(sent.size() - 13), " RELEASEFAIL ");
  EXPECT_EQ(s.Sim.Chip().Encryption[31], 0x5A);
  EXPECT_EQ(s.p().Link.LinkState, Link::Complete);

  // Declined: no array.
  OpsSim declined;
  declined.p().Shell.Config.EncryptionEnabled = 1;
  declined.p().Shell.Config.ConfirmProgram = 1;
  declined.Load(0, {1});
  declined.Tp.keys().Type("n");
  ProgramDeviceWithEncryption(declined.p().Ops());
  EXPECT_EQ(declined.Sent(), " RELEASEFAIL ");
}

TEST(ProgramDeviceWithEncryption, GangFailureStillProgramsTheArrayThenFails) {
  OpsSim s({.GangMode = true, .FailAtAddress = 0});
  s.p().Link.GangMode = true;
  s.p().Shell.Config.EncryptionEnabled = 1;
  s.Load(0, {1});
  ProgramDeviceWithEncryption(s.p().Ops());
  const std::string sent = s.Sent();
  const size_t hold = sent.find(" HOLDFAIL ");
  ASSERT_NE(hold, std::string::npos);
  EXPECT_LT(hold, sent.find(" ENCRYPT "));
  EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
  EXPECT_EQ(s.Text(54, 15, 4), "FAIL");
}

// The one choice of the program key and the automatic sequence's program step.
TEST(ProgramChip, SendsTheArrayOnlyWhenEncryptionIsInUse) {
  for (const bool encrypting : {false, true}) {
    SCOPED_TRACE(encrypting ? "encryption in use" : "no encryption");
    OpsSim s;
    s.p().Shell.Config.EncryptionEnabled = encrypting ? 1 : 0;
    s.p().Buf.EncryptionBuffer.fill(0x5A);
    s.p().Buf.EncBufferEmpty = false;
    s.Load(0, {1});
    ProgramChip(s.p().Ops());
    const std::string sent = s.Sent();
    ASSERT_NE(sent.find(" PROGRAM "), std::string::npos);
    EXPECT_EQ(sent.find(" ENCRYPT ") != std::string::npos, encrypting);
    EXPECT_EQ(s.Sim.Chip().Encryption[31], encrypting ? 0x5A : 0xFF);
    EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
  }
}

}  // namespace
}  // namespace trimlex::test
