// The simulated programmer's core, driven byte by byte with explicit times (no clock), and
// over the virtual line where flow control matters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "ops/chip_status.h"
#include "sim/chip_file.h"
#include "sim/programmer_sim.h"
#include "tests/support/sim_program.h"
#include "tests/support/test_program.h"

namespace trimlex::test {
namespace {

constexpr int64_t kCharUs = 1042;

// Feeds the simulator as a 9600 baud line would, and takes its replies.
struct Driver {
  explicit Driver(SimOptions options = {}) : Sim(std::move(options)) {}
  ProgrammerSim Sim;
  int64_t Now = 0;

  // Sends text with `gapUs` from one character to the next.
  void Send(std::string_view text, int64_t gapUs = kCharUs) {
    for (char c : text) {
      Now += gapUs;
      Sim.Receive(static_cast<uint8_t>(c), Now);
    }
  }
  // Sends a programming record as the program paces it: 50 ms before, 1 ms after each
  // character (the wire takes longer), 30 ms after.
  void SendPaced(std::string_view record) {
    Now += 50000;
    Send(record, kCharUs);
    Now += 30000;
  }
  void Wait(int64_t us) { Now += us; }
  // Everything the simulator says within `forUs`.
  std::string Take(int64_t forUs = 5000000) {
    std::string out;
    const int64_t until = Now + forUs;
    uint8_t b = 0;
    for (int64_t t = Sim.NextTransmitUs(); t <= until; t = Sim.NextTransmitUs()) {
      Now = std::max(Now, t);
      if (!Sim.Transmit(Now, b)) break;
      out.push_back(static_cast<char>(b));
      Now += kCharUs;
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
    SimOptions Options;
    std::string Command;
    std::string Reply;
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
    Driver d(c.Options);
    d.Send(c.Command);
    EXPECT_EQ(d.Take(), c.Reply) << c.Command;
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
  EXPECT_EQ(d.Sim.Chip().Rom[0x0102], 0x30);
  EXPECT_EQ(d.Sim.RomSize(), 0x1000);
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
    const char* What;
    int64_t Pause;  // after the 30 ms that follow the first record
    int64_t CharGap;
    bool Ok;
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
    d.Wait(c.Pause);
    d.Send(Record(0x0010, kCode), c.CharGap);
    EXPECT_EQ(d.Take(), c.Ok ? "" : "PC COMMS ERROR\r\n") << c.What;
    if (!c.Ok) {
      d.Send("LEDSTATUS");
      EXPECT_EQ(d.Take(), "Trimline Programmer\r\nPC COMMS ERROR\r\n") << c.What;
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
    SimOptions Options;
    std::string Verb;
    std::string Reply;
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
    Driver d(c.Options);
    d.Send(" NORVANE QM310/40" + c.Verb);
    EXPECT_EQ(d.Take(), c.Reply) << c.Verb;
  }
}

// A command the programmer does not hear gets no reply and does nothing: LEDSTATUS still tells
// the earlier result (here a failed blank check, then whatever came after), so a step that asks
// only the status passes although its command was lost.
TEST(SimDeaf, AnUnheardCommandLeavesTheEarlierResult) {
  const std::string failed = "Trimline Programmer\r\nFAILED\r\n";
  const std::string completed = "Trimline Programmer\r\nCompleted\r\n";
  struct Case {
    const char* Deaf;
    bool FirstProgrammed;
    std::string AfterFirst;   // status after the first PROGRAM
    std::string VerifyReply;  // to a VERIFY of bytes the chip does not hold
    std::string AfterVerify;
    std::string AfterSecond;  // status after the PROGRAM sent again
  };
  const Case cases[] = {
      {"", true, completed, "VERIFY FAIL\r\n", failed, completed},
      {"PROGRAM", false, failed, "VERIFY FAIL\r\n", failed, failed},
      {"VERIFY", true, completed, "", completed, completed},
      {"PROGRAM,VERIFY", false, failed, "", failed, failed},
      {"PROGRAM:1", false, failed, "VERIFY FAIL\r\n", failed, completed},
      {"VERIFY:1,READ DEV", true, completed, "", completed, completed},
  };
  for (const Case& c : cases) {
    SimOptions options;
    ASSERT_TRUE(std::string_view(c.Deaf).empty() || ParseDeafSpec(c.Deaf, options.Deaf)) << c.Deaf;
    Driver d(std::move(options));
    d.Sim.Chip().Rom[0x0FFF] = 0x00;
    d.Send(" NORVANE QM310/40 BLANK");
    EXPECT_EQ(d.Take(), "BLANK CHECK FAIL\r\n") << c.Deaf;
    const auto program = [&d] {
      d.Send(" NORVANE QM310/40 PROGRAM ");
      d.Wait(300000);
      d.SendPaced(Record(0x0100, kCode));
      d.SendPaced(":00000001FF");
      EXPECT_EQ(d.Take(), "");
      d.Send("LEDSTATUS");
      return d.Take();
    };
    EXPECT_EQ(program(), c.AfterFirst) << c.Deaf;
    EXPECT_EQ(d.Sim.Chip().Rom[0x0102], c.FirstProgrammed ? 0x30 : 0xFF) << c.Deaf;
    d.Send(" NORVANE QM310/40 VERIFY ");
    d.Send(Record(0x0100, {0x55}) + ":00000001FF");
    EXPECT_EQ(d.Take(), c.VerifyReply) << c.Deaf;
    d.Send("LEDSTATUS");
    EXPECT_EQ(d.Take(), c.AfterVerify) << c.Deaf;
    EXPECT_EQ(program(), c.AfterSecond) << c.Deaf;
  }
}

// Every chip command word can be made unheard, and the command words with their limits are
// read from a list.
TEST(SimDeaf, EachCommandWordCanGoUnheard) {
  const struct {
    const char* Word;
    const char* Command;
  } words[] = {{"READ DEV", " READ DEV"},  {"BLANK", " BLANK"},     {"ERASE", " ERASE"},
               {"SECURITY", " SECURITY "}, {"LOCK", " LOCK "},      {"PROGRAM", " PROGRAM "},
               {"VERIFY", " VERIFY "},     {"ENCRYPT", " ENCRYPT "}};
  for (const auto& w : words) {
    SimOptions options{.EmptySocket = true};
    ASSERT_TRUE(ParseDeafSpec(w.Word, options.Deaf)) << w.Word;
    Driver d(std::move(options));
    d.Send(std::string(" NORVANE QM310/40") + w.Command);
    EXPECT_EQ(d.Take(), "") << w.Word;  // heard, it would say SOCKET EMPTY
    EXPECT_EQ(d.Sim.CommandsHeard(), 0) << w.Word;
  }
  std::vector<DeafCommand> deaf;
  ASSERT_TRUE(ParseDeafSpec("PROGRAM:1,READ DEV,VERIFY:12", deaf));
  ASSERT_EQ(deaf.size(), 3u);
  EXPECT_EQ(deaf[0].Verb, "PROGRAM");
  EXPECT_EQ(deaf[0].Times, 1);
  EXPECT_EQ(deaf[1].Verb, "READ DEV");
  EXPECT_EQ(deaf[1].Times, 0);
  EXPECT_EQ(deaf[2].Times, 12);
  for (const char* spec : {"", "program", "READ", "PROGRAM,", "PROGRAM:", "PROGRAM:0", "PROGRAM:-1",
                           "PROGRAM:1x", "TERM READY", "LEDSTATUS"}) {
    std::vector<DeafCommand> none;
    EXPECT_FALSE(ParseDeafSpec(spec, none)) << spec;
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
  EXPECT_EQ(d.Sim.Chip().Rom[3], 0x12);
}

TEST(Sim, BlankCheckFindsProgrammedBytesAndAddressNamesTheFirst) {
  Driver d;
  d.Sim.Chip().Rom[0x0FFF] = 0x00;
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
  EXPECT_EQ(d.Sim.Chip().EncryptionMask, 0x3F);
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
  EXPECT_TRUE(d.Sim.Chip().Secured);
  EXPECT_EQ(d.Sim.Chip().Rom[0xBFFF], 0xFF);  // not code
  d.Send(" NORVANE QM9X490/40 ERASE");
  EXPECT_EQ(d.Take(), "ERASE COMPLETE\r\n");
  EXPECT_FALSE(d.Sim.Chip().Secured);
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
  EXPECT_FALSE(d.Sim.Chip(0).Secured);
  EXPECT_TRUE(d.Sim.Chip(1).Secured);
  d.Send(" RELEASEFAIL ");
  EXPECT_FALSE(d.Sim.Chip(0).Held);
}

TEST(Sim, ResetIsAnnouncedAtPowerUpAndOnDemand) {
  Driver d({.ResetAtPowerUp = true});
  EXPECT_EQ(d.Take(), "RESET\r\n");
  d.Send(" NORVANE QM310/40 READ DEV");
  d.Sim.AnnounceReset(d.Now);
  EXPECT_EQ(d.Take(), "RESET\r\n");  // the read stream is gone
}

// A garbled read record differs from the clean stream in one bit of one character of the
// record chosen: the second length digit, the last address digit or the first data digit.
TEST(Sim, ReadStreamGarblesTheChosenCharacterOfTheChosenRecord) {
  const auto stream = [](SimOptions options) {
    Driver d(std::move(options));
    d.Send(" NORVANE QM310/40 READ DEV");
    return d.Take(20000000);
  };
  const std::string clean = stream({});
  ASSERT_EQ(clean.substr(clean.size() - 13), ":00000001FF\r\n");
  constexpr size_t kLine = 141;  // ":40", address, type, 64 bytes, checksum, CR LF
  const struct {
    GarbledField Field;
    size_t At;
  } cases[] = {{GarbledField::Length, 2}, {GarbledField::Address, 6}, {GarbledField::Data, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.At);
    const std::string garbled = stream({.GarbledRecord = 2, .GarbledIn = c.Field});
    ASSERT_EQ(garbled.size(), clean.size());
    for (size_t i = 0; i < clean.size(); ++i) {
      const int flipped = i == 2 * kLine + c.At ? 0x01 : 0;
      ASSERT_EQ(garbled[i] ^ clean[i], flipped) << i;
    }
  }
}

// The read stream over the virtual line, read the way the read operation reads it.
TEST(SimReadStream, StreamsTheChipAndHonoursXoffAndTheAbort) {
  SimProgram s;
  for (int a = 0; a < 0x1000; ++a)
    s.Sim.Chip().Rom[static_cast<size_t>(a)] = static_cast<uint8_t>(a);
  bool ok = true;
  s.p().Port.SendText(" NORVANE QM310/40 READ DEV", ok);
  s.p().Con.DelayMs(1100);
  std::string all;
  uint8_t b = 0;
  while (s.p().Port.ReadByte(b))
    all.push_back(static_cast<char>(b));
  EXPECT_EQ(all.substr(0, 13), ":400000000001");
  // XOFF: the programmer stops between two bytes (one may be on the wire already).
  s.p().Port.SendByte(0x13, ok);
  s.p().Con.DelayMs(5);
  s.p().Port.Flush();
  s.p().Con.DelayMs(500);
  EXPECT_FALSE(s.p().Port.DataWaiting());
  s.p().Port.SendByte(0x11, ok);
  s.p().Con.DelayMs(20000);
  while (s.p().Port.ReadByte(b))
    all.push_back(static_cast<char>(b));
  EXPECT_EQ(all.substr(all.size() - 13), ":00000001FF\r\n");
  EXPECT_EQ(s.Sim.RomSize(), 0x1000);

  // ESC and a blank end a stream.
  s.p().Port.SendText(" NORVANE QM310/40 READ DEV", ok);
  s.p().Con.DelayMs(300);
  s.p().Port.SendText("\x1B ", ok);
  s.p().Con.DelayMs(200);
  s.p().Port.Flush();
  s.p().Con.DelayMs(1000);
  EXPECT_FALSE(s.p().Port.DataWaiting());
  EXPECT_TRUE(s.Sim.ReadAborted());
  EXPECT_TRUE(ok);
}

// ---- The chip file ----

TEST(SimChipFile, TheChipLastsFromOneSimulatorToTheNext) {
  const TempCurrentDir dir;
  {
    Driver first({.ChipFile = "CHIP"});
    EXPECT_NE(dir.ReadFile("CHIP").find("socket chip\n"), std::string::npos)
        << "a missing file is made with the chip the simulator starts with";
    first.Send(" NORVANE QM310/40 PROGRAM ");
    first.Wait(300000);
    first.SendPaced(Record(0x0100, kCode));
    first.SendPaced(":00000001FF");
    first.Send(" NORVANE QM310/40 LOCK ");
    EXPECT_EQ(first.Take(), "LOCK COMPLETE\r\n");
  }
  Driver second({.ChipFile = "CHIP"});
  EXPECT_EQ(second.Sim.Chip().Rom[0x0102], 0x30);
  EXPECT_TRUE(second.Sim.Chip().EncryptionLocked);
  second.Send(" NORVANE QM310/40 VERIFY ");
  second.Wait(50000);
  second.Send(Record(0x0100, kCode) + ":00000001FF LEDSTATUS");
  EXPECT_EQ(second.Take(), "Trimline Programmer\r\nCompleted\r\n");
}

TEST(SimChipFile, AChipSwappedInTheFileIsTakenAtTheNextOperation) {
  const TempCurrentDir dir;
  Driver d({.ChipFile = "CHIP"});
  SocketContent programmed;
  programmed.Chip.Rom[0x0FFF] = 0x00;
  struct Case {
    std::string What;
    std::optional<SocketContent> Put;  // none: text that is no chip file
    std::string Reply;
  };
  const Case cases[] = {
      {"emptied", SocketContent{.Empty = true, .Chip = {}}, "SOCKET EMPTY\r\n"},
      {"a blank chip", SocketContent{}, "BLANK CHECK COMPLETE\r\n"},
      {"a programmed chip", programmed, "BLANK CHECK FAIL\r\n"},
      {"half-written: the chip stays", std::nullopt, "BLANK CHECK FAIL\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.Put) {
      std::string problem;
      ASSERT_TRUE(WriteChipFile("CHIP", *c.Put, problem)) << problem;
    } else {
      dir.WriteFile("CHIP", "trimlex8-sim chip 1\nsocket ch");
    }
    d.Send(" NORVANE QM310/40 BLANK");
    EXPECT_EQ(d.Take(), c.Reply);
  }
}

// The hands-free look into the socket (READ DEV, stopped after its first line) once a second:
// it sees each swap of the chip file, and never writes the file back, not even over a swap made
// while its stream ran.
TEST(SimChipFile, ALookSeesEachSwapAndLeavesTheFileAsSwapped) {
  const TempCurrentDir dir;
  Driver d({.ChipFile = "CHIP"});
  std::string problem;
  const auto look = [&d] {
    d.Send(" NORVANE QM310/40 READ DEV");
    const std::string line = d.Take(1200000);
    d.Send("\x1b ");
    d.Take(200000);
    return line.substr(0, line.find('\n') + 1);
  };
  ASSERT_TRUE(WriteChipFile("CHIP", SocketContent{.Empty = true, .Chip = {}}, problem));
  EXPECT_EQ(look(), "SOCKET EMPTY\r\n");
  ASSERT_TRUE(WriteChipFile("CHIP", SocketContent{}, problem));
  const std::string blank = dir.ReadFile("CHIP");
  EXPECT_EQ(look().substr(0, 3), ":40");
  EXPECT_EQ(dir.ReadFile("CHIP"), blank);
  // Taken out while the stream runs: the end of the stream keeps the file as swapped.
  d.Send(" NORVANE QM310/40 READ DEV");
  d.Take(1200000);
  ASSERT_TRUE(WriteChipFile("CHIP", SocketContent{.Empty = true, .Chip = {}}, problem));
  const std::string emptied = dir.ReadFile("CHIP");
  d.Send("\x1b ");
  d.Take(200000);
  EXPECT_EQ(dir.ReadFile("CHIP"), emptied);
  EXPECT_EQ(look(), "SOCKET EMPTY\r\n");
}

TEST(SimChipFile, TheSimulatorNeverWritesThroughALink) {
  const TempCurrentDir dir;
  dir.WriteFile("ELSEWHERE", "kept\n");
  std::filesystem::create_symlink("ELSEWHERE", "CHIP");
  EXPECT_EQ(ChipFileProblem("CHIP"), "CHIP: a symbolic link");
  Driver d({.ChipFile = "CHIP"});
  d.Send(" NORVANE QM310/40 SECURITY ");
  EXPECT_EQ(d.Take(), "SECURITY COMPLETE\r\n");
  EXPECT_EQ(dir.ReadFile("ELSEWHERE"), "kept\n");
  EXPECT_TRUE(std::filesystem::is_symlink("CHIP"));
}

TEST(SimChipFile, TextKeepsEveryStateAndRefusesWhatIsNoChipFile) {
  SocketContent content;
  content.Chip.Rom[0x0041] = 0x5A;
  content.Chip.Rom[SimChip::kMaxRom - 1] = 0x00;
  content.Chip.Encryption[3] = 0x12;
  content.Chip.EncryptionMask = 0x3F;
  content.Chip.EncryptionLocked = true;
  content.Chip.Secured = true;
  const std::string text = ChipFileText(content);
  const std::optional<SocketContent> back = ParseChipFile(text);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->Empty);
  EXPECT_EQ(back->Chip.Rom, content.Chip.Rom);
  EXPECT_EQ(back->Chip.Encryption, content.Chip.Encryption);
  EXPECT_EQ(back->Chip.EncryptionMask, 0x3F);
  EXPECT_TRUE(back->Chip.EncryptionLocked && back->Chip.Secured);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8) << "two ROM lines: " << text;

  const std::string head = "trimlex8-sim chip 1\n";
  const std::string_view bad[] = {
      "",
      "trimlex8-sim chip 2\nsocket chip\n",
      "trimlex8-sim chip 1\nsocket maybe\n",
      "trimlex8-sim chip 1\nsecured yes\n",
      "trimlex8-sim chip 1\nencryption-mask 7\n",
      "trimlex8-sim chip 1\nencryption FF\n",
      "trimlex8-sim chip 1\nrom 0010 00\n",
      "trimlex8-sim chip 1\nrom C000 00\n",
      "trimlex8-sim chip 1\nsocket chip extra\n",
      "trimlex8-sim chip 1\ncolour red\n",
  };
  for (std::string_view text : bad)
    EXPECT_FALSE(ParseChipFile(text)) << text;
  EXPECT_TRUE(ParseChipFile(head + "socket empty\n").value().Empty);
}

}  // namespace
}  // namespace trimlex::test
