// Read ROM: the chip in the socket is copied into the ROM buffer from the programmer's stream of
// 64-byte records, throttled with XON/XOFF, with ESC to abort.
#include <cstdint>
#include <string>

#include "buffers/hex_records.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/keys.h"
#include "link/protocol.h"
#include "link/result_display.h"
#include "link/status.h"
#include "ops/op_screen.h"
#include "ops/operations.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/help.h"
#include "ui/screen_layout.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

using line_char::kCtrlZ;
using line_char::kXoff;
using line_char::kXon;
constexpr size_t kMaxLine = 255;
constexpr double kStopAbove = 0.75;    // more than 6144 of the 8192 ring bytes
constexpr double kResumeBelow = 0.25;  // fewer than 2048

// The devices whose firmware starts streaming at once; the others need a second.
int ReadStartWaitMs(int device) {
  return (device == 3 || device == 6 || device == 8) ? 200 : 1100;
}

struct ReadState {
  bool throttleOn = false;
  bool lampOn = true;
  bool done = false;
  bool complete = false;  // the end record arrived
  bool stored = false;    // at least one data record was stored
  std::string line;
};

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// The programmer is told to stop: XON if it is held, ESC and a blank; what it sent meanwhile
// is dropped.
void AbortRead(Program& p, ReadState& s) {
  bool ignored = true;
  if (s.throttleOn) p.port.SendByte(kXon, ignored);
  p.port.SendByte(line_char::kEsc, ignored);
  p.port.SendByte(key::kSpace, ignored);
  DelayMs(p, 200);
  p.port.Flush();
  p.ops.UserTerminated = true;
  p.link.TransferFailed = true;
  s.done = true;
}

// A key during the read: "?" pauses the programmer while the help is shown; ESC aborts.
void ReadKeyDuringRead(Program& p, ReadState& s) {
  Console& con = p.con;
  bool ignored = true;
  uint8_t k = con.ReadKey();
  if (k == '?') {
    if (!s.throttleOn) p.port.SendByte(kXoff, ignored);
    k = HelpThenKey(p, Encrypting(p) ? 51 : 34);
    if (!s.throttleOn) p.port.SendByte(kXon, ignored);
  }
  if (k == key::kEsc) {
    AbortRead(p, s);
  } else if (k == key::kExtended) {
    con.ReadKey();
  }
}

void LineComplete(Program& p, ReadState& s) {
  TransferLineCheck(p, s.line);
  s.lampOn = !s.lampOn;
  if (s.lampOn) {
    LightLamp(p);
  } else {
    DimLamp(p);
  }
  const bool endRecord = Contains(s.line, kEndRecord);
  if (p.link.TransferFailed) {
    s.done = true;
  } else if (Contains(s.line, ":40") && !endRecord) {
    ParseDataRecord(p, s.line);
    s.stored = true;
    ShowRecordStart(p, s.line);
  }
  double percent = 100.0 * p.buf.CurrentAddress / CurrentEntry(p).RomSize;
  if (endRecord) {
    s.complete = true;
    s.done = true;
    percent = 100;
  }
  s.line.clear();
  ShowPercent(p, percent);
}

void HandleByte(Program& p, ReadState& s, uint8_t b) {
  if (b == kCtrlZ) {
    s.done = true;
  } else if (b == '\n') {
    LineComplete(p, s);
  } else if (s.line.size() < kMaxLine) {
    s.line += static_cast<char>(b);
  }
}

void TransferLoop(Program& p, ReadState& s) {
  SerialPort& port = p.port;
  while (!s.done) {
    uint8_t b = 0;
    bool taken = port.ReadByte(b);
    if (!taken) {
      DelayMs(p, 50);
      taken = port.ReadByte(b);
      if (!taken) {
        // The programmer has stopped sending.
        s.done = true;
        p.link.TransferFailed = true;
      }
    }
    if (p.con.KeyPressed()) ReadKeyDuringRead(p, s);
    if (port.FillRatio() > kStopAbove && !s.throttleOn) {
      bool ok = true;
      port.SendByte(kXoff, ok);
      s.throttleOn = ok;  // a failed send is tried again on the next pass
    }
    if (taken) HandleByte(p, s, b);
    if (s.throttleOn && port.FillRatio() < kResumeBelow) {
      bool ok = true;
      port.SendByte(kXon, ok);
      s.throttleOn = !ok;
    }
  }
}

// A partial copy is in the buffer: the user keeps or flushes it.
void FlushQuestion(Program& p) {
  Console& con = p.con;
  if (p.ops.UserTerminated) {
    WriteAtColour(
        p, 16, 22,
        "User Terminated at Address  $" + HexText(static_cast<uint16_t>(p.buf.CurrentAddress), 4),
        LightGrey);
  }
  WriteAtColour(p, 22, 23, " Flush Buffer  (Y/N) ", Yellow);
  con.TextColor(LightGrey);
  for (;;) {
    const uint8_t k = con.ReadKey();
    if (k == 'y' || k == 'Y') {
      FlushRomBuffer(p);
      break;
    }
    if (k == 'n' || k == 'N') break;
    if (k == '?') {
      ShowHelpAndDropKey(p, Encrypting(p) ? 52 : 33, LightGrey);
    } else if (k == key::kExtended) {
      con.ReadKey();
    }
  }
  con.GotoXY(16, 23);
}

void LabelBuffer(Program& p, bool complete) {
  BufferState& b = p.buf;
  ComputeBufferStatistics(p);
  if (b.BufferHasData) {
    b.ContentsText = complete ? "Master ROM Contents" : "Truncated ROM Contents";
    b.ChecksumText = "$" + HexText(static_cast<uint16_t>(b.BufferChecksum), 4);
  } else {
    b.ContentsText = kEmptyContents;
    b.ChecksumText = kNoChecksum;
  }
  ClearRowFrom(p, 41, 24);
  ShowBufferStatus(p);
}

}  // namespace

void ReadDevice(Program& p) {
  Console& con = p.con;
  LinkStatus& l = p.link;
  ReadState s;
  ClearKeepMessages(p);

  ClearMessageLines(p);
  ResetResultPanel(p);
  StartWorking(p);
  ShowAbortHint(p);
  con.DiscardKeys();
  FlushRomBuffer(p);
  bool ignored = true;  // a lost command shows as silence
  SendChipCommand(p, DeviceCommand(p, " READ DEV"), ignored);
  p.buf.CurrentAddress = 0;
  DelayMs(p, ReadStartWaitMs(p.shell.CurrentDevice));
  WriteAtColour(p, 44, 24, "    Reading", Yellow);
  p.buf.DecryptOnRead = true;
  ClearProgressField(p);
  WriteAtColour(p, 43, 25, "Percent Read", Yellow);

  TransferLoop(p, s);

  p.buf.DecryptOnRead = false;
  l.LinkState = l.TransferFailed ? Fail : Complete;
  if (l.SocketEmpty) EmptySocketScreen(p);
  if (l.ChipFaulty) FaultyChipScreen(p);
  ShowResult(p);
  if (!s.complete && s.stored) FlushQuestion(p);
  LabelBuffer(p, s.complete);
}

}  // namespace trimlex
