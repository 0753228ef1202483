// Read ROM: the chip in the socket is copied into the ROM buffer from the programmer's stream of
// 64-byte records, throttled with XON/XOFF, with ESC to abort.
#include "ops/read_device.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "buffers/hex_records.h"
#include "buffers/rom_buffer.h"
#include "host/hex_text.h"
#include "host/keys.h"
#include "link/protocol.h"
#include "ops/chip_status.h"
#include "ops/op_context.h"
#include "ops/result.h"

namespace trimlex {

namespace {

using line_char::kCtrlZ;
using line_char::kXoff;
using line_char::kXon;
constexpr size_t kMaxLine = 255;
constexpr double kStopAbove = 0.75;    // more than 6144 of the 8192 ring bytes
constexpr double kResumeBelow = 0.25;  // fewer than 2048

struct ReadState {
  ReadState(const RomTarget& target, bool intoRomBuffer)
      : Rom(target),
        IntoRomBuffer(intoRomBuffer),
        Good(static_cast<size_t>(target.RomSize), false) {}
  // Where the records go, whether that is the ROM buffer (whose checksum text names a record
  // that fails its checksum), and the address after the last byte stored.
  RomTarget Rom;
  bool IntoRomBuffer = true;
  int32_t Address = 0;
  bool ThrottleOn = false;
  bool LampOn = true;
  bool Done = false;
  bool Complete = false;  // the end record arrived
  bool Stored = false;    // at least one data record was stored
  std::string Line;
  // The ROM addresses that records which parsed cleanly have stored, and how many they are: a
  // record garbled on the line may not be taken as a record at all, and leaves a gap.
  std::vector<bool> Good;
  size_t GoodCount = 0;
};

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// The programmer is told to stop: XON if it is held, ESC and a blank; what it sent meanwhile
// is dropped.
void AbortRead(const OpContext& c, ReadState& s) {
  bool ignored = true;
  if (s.ThrottleOn) c.Programmer.port().SendByte(kXon, ignored);
  c.Programmer.port().SendByte(line_char::kEsc, ignored);
  c.Programmer.port().SendByte(key::kSpace, ignored);
  c.Programmer.Pause(200);
  c.Programmer.port().Flush();
  c.Ops.UserTerminated = true;
  c.Link.TransferFailed = true;
  s.Done = true;
}

// A key during the read: "?" pauses the programmer while the help is shown; ESC aborts.
void ReadKeyDuringRead(const OpContext& c, ReadState& s) {
  bool ignored = true;
  Answer wish = c.Front.Ask({.Is = Question::ReadKey});
  if (wish == Answer::Help) {
    if (!s.ThrottleOn) c.Programmer.port().SendByte(kXoff, ignored);
    wish = c.Front.Ask({.Is = Question::HelpThenReadKey, .Encrypting = c.Settings.Encrypting});
    if (!s.ThrottleOn) c.Programmer.port().SendByte(kXon, ignored);
  }
  if (wish == Answer::Abort) AbortRead(c, s);
}

// The record holds as many characters as its length field says. A character lost on the line,
// or one garbled into a character the record filter drops, shifts the data by a digit; the
// checksum, read from the last two characters, still holds about once in 256 such records.
bool WholeRecord(std::string_view line) {
  const std::string kept = FilterRecordLine(line);
  const std::optional<uint16_t> count =
      kept.size() >= 3 ? HexValue(kept.substr(1, 2)) : std::nullopt;
  return count && kept.size() == 11 + 2 * static_cast<size_t>(*count);
}

// A data record into the buffer; the addresses of a record that parsed cleanly count as good.
void StoreRecord(const OpContext& c, ReadState& s) {
  const RecordResult r = ParseDataRecord(s.Line, 0, s.Rom);
  s.Address = r.End;
  const bool bad = s.IntoRomBuffer ? NoteDataRecord(c.Buf, r) : r.Errors != RecordError::None;
  if (bad || !WholeRecord(s.Line)) c.Link.TransferFailed = true;
  s.Stored = true;
  c.Front.Record(s.Line);
  if (c.Link.TransferFailed) return;
  for (int32_t a = r.Start; a < r.End; ++a) {
    const auto index = static_cast<size_t>(a);
    if (index < s.Good.size() && !s.Good[index]) {
      s.Good[index] = true;
      ++s.GoodCount;
    }
  }
}

void LineComplete(const OpContext& c, ReadState& s) {
  TransferLineCheck(c, s.Line);
  s.LampOn = !s.LampOn;
  c.Front.Lamp(s.LampOn);
  const bool endRecord = Contains(s.Line, kEndRecord);
  if (c.Link.TransferFailed) {
    s.Done = true;
  } else if (Contains(s.Line, ":40") && !endRecord) {
    StoreRecord(c, s);
  }
  double percent = 100.0 * s.Address / c.Entry.RomSize;
  if (endRecord) {
    s.Complete = true;
    s.Done = true;
    percent = 100;
  }
  s.Line.clear();
  c.Front.Percent(percent);
}

void HandleByte(const OpContext& c, ReadState& s, uint8_t b) {
  if (b == kCtrlZ) {
    s.Done = true;
  } else if (b == '\n') {
    LineComplete(c, s);
  } else if (s.Line.size() < kMaxLine) {
    s.Line += static_cast<char>(b);
  }
}

void TransferLoop(const OpContext& c, ReadState& s) {
  SerialPort& port = c.Programmer.port();
  while (!s.Done) {
    uint8_t b = 0;
    bool taken = port.ReadByte(b);
    if (!taken) {
      c.Programmer.Pause(50);
      taken = port.ReadByte(b);
      if (!taken) {
        // The programmer has stopped sending.
        s.Done = true;
        c.Link.TransferFailed = true;
      }
    }
    if (c.Front.Ask({.Is = Question::KeyWaiting}) == Answer::Yes) ReadKeyDuringRead(c, s);
    if (port.FillRatio() > kStopAbove && !s.ThrottleOn) {
      bool ok = true;
      port.SendByte(kXoff, ok);
      s.ThrottleOn = ok;  // a failed send is tried again on the next pass
    }
    if (taken) HandleByte(c, s, b);
    if (s.ThrottleOn && port.FillRatio() < kResumeBelow) {
      bool ok = true;
      port.SendByte(kXon, ok);
      s.ThrottleOn = !ok;
    }
  }
}

void LabelBuffer(const OpContext& c, bool complete) {
  BufferState& b = c.Buf;
  ComputeBufferStatistics(c.Buf, c.Entry.RomSize);
  if (b.BufferHasData) {
    b.ContentsText = complete ? "Master ROM Contents" : "Truncated ROM Contents";
    b.ChecksumText = "$" + HexText(static_cast<uint16_t>(b.BufferChecksum), 4);
  } else {
    MarkBufferEmpty(b);
  }
}

}  // namespace

ReadBack ReadChipInto(const OpContext& c, const RomTarget& target, bool intoRomBuffer,
                      OpStage stage) {
  ReadState s(target, intoRomBuffer);
  bool ignored = true;  // a lost command shows as silence
  SendChipCommand(c, DeviceCommand(c, " READ DEV"), ignored);
  c.Programmer.Pause(ReadStartWaitMs(c.Device));
  BeginStage(c, stage, c.Ops.AutoSequenceActive);

  TransferLoop(c, s);

  // Only a copy of every address is complete, whatever the end of the stream said.
  if (s.GoodCount < s.Good.size()) {
    s.Complete = false;
    c.Link.TransferFailed = true;
  }
  return {s.Complete, s.Stored, s.Address};
}

int ReadStartWaitMs(int device) {
  return (device == 3 || device == 6 || device == 8) ? 200 : 1100;
}

Outcome ReadDevice(const OpContext& c) {
  LinkStatus& l = c.Link;
  OpObserver& front = c.Front;
  ClearKeepMessages(c);

  front.ClearMessages();
  front.ResetPanel();
  StartWorking(c);
  front.AbortHint(true);
  front.DropTypedKeys();
  FlushRomBuffer(c.Buf);
  const ReadBack s =
      ReadChipInto(c, RomTargetOf(c.Buf, c.Entry, c.Settings.Encrypting), true, OpStage::Reading);
  l.LinkState = l.TransferFailed ? Link::Fail : Link::Complete;
  if (l.SocketEmpty) EmptySocketNotice(c);
  if (l.ChipFaulty) FaultyChipNotice(c);
  ShowOperationResult(c);
  // A partial copy is in the buffer: the user keeps or flushes it.
  if (!s.Complete && s.Stored &&
      front.Ask({.Is = Question::FlushPartialRead,
                 .Encrypting = c.Settings.Encrypting,
                 .UserTerminated = c.Ops.UserTerminated,
                 .Address = s.Address}) == Answer::Yes) {
    FlushRomBuffer(c.Buf);
  }
  LabelBuffer(c, s.Complete);
  front.End(OpStage::Reading, c.Ops.AutoSequenceActive);
  return OutcomeOf(l, c.Notes, "read");
}

}  // namespace trimlex
