// The simulated programmer's core, driven byte by byte with explicit times (no clock), and
// over the virtual line where flow control matters.
#include <gtest/gtest.h>

#include <cstdio>

#include "link/status.h"
#include "sim/programmer_sim.h"
#include "tests/support/sim_program.h"

namespace trimlex::test {
namespace {

constexpr int64_t kCharUs = 1042;

// Feeds the simulator as a 9600 baud line would, and takes its replies.
struct Driver {
  explicit Driver(SimOptions options = {}) : sim(std::move(options)) {}
  ProgrammerSim sim;
  int64_t now = 0;

  // Sends text with `gapUs` from one character to the next.
  void Send(std::string_view text, int64_t gapUs = kCharUs) {
    for (char c : text) {
      now += gapUs;
      sim.Receive(static_cast<uint8_t>(c), now);
    }
  }
  // Sends a programming record as the program paces it: 50 ms before, 1 ms after each
  // character (the wire takes longer), 30 ms after.
  void SendPaced(std::string_view record) {
    now += 50000;
    Send(record, kCharUs);
    now += 30000;
  }
  void Wait(int64_t us) { now += us; }
  // Everything the simulator says within `forUs`.
  std::string Take(int64_t forUs = 5000000) {
    std::string out;
    const int64_t until = now + forUs;
    uint8_t b = 0;
    for (int64_t t = sim.NextTransmitUs(); t <= until; t = sim.NextTransmitUs()) {
      now = std::max(now, t);
      if (!sim.Transmit(now, b)) break;
      out.push_back(static_cast<char>(b));
      now += kCharUs;
    }
    return out;
  }
};

std::string Record(int address, const std::vector<uint8_t>& data) {
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF);
  char text[16];
  std::snprintf(text, sizeof text, ":%02X%04X00", static_cast<unsigned>(data.size()), address);
  std::string record = text;
  for (uint8_t b : data) {
    std::snprintf(text, sizeof text, "%02X", b);
    record += text;
    sum += b;
  }
  std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return record + text;
}

const std::vector<uint8_t> kCode = {0x02, 0x00, 0x30, 0x12};

TEST(Sim, AnswersTheLinkWords) {
  struct Case {
    SimOptions options;
    std::string command;
    std::string reply;
  };
  const Case cases[] = {
      {{}, " RELEASEFAIL TERM READY", "PROGRAMMER ON\r\n"},
      {{.GangMode = true}, "TERM READY", "GANG MODE\r\n"},
      {{}, "LEDSTATUS", "Trimline Programmer\r\n"},
      {{}, " ADDRESS", "0000"},
      {{}, " HOLDFAIL  RELEASEFAIL  IDENTIFY OFF  GOODBYE", ""},
      {{.Silent = true}, "TERM READY", ""},
      {{.Silent = true}, " FIRMWARE", ""},
  };
  for (const Case& c : cases) {
    Driver d(c.options);
    d.Send(c.command);
    EXPECT_EQ(d.Take(), c.reply) << c.command;
  }
}

TEST(Sim, FirmwareReplyIsTenLinesWithTheRevisionThird) {
  Driver d({.FirmwareRevision = "Rev 6.2"});
  d.Send(" FIRMWARE");
  const std::string reply = d.Take();
  int lines = 0;
  for (char c : reply)
    lines += c == '\n';
  EXPECT_EQ(lines, 10);
  EXPECT_EQ(reply.substr(0, 49), "TRIMLEX8\r\nTrimline Programmer Firmware\r\nRev 6.2\r\n");
}

TEST(Sim, ProgramsVerifiesAndReportsThroughLedStatus) {
  Driver d;
  d.Send(" NORVANE QM310/40 PROGRAM ");
  d.Wait(300000);
  d.SendPaced(Record(0x0100, kCode));
  d.SendPaced(":00000001FF");
  EXPECT_EQ(d.Take(), "");
  EXPECT_EQ(d.sim.Chip().Rom[0x0102], 0x30);
  EXPECT_EQ(d.sim.RomSize(), 0x1000);
  d.Send("LEDSTATUS");
  EXPECT_EQ(d.Take(), "Trimline Programmer\r\nCompleted\r\n");

  d.Send(" NORVANE QM310/40 VERIFY ");
  d.Wait(50000);
  d.Send(Record(0x0100, kCode) + ":00000001FF");  // at line speed
  d.Send("LEDSTATUS");
  EXPECT_EQ(d.Take(), "Trimline Programmer\r\nCompleted\r\n");

  // A byte that differs stops the stream at once; ADDRESS gives the failing address + 1.
  d.Send(" NORVANE QM310/40 VERIFY ");
  d.Send(Record(0x0100, {0x02, 0x00, 0x31}));
  EXPECT_EQ(d.Take(), "VERIFY FAIL\r\n");
  d.Send(" ADDRESS");
  EXPECT_EQ(d.Take(), "0103");
  d.Send("LEDSTATUS");
  EXPECT_EQ(d.Take(), "Trimline Programmer\r\nFAILED\r\n");
}

TEST(Sim, RecordsFasterThanTheFirmwarePacingFailTheProgramming) {
  struct Case {
    const char* what;
    int64_t pause;  // after the 30 ms that follow the first record
    int64_t charGap;
    bool ok;
  };
  const Case cases[] = {
      {"paced", 50000, kCharUs, true},
      {"no pause before the record", 0, kCharUs, false},
      {"characters in a burst", 50000, 100, false},
  };
  for (const Case& c : cases) {
    Driver d;
    d.Send(" NORVANE QM310/40 PROGRAM ");
    d.Wait(300000);
    d.SendPaced(Record(0x0000, kCode));
    d.Wait(c.pause);
    d.Send(Record(0x0010, kCode), c.charGap);
    EXPECT_EQ(d.Take(), c.ok ? "" : "PC COMMS ERROR\r\n") << c.what;
    if (!c.ok) {
      d.Send("LEDSTATUS");
      EXPECT_EQ(d.Take(), "Trimline Programmer\r\nPC COMMS ERROR\r\n") << c.what;
    }
  }
}

TEST(Sim, GarbledRecordIsACommunicationError) {
  Driver d;
  d.Send(" NORVANE QM310/40 VERIFY ");
  std::string record = Record(0, kCode);
  record[record.size() - 1] ^= 1;  // checksum off by one
  d.Send(record);
  EXPECT_EQ(d.Take(), "COMMS ERROR\r\n");
  d.Send("LEDSTATUS");
  EXPECT_EQ(d.Take(), "Trimline Programmer\r\nCOMMUNICATION ERROR\r\n");
}

TEST(Sim, ChipConditionsAnswerTheCommand) {
  struct Case {
    SimOptions options;
    std::string verb;
    std::string reply;
  };
  const Case cases[] = {
      {{.EmptySocket = true}, " PROGRAM ", "SOCKET EMPTY\r\n"},
      {{.FaultyChip = true}, " VERIFY ", "FAULTY CHIP\r\n"},
      {{.ForeignPart = true}, " PROGRAM ", "NOT A NORVANE/VESTRONIX PART\r\n"},
      {{.ForeignPart = true}, " VERIFY ", ""},
      {{.SecuredChip = true}, " VERIFY ", "FAIL: DEVICE SECURED\r\n"},
      {{.SecuredChip = true}, " READ DEV", "DEVICE SECURED\r\n"},
      {{.EmptySocket = true}, " READ DEV", "SOCKET EMPTY\r\n"},
      {{.FaultyChip = true}, " READ DEV", "FAULTY CHIP\r\n"},
      {{}, " BLANK", "BLANK CHECK COMPLETE\r\n"},
      {{.FailAtAddress = 0x0800}, " BLANK", "BLANK CHECK FAIL\r\n"},
      {{.SecuredChip = true}, " BLANK", "FAIL: DEVICE SECURED\r\n"},
      {{}, " SECURITY ", "SECURITY COMPLETE\r\n"},
      {{}, " LOCK ", "LOCK COMPLETE\r\n"},
  };
  for (const Case& c : cases) {
    Driver d(c.options);
    d.Send(" NORVANE QM310/40" + c.verb);
    EXPECT_EQ(d.Take(), c.reply) << c.verb;
  }
}

TEST(Sim, ForeignPartIsProgrammedOnceTheIdentityCheckIsOff) {
  Driver d({.ForeignPart = true});
  d.Send(" NORVANE QM310/40 PROGRAM ");
  EXPECT_EQ(d.Take(), "NOT A NORVANE/VESTRONIX PART\r\n");
  d.Send(" IDENTIFY OFF   NORVANE QM310/40 PROGRAM ");
  d.Wait(300000);
  d.SendPaced(Record(0, kCode));
  d.SendPaced(":00000001FF");
  EXPECT_EQ(d.Take(), "");
  EXPECT_EQ(d.sim.Chip().Rom[3], 0x12);
}

TEST(Sim, BlankCheckFindsProgrammedBytesAndAddressNamesTheFirst) {
  Driver d;
  d.sim.Chip().Rom[0x0FFF] = 0x00;
  d.Send(" NORVANE QM310/40 BLANK");
  d.Wait(200000);
  EXPECT_EQ(d.Take(10000), "");  // still checking: 250 ms per 4 KB
  EXPECT_EQ(d.Take(), "BLANK CHECK FAIL\r\n");
  d.Send(" ADDRESS");
  EXPECT_EQ(d.Take(), "1000");
}

TEST(Sim, EncryptionArrayChangesWhatVerifyAndReadExpect) {
  Driver d;
  d.Send(" NORVANE QM310/40 PROGRAM ");
  d.Wait(300000);
  d.SendPaced(Record(0, {0x12}));
  d.SendPaced(":00000001FF");
  // A 64-byte table of 0xF0 in two records, as the encryption command sends it.
  d.Send(" NORVANE QM3360/40 ENCRYPT ");
  const std::vector<uint8_t> table(32, 0xF0);
  d.Send(Record(0x0000, table) + Record(0x0020, table) + ":00000001FF");
  EXPECT_EQ(d.sim.Chip().EncryptionMask, 0x3F);
  d.Send(" NORVANE QM310/40 VERIFY ");
  d.Send(Record(0, {0x1D}) + ":00000001FF");  // 0x12 XNOR 0xF0
  d.Send("LEDSTATUS");
  EXPECT_EQ(d.Take(), "Trimline Programmer\r\nCompleted\r\n");
  d.Send(" NORVANE QM310/40 READ DEV");
  EXPECT_EQ(d.Take().substr(0, 11), ":400000001D");
  // Once locked, the array cannot be programmed again.
  d.Send(" NORVANE QM310/40 LOCK ");
  EXPECT_EQ(d.Take(), "LOCK COMPLETE\r\n");
  d.Send(" NORVANE QM310/40 ENCRYPT ");
  EXPECT_EQ(d.Take(), "FAIL: ENCRYPTION LOCKED\r\n");
}

TEST(Sim, SecurityByteOfTheErasablePartsSecuresTheChip) {
  Driver d;
  d.Send(" NORVANE QM9X490/40 PROGRAM ");
  d.Wait(1100000);
  d.Send(" :01BFFF0050F1");
  d.Wait(50000);
  d.Send(" :00000001FF ");
  EXPECT_EQ(d.Take(), "SECURITY COMPLETE\r\n");
  EXPECT_TRUE(d.sim.Chip().Secured);
  EXPECT_EQ(d.sim.Chip().Rom[0xBFFF], 0xFF);  // not code
  d.Send(" NORVANE QM9X490/40 ERASE");
  EXPECT_EQ(d.Take(), "ERASE COMPLETE\r\n");
  EXPECT_FALSE(d.sim.Chip().Secured);
}

TEST(Sim, GangHoldKeepsAFailedSocketOutUntilReleased) {
  Driver d({.GangMode = true, .FailAtAddress = 0x0001});
  d.Send(" NORVANE QM310/40 VERIFY ");
  d.Send(Record(0, {0xFF, 0xFF}) + ":00000001FF");
  EXPECT_EQ(d.Take(), "");  // the other sockets went on
  d.Send("LEDSTATUS");
  EXPECT_EQ(d.Take(), "Trimline Programmer\r\nFAILED\r\n");
  d.Send(" HOLDFAIL  NORVANE QM310/40 SECURITY ");
  EXPECT_EQ(d.Take(), "SECURITY COMPLETE\r\n");
  EXPECT_FALSE(d.sim.Chip(0).Secured);
  EXPECT_TRUE(d.sim.Chip(1).Secured);
  d.Send(" RELEASEFAIL ");
  EXPECT_FALSE(d.sim.Chip(0).Held);
}

TEST(Sim, ResetIsAnnouncedAtPowerUpAndOnDemand) {
  Driver d({.ResetAtPowerUp = true});
  EXPECT_EQ(d.Take(), "RESET\r\n");
  d.Send(" NORVANE QM310/40 READ DEV");
  d.sim.AnnounceReset(d.now);
  EXPECT_EQ(d.Take(), "RESET\r\n");  // the read stream is gone
}

// The read stream over the virtual line, read the way the read operation reads it.
TEST(SimReadStream, StreamsTheChipAndHonoursXoffAndTheAbort) {
  SimProgram s;
  for (int a = 0; a < 0x1000; ++a)
    s.sim.Chip().Rom[static_cast<size_t>(a)] = static_cast<uint8_t>(a);
  bool ok = true;
  s.p().port.SendText(" NORVANE QM310/40 READ DEV", ok);
  s.p().con.DelayMs(1100);
  std::string all;
  uint8_t b = 0;
  while (s.p().port.ReadByte(b))
    all.push_back(static_cast<char>(b));
  EXPECT_EQ(all.substr(0, 13), ":400000000001");
  // XOFF: the programmer stops between two bytes (one may be on the wire already).
  s.p().port.SendByte(0x13, ok);
  s.p().con.DelayMs(5);
  s.p().port.Flush();
  s.p().con.DelayMs(500);
  EXPECT_FALSE(s.p().port.DataWaiting());
  s.p().port.SendByte(0x11, ok);
  s.p().con.DelayMs(20000);
  while (s.p().port.ReadByte(b))
    all.push_back(static_cast<char>(b));
  EXPECT_EQ(all.substr(all.size() - 13), ":00000001FF\r\n");
  EXPECT_EQ(s.sim.RomSize(), 0x1000);

  // ESC and a blank end a stream.
  s.p().port.SendText(" NORVANE QM310/40 READ DEV", ok);
  s.p().con.DelayMs(300);
  s.p().port.SendText("\x1B ", ok);
  s.p().con.DelayMs(200);
  s.p().port.Flush();
  s.p().con.DelayMs(1000);
  EXPECT_FALSE(s.p().port.DataWaiting());
  EXPECT_TRUE(s.sim.ReadAborted());
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace trimlex::test
