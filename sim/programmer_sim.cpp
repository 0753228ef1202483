/*
 * Plays the programmer's end of the serial line, on a clock that the caller passes in. Received
 * bytes first go through flow control and the abort, then, depending on mode_, build up a command
 * or a record; a finished one acts on chips_ at once. Replies wait in out_ with the time they fall
 * due until Transmit hands them over. A stream command leaves Idle, and its end record, a failure
 * or an abort returns there. Socket 1 can be backed by a chip file, loaded before an operation
 * looks at the chip and saved once the programmer is idle again.
 */
#include "sim/programmer_sim.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "devices/device_table.h"
#include "host/file_system.h"
#include "link/protocol.h"
#include "sim/chip_file.h"

namespace trimlex {

namespace {

using line_char::kEsc;
using line_char::kXoff;
using line_char::kXon;
constexpr size_t kMaxCommand = 256;
constexpr int kReadLineBytes = 64;
// Blank check and erase take this long per 4 KB of ROM; the other timed commands take kShortUs.
constexpr int64_t kBusyUsPer4K = 250000;
constexpr int64_t kShortUs = 100000;
// The firmware burns a byte per character and a record after its last character: characters
// of a data record must come at least 1 ms apart, and a record at least 30 ms + 50 ms after the
// one before (50 ms after the command for the first). Measured with 10% slack for the timing
// of a real line.
constexpr int64_t kCharPacingUs = 900;
constexpr int64_t kFirstRecordGapUs = 45000;
// 30 ms + 50 ms less 10% is 72 ms.
constexpr int64_t kRecordGapUs = 72000;

// The blanks belong to the verbs, as a command runs on the byte that completes an exact match: "
// ERASE" on its last letter, " PROGRAM " on the blank after it.
constexpr std::string_view kVerbs[] = {" READ DEV", " BLANK",    " ERASE",   " SECURITY ",
                                       " LOCK ",    " PROGRAM ", " VERIFY ", " ENCRYPT "};

// The verb of a chip command as its command word: " PROGRAM " is PROGRAM.
std::string_view VerbWord(std::string_view verb) {
  const size_t first = verb.find_first_not_of(' ');
  return verb.substr(first, verb.find_last_not_of(' ') + 1 - first);
}

// Where in a record line the character of a garbled field is.
size_t GarbledAt(GarbledField field) {
  // A record line is a colon, two digits of length, four of address, two of type, then the data.
  // Position 2 is thus the low digit of the length, 6 the last digit of the address and 9 the
  // first digit of the data.
  switch (field) {
    case GarbledField::Length:
      return 2;
    case GarbledField::Address:
      return 6;
    case GarbledField::Data:
      return 9;
  }
  return 0;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Both characters must exist and be hex digits; HandleRecordByte refuses others before they get
// into a record.
int HexByte(std::string_view text, size_t at) {
  return HexDigit(text[at]) * 16 + HexDigit(text[at + 1]);
}

std::string Hex(unsigned value, int width) {
  char text[8];
  std::snprintf(text, sizeof text, "%0*X", width, value);
  return text;
}

// The device of the table whose name the command carries (0 when none).
int DeviceNamed(std::string_view name) {
  // Table entries are numbered from 1, which leaves 0 free to mean no match.
  for (int n = 1; n <= kDeviceCount; ++n)
    if (DeviceTable::Entry(n).DisplayName == name) return n;
  return 0;
}

}  // namespace

// "PROGRAM:2,ERASE" gives PROGRAM with Times 2 and ERASE with Times 0, which Hears takes as deaf
// each time. An empty item is refused. On false, the items before the bad one are already in deaf.
bool ParseDeafSpec(std::string_view spec, std::vector<DeafCommand>& deaf) {
  for (;;) {
    const size_t comma = spec.find(',');
    const std::string_view item = spec.substr(0, comma);
    const size_t colon = item.find(':');
    const std::string_view word = item.substr(0, colon);
    if (std::none_of(std::begin(kVerbs), std::end(kVerbs),
                     [word](std::string_view verb) { return VerbWord(verb) == word; }))
      return false;
    DeafCommand command{std::string(word), 0};
    if (colon != std::string_view::npos) {
      const std::string_view times = item.substr(colon + 1);
      const char* end = times.data() + times.size();
      const auto [ptr, ec] = std::from_chars(times.data(), end, command.Times);
      // The number must fill the rest of the item, so "2x" and an empty count fail. 0 is refused
      // because it stands for a command without a count.
      if (times.empty() || ec != std::errc{} || ptr != end || command.Times < 1) return false;
    }
    deaf.push_back(std::move(command));
    if (comma == std::string_view::npos) return true;
    spec = spec.substr(comma + 1);
  }
}

// The number of sockets is read from options_, not from the moved-from parameter, so options_ must
// be declared before chips_ in the class. Without gang mode there is one socket, and in gang mode
// at least one.
ProgrammerSim::ProgrammerSim(SimOptions options)
    : options_(std::move(options)),
      chips_(static_cast<size_t>(options_.GangMode ? std::max(1, options_.GangSockets) : 1)) {
  // Set before the chip file is looked at: a valid file overrides this mark, and a missing file is
  // created with it.
  chips_[0].Secured = options_.SecuredChip;
  TakeChipFromFile();
  if (options_.ResetAtPowerUp) Say("RESET\r\n", options_.ReplyLatencyUs);
}

void ProgrammerSim::AnnounceReset(int64_t nowUs) {
  // The reset empties out_, so it has to come before the announcement is queued.
  ResetSession();
  Say("RESET\r\n", nowUs + options_.ReplyLatencyUs);
}

// Forgets the session but not the chips' content. commandsSent_ is kept as well, so the counts
// that Hears compares run on across resets.
void ProgrammerSim::ResetSession() {
  out_.clear();
  command_.clear();
  record_.clear();
  mode_ = Mode::Idle;
  lastResult_ = Result::None;
  identifyOff_ = false;
  xoff_ = false;
  escPending_ = false;
  failAddress_ = -1;
  for (SimChip& chip : chips_)
    chip.Failed = chip.Held = false;
}

// ---- The chip file ----

void ProgrammerSim::TakeChipFromFile() {
  if (options_.ChipFile.empty()) return;
  const std::optional<std::string> text =
      files::ReadRegularFile(options_.ChipFile, kMaxChipFileBytes);
  // With no file to read, the chip held here is written out to start one.
  if (!text) {
    KeepChipInFile();
    return;
  }
  // Unchanged text leaves socket 1 alone, including its Failed and Held marks, which a reload
  // would replace.
  if (*text == chipText_) return;
  // A file that is no chip file (one being written by hand, say) leaves the chip as it is.
  std::optional<SocketContent> content = ParseChipFile(*text);
  if (!content) return;
  chips_[0] = std::move(content->Chip);
  socketEmpty_ = content->Empty;
  chipText_ = *text;
}

void ProgrammerSim::KeepChipInFile() {
  // Cleared before the write is tried, so a failing write is not repeated on each byte that
  // follows.
  chipTouched_ = false;
  if (options_.ChipFile.empty()) return;
  std::string text = ChipFileText(SocketContent{socketEmpty_, chips_[0]});
  // chipText_ is the text last loaded or written. It moves on only after a successful write; when
  // one fails, the older text in the file still equals it, and TakeChipFromFile does not bring the
  // old chip back.
  if (text == chipText_) return;
  // A file that cannot be written leaves the chip in the simulator only.
  if (std::string problem; files::ReplaceFile(options_.ChipFile, text, problem))
    chipText_ = std::move(text);
}

// ---- The line ----

void ProgrammerSim::Receive(uint8_t b, int64_t nowUs) {
  ReceiveByte(b, nowUs);
  // Waiting for Idle saves a record stream once at its end instead of after each record. A read
  // turns idle in Transmit, so its save waits for the next byte received.
  if (chipTouched_ && mode_ == Mode::Idle) KeepChipInFile();
}

void ProgrammerSim::ReceiveByte(uint8_t b, int64_t nowUs) {
  const uint8_t previous = previousByte_;
  previousByte_ = b;
  // Flow control and the abort apply to whatever the programmer is sending.
  if (b == kXoff) {
    xoff_ = true;
    return;
  }
  if (b == kXon) {
    xoff_ = false;
    return;
  }
  if (b == kEsc) {
    // The abort is ESC followed by a blank. Any other byte after ESC, flow control and a further
    // ESC aside, clears the mark and is handled as usual.
    escPending_ = true;
    return;
  }
  if (escPending_) {
    escPending_ = false;
    if (b == ' ') {
      // Drops replies not yet sent, so an aborted read stops at once. A half-received record may
      // stay in record_; StartOperation empties it before the next stream.
      out_.clear();
      if (mode_ == Mode::Read) readAborted_ = true;
      mode_ = Mode::Idle;
      command_.clear();
      return;
    }
  }
  if (mode_ == Mode::Program || mode_ == Mode::Verify || mode_ == Mode::Encrypt) {
    // Must be noted at the colon, while previous is still the byte before the record.
    // ApplyProgramRecord uses it to tell the security byte from code.
    if (record_.empty() && b == ':') blankBeforeRecord_ = previous == ' ';
    HandleRecordByte(b, nowUs);
    return;
  }
  HandleCommandByte(b, nowUs);
}

bool ProgrammerSim::Transmit(int64_t nowUs, uint8_t& b) {
  // Only the front byte is looked at: a byte behind it waits its turn even if its own time has
  // passed. QueueReadLine relies on this.
  if (xoff_ || out_.empty() || out_.front().AtUs > nowUs) return false;
  b = out_.front().B;
  out_.pop_front();
  // A read is produced while it is sent. A data line is 141 characters, and the next one is added
  // when fewer than 128 are left, so the queue does not run dry between lines.
  if (mode_ == Mode::Read && out_.size() < 2 * kReadLineBytes) QueueReadLine();
  return true;
}

int64_t ProgrammerSim::NextTransmitUs() const {
  if (xoff_ || out_.empty()) return kForever;
  return out_.front().AtUs;
}

void ProgrammerSim::Say(std::string_view text, int64_t atUs) {
  // A silent programmer still carries out commands; just the replies are missing.
  if (options_.Silent) return;
  for (char c : text)
    out_.push_back(OutByte{atUs, static_cast<uint8_t>(c)});
}

// ---- Commands ----

void ProgrammerSim::HandleCommandByte(uint8_t b, int64_t nowUs) {
  // Commands are matched at the end of the text gathered so far, so noise in front of one does no
  // harm. A match empties the text; otherwise it grows up to kMaxCommand, losing its oldest
  // characters.
  command_.push_back(static_cast<char>(b));
  if (command_.size() > kMaxCommand) command_.erase(0, command_.size() - kMaxCommand);
  const int64_t replyUs = nowUs + options_.ReplyLatencyUs;
  const std::string_view text = command_;
  bool matched = true;
  if (EndsWith(text, "TERM READY")) {
    // The reset empties out_ and so must precede the reply. Loading the chip after it lets a chip
    // swapped in the file count from the start of the session.
    ResetSession();
    TakeChipFromFile();
    Say(chips_.size() > 1 || options_.GangMode ? "GANG MODE\r\n" : "PROGRAMMER ON\r\n", replyUs);
  } else if (EndsWith(text, "LEDSTATUS")) {
    SayStatus(replyUs);
  } else if (EndsWith(text, " FIRMWARE")) {
    SayFirmware(replyUs);
  } else if (EndsWith(text, " ADDRESS")) {
    // Sent as the address plus one, so that 0000 can mean no failure: -1 gives 0000, and a failure
    // at address 0 gives 0001.
    Say(Hex(static_cast<unsigned>(failAddress_ + 1), 4), replyUs);
  } else if (EndsWith(text, " HOLDFAIL ")) {
    // Turns the failures of the last operation into holds, which keep those sockets out of later
    // ones. It has to come before the next operation starts, as StartOperation clears Failed.
    if (chips_.size() > 1)
      for (SimChip& chip : chips_)
        chip.Held = chip.Held || chip.Failed;
  } else if (EndsWith(text, " RELEASEFAIL ")) {
    for (SimChip& chip : chips_)
      chip.Held = chip.Failed = false;
  } else if (EndsWith(text, "GOODBYE")) {
    goodbyeSeen_ = true;
  } else if (EndsWith(text, " IDENTIFY OFF ")) {
    identifyOff_ = true;
  } else {
    matched = false;
    // A chip command is " NORVANE ", a device name, /40 or /44, and a verb. The 9 skipped below is
    // the length of " NORVANE ", and the last occurrence counts, so a command cut short earlier is
    // passed over.
    const size_t at = text.rfind(" NORVANE ");
    if (at != std::string_view::npos) {
      const std::string_view rest = text.substr(at + 9);
      const size_t slash = rest.find('/');
      if (slash != std::string_view::npos && rest.size() >= slash + 3 &&
          (rest.substr(slash, 3) == "/40" || rest.substr(slash, 3) == "/44")) {
        const std::string_view verb = rest.substr(slash + 3);
        // Hears counts each call, so it must stay behind the test for a complete verb. After an
        // unheard command, further bytes lengthen the verb, and it no longer matches.
        if (std::find(std::begin(kVerbs), std::end(kVerbs), verb) != std::end(kVerbs) &&
            Hears(verb)) {
          // Copies are needed because rest and verb point into command_, which is emptied before
          // the operation starts.
          const std::string name(rest.substr(0, slash));
          const std::string verbText(verb);
          command_.clear();
          StartDeviceCommand(name, verbText, nowUs);
          return;
        }
      }
    }
  }
  if (matched) command_.clear();
}

// Counts a chip command sent; false when the programmer is deaf to it this time. An unheard
// command stays in the command text as a garbled one does, and the bytes after it (the records
// of a PROGRAM, say) are taken as commands that match nothing.
bool ProgrammerSim::Hears(std::string_view verb) {
  const std::string_view word = VerbWord(verb);
  // Commands that go unheard are counted too: with Times 2 the first two are missed and the third
  // is heard.
  const int count = ++commandsSent_[std::string(word)];
  return std::none_of(options_.Deaf.begin(), options_.Deaf.end(), [&](const DeafCommand& d) {
    return d.Verb == word && (d.Times == 0 || count <= d.Times);
  });
}

void ProgrammerSim::StartDeviceCommand(std::string_view name, std::string_view verb,
                                       int64_t nowUs) {
  ++commandsHeard_;
  const int device = DeviceNamed(name);
  if (device == 0) {
    Finish(Result::Failed, "FAIL: DEVICE NOT SUPPORTED\r\n", nowUs);
    return;
  }
  // Set before any operation starts, since the range checks and the work time depend on the ROM
  // size.
  romSize_ = DeviceTable::Entry(device).RomSize;
  eepromDevice_ = DeviceTable::Entry(device).IsEeprom;
  if (verb == " PROGRAM ") {
    StartOperation(Mode::Program, verb, nowUs);
  } else if (verb == " VERIFY ") {
    StartOperation(Mode::Verify, verb, nowUs);
  } else if (verb == " ENCRYPT ") {
    StartOperation(Mode::Encrypt, verb, nowUs);
  } else if (verb == " READ DEV") {
    if (StartOperation(Mode::Read, verb, nowUs)) {
      readAddress_ = 0;
      readAborted_ = false;
      const size_t first = out_.size();
      QueueReadLine();
      QueueReadLine();
      // Read lines are queued as due at time 0, so delaying the first byte holds back all behind
      // it. Nothing is queued when the programmer is silent, hence the size test.
      if (out_.size() > first) out_[first].AtUs = nowUs + options_.ReplyLatencyUs;
    }
  } else {
    TimedOperation(verb, nowUs);
  }
}

// Checks the chip in socket 1 before an operation. A problem there fails that socket (and, with
// no other socket in use, the operation, with the problem's reply). True when the operation goes
// on.
bool ProgrammerSim::StartOperation(Mode mode, std::string_view verb, int64_t nowUs) {
  // The file is read first so that the checks below see a chip swapped since the last operation.
  TakeChipFromFile();
  chipTouched_ = true;
  for (SimChip& chip : chips_)
    chip.Failed = false;
  failAddress_ = -1;
  mode_ = mode;
  record_.clear();
  recordsTaken_ = 0;
  encryptBytes_ = 0;
  securityWrite_ = false;
  // The gap before the first record is measured from the command.
  lastRecordEndUs_ = nowUs;
  SimChip& first = chips_[0];
  // A held socket takes no part, so its problems do not matter.
  if (first.Held) return true;
  const bool reading = mode == Mode::Read;
  std::string_view problem;
  if (options_.EmptySocket || socketEmpty_) {
    problem = "SOCKET EMPTY\r\n";
  } else if (options_.FaultyChip) {
    problem = "FAULTY CHIP\r\n";
  } else if (mode == Mode::Program && options_.ForeignPart && !identifyOff_) {
    // Applies to programming alone, and IDENTIFY OFF lifts it until the session is reset.
    problem = "NOT A NORVANE/VESTRONIX PART\r\n";
  } else if (first.Secured && verb != " SECURITY " && verb != " LOCK " && verb != " ERASE") {
    // A secured chip still accepts ERASE, which is the command that clears the mark.
    problem = reading ? "DEVICE SECURED\r\n" : "FAIL: DEVICE SECURED\r\n";
  } else if (mode == Mode::Encrypt && first.EncryptionLocked) {
    problem = "FAIL: ENCRYPTION LOCKED\r\n";
  }
  if (problem.empty()) return true;
  if (reading) {
    Finish(Result::Failed, problem, nowUs);
    return false;
  }
  // MarkFailed is true when no socket is left to work on. With others still in use, socket 1 just
  // drops out and the operation goes on without a reply.
  return !MarkFailed(first, 0, problem, nowUs);
}

void ProgrammerSim::TimedOperation(std::string_view verb, int64_t nowUs) {
  const bool blank = verb == " BLANK";
  const bool erase = verb == " ERASE";
  // These commands take no records, so the mode stays Idle. The work is done at once and only the
  // reply is delayed.
  if (!StartOperation(Mode::Idle, verb, nowUs)) return;
  const int64_t doneUs = nowUs + options_.ReplyLatencyUs +
                         WorkUs(blank || erase ? kBusyUsPer4K * romSize_ / 0x1000 : kShortUs);
  for (size_t socket = 0; socket < chips_.size(); ++socket) {
    SimChip& chip = chips_[socket];
    if (chip.Held || chip.Failed) continue;
    // The simulated bad address belongs to socket 1; -1 matches no address.
    const int failAt = socket == 0 ? options_.FailAtAddress : -1;
    if (erase) {
      std::fill(chip.Rom.begin(), chip.Rom.end(), 0xFF);
      chip.Secured = false;
    }
    if (blank || erase) {
      for (int a = 0; a < romSize_; ++a) {
        // After an erase each byte is 0xFF, so failAt is the one way left to fail; a blank check
        // also stops at the first programmed byte.
        if (chip.Rom[static_cast<size_t>(a)] != 0xFF || a == failAt) {
          chip.Failed = true;
          if (failAddress_ < 0) failAddress_ = a;
          break;
        }
      }
    } else if (verb == " SECURITY ") {
      chip.Secured = true;
    } else {
      chip.EncryptionLocked = true;
    }
  }
  const std::string_view name = blank              ? "BLANK CHECK"
                                : erase            ? "ERASE"
                                : verb == " LOCK " ? "LOCK"
                                                   : "SECURITY";
  const bool failed = AnyFailed();
  lastResult_ = failed ? Result::Failed : Result::Completed;
  Say(std::string(name) + (failed ? " FAIL\r\n" : " COMPLETE\r\n"), doneUs);
}

// Keeps the first failing address of the operation, whichever socket it came from. Only when each
// socket is held or failed does it send the reply, end the operation and return true.
bool ProgrammerSim::MarkFailed(SimChip& chip, int address, std::string_view reply, int64_t nowUs) {
  chip.Failed = true;
  if (failAddress_ < 0) failAddress_ = address;
  for (const SimChip& c : chips_)
    if (!c.Held && !c.Failed) return false;  // the other sockets go on
  Finish(Result::Failed, reply, nowUs);
  return true;
}

void ProgrammerSim::Finish(Result result, std::string_view reply, int64_t nowUs) {
  lastResult_ = result;
  mode_ = Mode::Idle;
  record_.clear();
  // Callers pass an empty reply where success is not announced; the result can then be asked for
  // with LEDSTATUS.
  if (!reply.empty()) Say(reply, nowUs + options_.ReplyLatencyUs);
}

bool ProgrammerSim::AnyFailed() const {
  return std::any_of(chips_.begin(), chips_.end(), [](const SimChip& c) { return c.Failed; });
}

void ProgrammerSim::SayStatus(int64_t atUs) {
  std::string text = "Trimline Programmer\r\n";
  switch (lastResult_) {
    case Result::None:
      break;
    case Result::Completed:
      text += "Completed\r\n";
      break;
    case Result::Failed:
      text += "FAILED\r\n";
      break;
    case Result::PcComms:
      text += "PC COMMS ERROR\r\n";
      break;
    case Result::Communic:
      text += "COMMUNICATION ERROR\r\n";
      break;
  }
  Say(text, atUs);
}

void ProgrammerSim::SayFirmware(int64_t atUs) {
  const std::string_view lines[10] = {"TRIMLEX8",
                                      "Trimline Programmer Firmware",
                                      options_.FirmwareRevision,
                                      "Norvane Microcontrollers",
                                      "Devices: QM310 family",
                                      "Gang mode supported",
                                      "Encryption supported",
                                      "EEPROM parts supported",
                                      "Serial 9600 8N1",
                                      "Ready"};
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  Say(text, atUs);
}

// ---- Record streams ----

void ProgrammerSim::HandleRecordByte(uint8_t b, int64_t nowUs) {
  if (record_.empty()) {
    if (b == ' ') return;  // blanks between records
    // Records follow each other directly or with blanks between; a line end here also finishes the
    // stream.
    if (b != ':') {
      // Not a record: the program has left the stream unfinished and moved on.
      lastResult_ = Result::Failed;
      mode_ = Mode::Idle;
      // The byte may be the first of the next command, so it is passed on rather than dropped.
      HandleCommandByte(b, nowUs);
      return;
    }
    recordFirstUs_ = nowUs;
  } else if (HexDigit(static_cast<char>(b)) < 0) {
    Finish(Result::Communic, "COMMS ERROR\r\n", nowUs);
    return;
  }
  record_.push_back(static_cast<char>(b));
  lastByteUs_ = nowUs;
  // The 11 fixed characters are the colon, length, address, type and checksum; each data byte adds
  // two. A length of 10 hex makes 11 + 32 = 43. The length can be read once three characters are
  // in.
  if (record_.size() >= 3 && record_.size() == 11 + 2 * static_cast<size_t>(HexByte(record_, 1)))
    RecordComplete(nowUs);
}

int64_t ProgrammerSim::WorkUs(int64_t us) const {
  // A negative factor counts as 0, which makes work instant and drops the pacing demands.
  return static_cast<int64_t>(static_cast<double>(us) * std::max(options_.WorkFactor, 0.0));
}

bool ProgrammerSim::PacedWell(int dataBytes) const {
  // Pacing is judged over the whole record, not between single characters: 16 data bytes make 43
  // characters, so the first and last must lie at least 42 x 900 us = 37.8 ms apart, at a
  // WorkFactor of 1.
  const int64_t chars = 11 + 2 * dataBytes;
  const int64_t gap = recordFirstUs_ - lastRecordEndUs_;
  return lastByteUs_ - recordFirstUs_ >= (chars - 1) * WorkUs(kCharPacingUs) &&
         gap >= WorkUs(recordsTaken_ == 0 ? kFirstRecordGapUs : kRecordGapUs);
}

void ProgrammerSim::RecordComplete(int64_t nowUs) {
  const std::string record = std::move(record_);
  // A moved-from string has no guaranteed content, and record_ must be empty for the next colon to
  // start a record.
  record_.clear();
  const int count = HexByte(record, 1);
  const int address = HexByte(record, 3) * 256 + HexByte(record, 5);
  const int type = HexByte(record, 7);
  std::vector<uint8_t> data;
  unsigned sum = 0;
  for (size_t i = 1; i + 1 < record.size(); i += 2) {
    const int value = HexByte(record, i);
    sum += static_cast<unsigned>(value);
    // Data starts at character 9. The limit of count keeps the checksum out of data while it still
    // goes into the sum.
    if (i >= 9 && data.size() < static_cast<size_t>(count))
      data.push_back(static_cast<uint8_t>(value));
  }
  // The checksum makes all bytes add up to a multiple of 256: in :00000001FF, 01 + FF is 100 hex.
  if ((sum & 0xFF) != 0) {
    Finish(Result::Communic, "COMMS ERROR\r\n", nowUs);
    return;
  }
  if (type == 0x01) {
    EndOfStream(nowUs);
    return;
  }
  // Other record types are passed over and do not move the pacing clock.
  if (type != 0x00) return;
  if (mode_ == Mode::Program)
    ApplyProgramRecord(address, data, nowUs);
  else if (mode_ == Mode::Verify)
    ApplyVerifyRecord(address, data, nowUs);
  else
    ApplyEncryptRecord(address, data, nowUs);
  ++recordsTaken_;
  lastRecordEndUs_ = nowUs;
}

void ProgrammerSim::ApplyProgramRecord(int address, const std::vector<uint8_t>& data,
                                       int64_t nowUs) {
  const int size = static_cast<int>(data.size());
  // The security byte of the erasable parts: one byte of 0x50 at the last ROM address, sent
  // after a blank. It sets the chip's security, it is not code, and needs no pacing.
  if (eepromDevice_ && blankBeforeRecord_ && size == 1 && data[0] == 0x50 &&
      address == romSize_ - 1) {
    securityWrite_ = true;
    for (SimChip& chip : chips_)
      if (!chip.Held && !chip.Failed) chip.Secured = true;
    // Leaves before the pacing test and the ROM write.
    return;
  }
  if (!PacedWell(size)) {
    Finish(Result::PcComms, "PC COMMS ERROR\r\n", nowUs);
    return;
  }
  // MarkFailed may end the operation inside the loop, so the mode is tested for each socket.
  for (size_t socket = 0; socket < chips_.size() && mode_ == Mode::Program; ++socket) {
    SimChip& chip = chips_[socket];
    if (chip.Held || chip.Failed) continue;
    const int failAt = socket == 0 ? options_.FailAtAddress : -1;
    for (int i = 0; i < size; ++i) {
      const int a = address + i;
      // Programming can only turn 1 bits into 0. Over 0x30, the byte 0x10 fits, but 0x31 fails
      // because 0x30 & 0x31 is 0x30. The range test comes first to keep the index inside the ROM.
      // Bytes before the failing one stay programmed.
      if (a >= romSize_ || a == failAt ||
          (chip.Rom[static_cast<size_t>(a)] & data[static_cast<size_t>(i)]) !=
              data[static_cast<size_t>(i)]) {
        MarkFailed(chip, a, "PROGRAM FAIL\r\n", nowUs);
        break;
      }
      chip.Rom[static_cast<size_t>(a)] = data[static_cast<size_t>(i)];
    }
  }
}

void ProgrammerSim::ApplyVerifyRecord(int address, const std::vector<uint8_t>& data,
                                      int64_t nowUs) {
  for (size_t socket = 0; socket < chips_.size() && mode_ == Mode::Verify; ++socket) {
    SimChip& chip = chips_[socket];
    if (chip.Held || chip.Failed) continue;
    const int failAt = socket == 0 ? options_.FailAtAddress : -1;
    for (size_t i = 0; i < data.size(); ++i) {
      const int a = address + static_cast<int>(i);
      // Compares with what a read would give, so a chip with an encryption mask has to be verified
      // against encrypted bytes.
      if (a >= romSize_ || a == failAt || ReadOutByte(chip, a) != data[i]) {
        MarkFailed(chip, a, "VERIFY FAIL\r\n", nowUs);
        break;
      }
    }
  }
}

void ProgrammerSim::ApplyEncryptRecord(int address, const std::vector<uint8_t>& data,
                                       int64_t nowUs) {
  // Checked before copying, as Encryption holds 64 bytes. Too long a table ends the operation for
  // all sockets.
  if (address + static_cast<int>(data.size()) > 64) {
    Finish(Result::Failed, "ENCRYPTION FAIL\r\n", nowUs);
    return;
  }
  for (SimChip& chip : chips_) {
    if (chip.Held || chip.Failed) continue;
    std::copy(data.begin(), data.end(), chip.Encryption.begin() + address);
  }
  encryptBytes_ = std::max(encryptBytes_, address + static_cast<int>(data.size()));
}

void ProgrammerSim::EndOfStream(int64_t nowUs) {
  // The mask is set only at the end record, so an unfinished stream does not switch encryption on.
  // Up to 32 bytes give 0x1F, more give 0x3F.
  if (mode_ == Mode::Encrypt && encryptBytes_ > 0) {
    for (SimChip& chip : chips_)
      if (!chip.Held && !chip.Failed) chip.EncryptionMask = encryptBytes_ > 32 ? 0x3F : 0x1F;
  }
  const bool failed = AnyFailed();
  const Result result = failed ? Result::Failed : Result::Completed;
  // Of the three streams' endings, only a security write is announced.
  Finish(result, securityWrite_ ? (failed ? "SECURITY FAIL\r\n" : "SECURITY COMPLETE\r\n") : "",
         nowUs);
}

// ---- Read stream ----

uint8_t ProgrammerSim::ReadOutByte(const SimChip& chip, int address) const {
  const uint8_t b = chip.Rom[static_cast<size_t>(address)];
  if (chip.EncryptionMask == 0) return b;
  // The mask repeats the table over the ROM: with 0x1F, address 0x25 uses byte 5. The result is an
  // inverted XOR: 0x3C with 0x0F gives 0x33, sent as 0xCC. A blank 0xFF therefore reads as the
  // table byte itself.
  return static_cast<uint8_t>(
      ~(b ^ chip.Encryption[static_cast<size_t>(address & chip.EncryptionMask)]));
}

void ProgrammerSim::QueueReadLine() {
  // Reading may have ended with the line queued just before.
  if (mode_ != Mode::Read) return;
  std::string line;
  if (readAddress_ >= romSize_) {
    line = ":00000001FF\r\n";
    lastResult_ = Result::Completed;
    // The mode turns idle once the end record is queued, while its characters are still waiting in
    // out_.
    mode_ = Mode::Idle;
  } else {
    const unsigned a = static_cast<unsigned>(readAddress_);
    unsigned sum = kReadLineBytes + (a >> 8) + (a & 0xFF);
    line = ":" + Hex(kReadLineBytes, 2) + Hex(a, 4) + "00";
    for (int i = 0; i < kReadLineBytes; ++i) {
      const uint8_t b = ReadOutByte(chips_[0], readAddress_ + i);
      sum += b;
      line += Hex(b, 2);
    }
    // The checksum is the sum's two's complement: 0x180 gives 0x80. The outer mask turns 0x100
    // into 00 when the low byte is zero.
    line += Hex((0x100 - (sum & 0xFF)) & 0xFF, 2) + "\r\n";
    // Done after the checksum is worked out, so the two disagree. Records count from 0, 64 bytes
    // each: record 3 starts at 0x00C0. Flipping the lowest bit turns 0 into 1, but A into @, which
    // is no hex digit.
    if (readAddress_ / kReadLineBytes == options_.GarbledRecord)
      line[GarbledAt(options_.GarbledIn)] ^= 0x01;
    readAddress_ += kReadLineBytes;
  }
  Say(line, 0);
}

}  // namespace trimlex
