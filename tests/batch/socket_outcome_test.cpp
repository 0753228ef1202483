// What each batch command makes of the chip in the socket: the programmer simulated in virtual
// time, the operations as the batch commands run them with their front end, and the verdict,
// the lot's tally and the serial number's fate taken from what the operation told.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_front.h"
#include "batch/exit_codes.h"
#include "batch/lot_tally.h"
#include "batch/progress.h"
#include "batch/serial_chips.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/testing/headless.h"
#include "host/testing/virtual_line.h"
#include "link/programmer.h"
#include "link/serial_port.h"
#include "ops/auto_sequence.h"
#include "ops/blank_security.h"
#include "ops/chip_status.h"
#include "ops/op_context.h"
#include "ops/outcome.h"
#include "ops/program_verify.h"
#include "ops/read_device.h"
#include "ops/socket_probe.h"
#include "ops/verify_read_back.h"
#include "sim/programmer_sim.h"

namespace trimlex::batch {
namespace {

// Hands every byte the program sends to `OnByte` on its way to the simulator.
class Tap : public LinePeer {
 public:
  Tap(LinePeer& inner, std::function<void(uint8_t)>& onByte) : inner_(inner), onByte_(onByte) {}
  void Receive(uint8_t b, int64_t nowUs) override {
    if (onByte_) onByte_(b);
    inner_.Receive(b, nowUs);
  }
  bool Transmit(int64_t nowUs, uint8_t& b) override { return inner_.Transmit(nowUs, b); }
  int64_t NextTransmitUs() const override { return inner_.NextTransmitUs(); }

 private:
  LinePeer& inner_;
  std::function<void(uint8_t)>& onByte_;
};

// One bench: the simulated programmer on a virtual line, greeted as a batch command greets it,
// with an image of 256 bytes in the buffer and the batch front end noting the outcome.
struct Station {
  Station(const SimOptions& sim, int device)
      : Sim(sim), Port(Line, Host.Console), Programmer(Port, Host.Console), Device(device) {
    Line.Bind(Host.Clock);
    Host.Clock.Attach(&Host.Keyboard, &Line.Ring());
    Line.AttachPeer(1, &Wire);
    Port.Open(1, 9600, 'N', 8, 1);
    Buf.RomBuffer.assign(kRomBufferSize, 0xFF);
    for (int a = 0; a < 256; ++a)
      Buf.RomBuffer[static_cast<size_t>(a)] = static_cast<uint8_t>(a % 0xFF);
    ComputeBufferStatistics(Buf, DeviceTable::Entry(device).RomSize);
    const OpContext c = Ops();
    TermReadyHandshake(c);
    CollectStatus(c);
    QueryFirmware(c);
  }

  OpContext Ops() {
    return OpContext{Programmer, Link,     Flags, Buf,  Device, DeviceTable::Entry(Device),
                     "/40",      Settings, Front, Notes};
  }

  // Runs `command` as the batch command runs it; the outcome of the command, or of its one pass.
  Outcome Run(const std::string& command) {
    const OpContext c = Ops();
    std::optional<Outcome> pass;
    Front.passOver = [&](const Outcome& o) {
      pass = o;
      Sent = Front.ImageSent;
    };
    Outcome o;
    if (command == "blank" || command == "erase") o = BlankOrErase(c);
    if (command == "program") {
      o = ProgramChip(c);
      if (Link.LinkState == trimlex::Link::Complete) o = VerifyChip(c);
    }
    if (command == "verify") o = VerifyChip(c);
    if (command == "read") o = ReadDevice(c);
    if (command == "auto") o = AutoSequence(c);
    if (pass) return *pass;
    Sent = Front.ImageSent;
    return o;
  }

  HeadlessHost Host;
  VirtualLine Line;
  ProgrammerSim Sim;
  std::function<void(uint8_t)> OnByte;
  Tap Wire{Sim, OnByte};
  SerialPort Port;
  trimlex::Programmer Programmer;
  LinkStatus Link;
  OpsState Flags;
  BufferState Buf;
  BatchAnswers Answers;
  Progress Quiet{stderr, true, false};
  BatchFront Front{Answers, Quiet};
  OperationNotes Notes;
  int Device;
  OpSettings Settings;
  bool Sent = false;  // a record of the image went to the chip
};

enum class Chip { Good, Empty, Faulty, Secured, Foreign, FailsAt5, Programmed };

SimOptions SimFor(Chip chip) {
  SimOptions o;
  o.EmptySocket = chip == Chip::Empty;
  o.FaultyChip = chip == Chip::Faulty;
  o.SecuredChip = chip == Chip::Secured;
  o.ForeignPart = chip == Chip::Foreign;
  if (chip == Chip::FailsAt5) o.FailAtAddress = 5;
  return o;
}

constexpr int kOtp = 1;      // QM310
constexpr int kEeprom = 13;  // QM3660
constexpr bool kCounted = true;

struct Case {
  const char* What;
  Chip In;
  const char* Command;
  int Device;
  int Status;  // the exit status
  const char* Reason;
  const char* Cause;
  bool InLot;              // the chip takes a place in the lot
  SerialState Burn;        // the fate of its serial number with --serial-failed=burn
  SerialState Reuse;       // and with --serial-failed=reuse
  bool Interrupt = false;  // a termination signal is noted before the operation
};

// The socket's states against the commands: every socket word gives exit 5 and its reason by
// name, a chip that never got a record of the image gives its number back, and only a judged
// chip takes a place in the lot.
TEST(SocketOutcome, EveryCommandNamesWhatItFoundInTheSocket) {
  using enum SerialState;
  const Case cases[] = {
      {"good chip, auto", Chip::Good, "auto", kOtp, Code(Exit::Pass), "", "", kCounted, Used, Used},
      {"empty socket, blank", Chip::Empty, "blank", kOtp, Code(Exit::Socket), "EMPTY SOCKET",
       "empty-socket", !kCounted, Free, Free},
      {"empty socket, erase", Chip::Empty, "erase", kEeprom, Code(Exit::Socket), "EMPTY SOCKET",
       "empty-socket", !kCounted, Free, Free},
      {"empty socket, program", Chip::Empty, "program", kOtp, Code(Exit::Socket), "EMPTY SOCKET",
       "empty-socket", !kCounted, Free, Free},
      {"empty socket, read", Chip::Empty, "read", kOtp, Code(Exit::Socket), "EMPTY SOCKET",
       "empty-socket", !kCounted, Free, Free},
      {"empty socket, auto", Chip::Empty, "auto", kOtp, Code(Exit::Socket), "EMPTY SOCKET",
       "empty-socket", !kCounted, Free, Free},
      {"empty socket, auto, erasable", Chip::Empty, "auto", kEeprom, Code(Exit::Socket),
       "EMPTY SOCKET", "empty-socket", !kCounted, Free, Free},
      {"faulty chip, blank", Chip::Faulty, "blank", kOtp, Code(Exit::Socket), "FAULTY DEVICE",
       "faulty", kCounted, Free, Free},
      {"faulty chip, auto", Chip::Faulty, "auto", kOtp, Code(Exit::Socket), "FAULTY DEVICE",
       "faulty", kCounted, Free, Free},
      {"faulty chip, auto, erasable", Chip::Faulty, "auto", kEeprom, Code(Exit::Socket),
       "FAULTY DEVICE", "faulty", kCounted, Free, Free},
      {"secured chip, auto", Chip::Secured, "auto", kOtp, Code(Exit::Socket), "SECURED", "secured",
       kCounted, Free, Free},
      {"foreign part, program", Chip::Foreign, "program", kOtp, Code(Exit::Socket),
       "foreign part refused", "foreign-part", !kCounted, Free, Free},
      {"foreign part, auto", Chip::Foreign, "auto", kOtp, Code(Exit::Socket),
       "foreign part refused", "foreign-part", !kCounted, Free, Free},
      {"failing location, blank check of auto", Chip::FailsAt5, "auto", kOtp,
       Code(Exit::ChipFailed), "FAIL", "blank-check", kCounted, Free, Free},
      {"failing location, program", Chip::FailsAt5, "program", kOtp, Code(Exit::ChipFailed), "FAIL",
       "program", kCounted, Burnt, Free},
      {"programmed chip, blank", Chip::Programmed, "blank", kOtp, Code(Exit::ChipFailed), "FAIL",
       "blank-check", kCounted, Free, Free},
      {"blank chip, verify", Chip::Good, "verify", kOtp, Code(Exit::ChipFailed), "FAIL",
       "verify-mismatch", kCounted, Free, Free},
      {"interrupted while programming, auto", Chip::Good, "auto", kOtp, 130, "USER TERMINATED",
       "interrupted", !kCounted, Burnt, Burnt, true},
      {"interrupted while programming, program", Chip::Good, "program", kOtp, 130,
       "USER TERMINATED", "interrupted", !kCounted, Burnt, Burnt, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    Station s(SimFor(k.In), k.Device);
    if (k.In == Chip::Programmed) s.Sim.Chip().Rom[7] = 0x12;
    std::atomic<int> signal{0};
    s.Answers.Interrupted = &signal;
    // SIGINT as the first record of the image reaches the programmer.
    if (k.Interrupt) s.OnByte = [&signal](uint8_t b) { signal = b == ':' ? 2 : signal.load(); };
    const Outcome o = s.Run(k.Command);
    // A signal's exit status is 128 + the signal, whatever the outcome, as the command gives it.
    const int code = signal != 0 ? 128 + signal : Code(ExitOfResult(o.Result));
    EXPECT_EQ(code, k.Status);
    EXPECT_EQ(o.Reason, k.Reason);
    EXPECT_EQ(o.Cause, k.Cause);
    LotTally lot{10, 0, 0};
    lot.Add(code, o.Cause);
    EXPECT_EQ(lot.Left() == 9, k.InLot);
    const bool chipFailed = code == Code(Exit::ChipFailed) || code == Code(Exit::Socket);
    EXPECT_EQ(SerialFate(code == 0, chipFailed, s.Sent, false), k.Burn);
    EXPECT_EQ(SerialFate(code == 0, chipFailed, s.Sent, true), k.Reuse);
  }
}

// The look into the socket that info takes: it tells each socket word apart on either kind of
// device, leaves the chip as it was, and leaves the programmer ready for the next command.
TEST(SocketProbe, TellsTheSocketApartAndChangesNothing) {
  struct Probe {
    const char* What;
    Chip In;
    int Device;
    SocketState Seen;
  };
  const Probe cases[] = {
      {"blank chip", Chip::Good, kOtp, SocketState::Chip},
      {"programmed chip", Chip::Programmed, kOtp, SocketState::Chip},
      {"programmed chip, erasable", Chip::Programmed, kEeprom, SocketState::Chip},
      {"empty socket", Chip::Empty, kOtp, SocketState::Empty},
      {"empty socket, erasable", Chip::Empty, kEeprom, SocketState::Empty},
      {"faulty chip", Chip::Faulty, kOtp, SocketState::Faulty},
      {"faulty chip, erasable", Chip::Faulty, kEeprom, SocketState::Faulty},
      {"secured chip", Chip::Secured, kOtp, SocketState::Secured},
      {"secured chip, erasable", Chip::Secured, kEeprom, SocketState::Secured},
      // The programmer names a foreign part only when told to program it.
      {"foreign part", Chip::Foreign, kOtp, SocketState::Chip},
  };
  for (const Probe& k : cases) {
    SCOPED_TRACE(k.What);
    Station s(SimFor(k.In), k.Device);
    if (k.In == Chip::Programmed) s.Sim.Chip().Rom[7] = 0x12;
    const SimChip before = s.Sim.Chip();
    const LinkStatus link = s.Link;
    EXPECT_EQ(ProbeSocket(s.Ops()), k.Seen);
    EXPECT_EQ(s.Sim.Chip().Rom, before.Rom);
    EXPECT_EQ(s.Sim.Chip().Secured, before.Secured);
    EXPECT_EQ(s.Link.LinkState, link.LinkState);
    if (k.In == Chip::Good) {
      EXPECT_TRUE(s.Sim.ReadAborted());
      EXPECT_EQ(s.Run("blank").Result, "pass");  // the programmer takes the next command
    }
  }
  Station silent(SimOptions{.Silent = true}, kOtp);
  EXPECT_EQ(ProbeSocket(silent.Ops()), SocketState::Unknown);
}

// The verify step by read-back, the programmer deaf to chosen commands: a chip passes only when
// it was read back whole and holds the image, whatever the programmer's status lines said; the
// first difference fails it with its address and the byte read. The programmer's VERIFY is not
// sent, nor READ DEV with the programmer's VERIFY chosen.
TEST(ReadBackVerify, AChipPassesOnlyWhenItsContentsAreTheImage) {
  struct Deafness {
    const char* What;
    const char* Deaf;
    const char* Command;
    const char* Result;
    const char* Cause;
    std::optional<uint16_t> At;
    bool ReadBack = true;  // the chip was read back
  };
  const Deafness cases[] = {
      {"hears all, program", "", "program", "pass", "", {}},
      {"hears all, auto", "", "auto", "pass", "", {}},
      // A command of its own finds no result in the status after a PROGRAM not heard: no verify
      // follows. In the sequence the blank check's result still stands, and the read-back tells.
      {"program and verify not heard, program",
       "PROGRAM,VERIFY",
       "program",
       "link",
       "link-fault",
       {},
       false},
      {"program and verify not heard, auto", "PROGRAM,VERIFY", "auto", "chip failed",
       "verify-mismatch", 0},
      {"program not heard, program", "PROGRAM", "program", "link", "link-fault", {}, false},
      {"program not heard, auto", "PROGRAM", "auto", "chip failed", "verify-mismatch", 0},
      // No VERIFY is sent: the chip that was programmed is proven by its contents.
      {"verify not heard, program", "VERIFY", "program", "pass", "", {}},
      {"verify not heard, auto", "VERIFY", "auto", "pass", "", {}},
      // Silence where the chip's contents should stream proves nothing: the line is at fault.
      {"read back not heard, program", "READ DEV", "program", "link", "link-fault", {}},
      {"read back not heard, auto", "READ DEV", "auto", "link", "link-fault", {}},
  };
  for (const Deafness& k : cases) {
    SCOPED_TRACE(k.What);
    SimOptions sim;
    if (*k.Deaf != '\0') {
      ASSERT_TRUE(ParseDeafSpec(k.Deaf, sim.Deaf));
    }
    Station s(sim, kOtp);
    s.Settings.VerifyByReadBack = true;
    s.Settings.VerifyAll = false;
    std::string sent;
    s.OnByte = [&sent](uint8_t b) { sent += static_cast<char>(b); };
    const Outcome o = s.Run(k.Command);
    EXPECT_EQ(o.Result, k.Result);
    EXPECT_EQ(o.Cause, k.Cause);
    EXPECT_EQ(o.FailAddress, k.At);
    EXPECT_EQ(o.ChipByte, k.At ? std::optional<uint8_t>(0xFF) : std::nullopt);  // blank chip
    EXPECT_EQ(sent.find(" VERIFY "), std::string::npos);
    EXPECT_EQ(sent.find(" READ DEV") != std::string::npos, k.ReadBack);
  }

  Station programmer(SimOptions{}, kOtp);
  std::string sent;
  programmer.OnByte = [&sent](uint8_t b) { sent += static_cast<char>(b); };
  EXPECT_EQ(programmer.Run("program").Result, "pass");
  EXPECT_NE(sent.find(" VERIFY "), std::string::npos);
  EXPECT_EQ(sent.find(" READ DEV"), std::string::npos);
}

// The programmer's VERIFY with a greeting before each chip command: the greeting clears the
// programmer's last result, so a command it never heard finds none in the status, not the
// "Completed" of the command before. A gang programmer is not greeted: it would release the
// sockets it holds failed.
TEST(ProgrammersVerify, AGreetingBeforeEachCommandLeavesNoResultStanding) {
  struct Deafness {
    const char* What;
    const char* Deaf;
    const char* Command;
    bool Gang;
    const char* Result;
    int Greetings = -1;  // TERM READY sent during the command, where the case counts them
  };
  const Deafness cases[] = {
      // The first command follows the station's own greeting.
      {"hears all, auto", "", "auto", false, "pass", 2},
      {"hears all, program", "", "program", false, "pass", 1},
      {"verify not heard, auto", "VERIFY", "auto", false, "link"},
      {"verify not heard, program", "VERIFY", "program", false, "link"},
      {"program not heard, auto", "PROGRAM", "auto", false, "link"},
      {"program and verify not heard, auto", "PROGRAM,VERIFY", "auto", false, "link"},
      {"hears all, gang", "", "auto", true, "pass", 0},
  };
  for (const Deafness& k : cases) {
    SCOPED_TRACE(k.What);
    SimOptions sim{.GangMode = k.Gang};
    if (*k.Deaf != '\0') {
      ASSERT_TRUE(ParseDeafSpec(k.Deaf, sim.Deaf));
    }
    Station s(sim, kOtp);
    s.Settings.VerifyAll = false;
    s.Settings.ClearResultFirst = true;
    std::string sent;
    s.OnByte = [&sent](uint8_t b) { sent += static_cast<char>(b); };
    EXPECT_EQ(s.Run(k.Command).Result, k.Result);
    int greetings = 0;
    for (size_t at = sent.find("TERM READY"); at != std::string::npos;
         at = sent.find("TERM READY", at + 1))
      ++greetings;
    if (k.Greetings >= 0) {
      EXPECT_EQ(greetings, k.Greetings);
    }
  }
}

// What the read-back compares: every location, or only the image's defined ones; the first that
// differs is named with the byte read there.
TEST(ReadBackVerify, TheFirstDifferenceAmongTheComparedLocationsFailsTheChip) {
  struct Difference {
    const char* What;
    bool VerifyAll;
    int Address;   // where the chip differs from the image
    uint8_t Byte;  // what it holds there, in plain
    const char* Result;
    bool Encrypted = false;  // the chip's array holds the table in use: it reads out encrypted
  };
  const Difference cases[] = {
      {"a defined location", false, 9, 0x5A, "chip failed"},
      {"a defined location, every location compared", true, 200, 0x00, "chip failed"},
      {"an undefined location, defined ones compared", false, 300, 0x00, "pass"},
      {"an undefined location, every location compared", true, 300, 0x00, "chip failed"},
      {"the chip read out encrypted, as the image", false, 300, 0xFF, "pass", true},
      {"the chip read out encrypted, an undefined location", false, 300, 0x00, "chip failed", true},
  };
  for (const Difference& k : cases) {
    SCOPED_TRACE(k.What);
    Station s(SimOptions{}, kOtp);
    s.Settings.VerifyByReadBack = true;
    s.Settings.VerifyAll = k.VerifyAll;
    std::copy_n(s.Buf.RomBuffer.begin(), s.Ops().Entry.RomSize, s.Sim.Chip().Rom.begin());
    s.Sim.Chip().Rom[static_cast<size_t>(k.Address)] = k.Byte;
    if (k.Encrypted) {
      for (size_t i = 0; i < s.Buf.EncryptionBuffer.size(); ++i)
        s.Buf.EncryptionBuffer[i] = static_cast<uint8_t>(0x10 + i);
      s.Buf.EncBufferEmpty = false;
      s.Settings.Encrypting = true;
      s.Sim.Chip().Encryption = s.Buf.EncryptionBuffer;
      s.Sim.Chip().EncryptionMask = s.Ops().Entry.EncryptionMask;
    }
    const std::vector<uint8_t> buffer = s.Buf.RomBuffer;
    const Outcome o = s.Run("verify");
    EXPECT_EQ(o.Result, k.Result);
    EXPECT_EQ(s.Buf.RomBuffer, buffer);  // the copy read back is not the ROM buffer
    if (o.Result == "pass") {
      continue;
    }
    EXPECT_EQ(o.Cause, "verify-mismatch");
    EXPECT_EQ(o.FailAddress, k.Address);
    EXPECT_EQ(o.ChipByte, k.Byte);
  }
}

}  // namespace
}  // namespace trimlex::batch
