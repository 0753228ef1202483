// Program and verify: the ROM buffer goes to the programmer as Intel HEX records, paced for
// burning or at line speed for the programmer's comparison.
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
#include "ui/error_pause.h"
#include "ui/help.h"
#include "ui/screen_layout.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

constexpr std::string_view kAbortQuestion =
    " Device is partially programmed.  Abort Programming  (Y/N) ";

// What the stream's percentage is measured against.
double ProgressDivisor(const Program& p, StreamMode mode) {
  const int32_t last = p.buf.LastDataAddress;
  const int32_t romSize = CurrentEntry(p).RomSize;
  if (mode == StreamMode::Programming) return last == 0 ? romSize : last;
  const bool definedRunsOnly = !p.buf.SendAllBytes && !Encrypting(p);
  return (definedRunsOnly && last > 0) ? last : romSize;
}

int StreamHelpTopic(const Program& p, StreamMode mode) {
  if (mode == StreamMode::Programming) return Encrypting(p) ? 53 : 6;
  return Encrypting(p) ? 54 : 7;
}

// ESC while programming asks first: the chip is already partly burnt.
void AskAbortProgramming(Program& p) {
  WriteHighlighted(p, 3, 23, kAbortQuestion);
  const uint8_t k = p.con.ReadKey();
  if (k == 'y' || k == 'Y') p.ops.UserTerminated = true;
  WriteBlanks(p, 3, 23, static_cast<int>(kAbortQuestion.size()));
}

// A key between records; an abort turns `record` into the end record so that the programmer
// closes the operation.
void StreamKey(Program& p, StreamMode mode, std::string& record) {
  uint8_t k = p.con.ReadKey();
  if (k == '?') k = HelpThenKey(p, StreamHelpTopic(p, mode));
  if (k == key::kEsc) {
    if (mode == StreamMode::Programming) {
      AskAbortProgramming(p);
    } else {
      p.ops.UserTerminated = true;
    }
  }
  if (p.ops.UserTerminated) {
    WriteBlanks(p, 20, 23, 59);
    record = kEndRecord;
  }
}

void ShowFailureUnless(Program& p, bool skip) {
  if (p.link.LinkState == Fail && p.buf.BufferHasData && !skip) FailureReport(p);
}

// The command and its stream, or the programmer's refusal at once.
void SendProgram(Program& p) {
  LinkStatus& l = p.link;
  StartWorking(p);
  p.ops.UserTerminated = false;
  bool ignored = true;  // a lost command shows in the stream's own sends
  SendChipCommand(p, DeviceCommand(p, " PROGRAM "), ignored);
  DelayMs(p, 100);
  if (p.port.DataWaiting()) {
    CollectStatus(p);
    if (l.ForeignDevice) ForeignPartDialog(p);
  } else {
    RecordStream(p, StreamMode::Programming);
  }
}

// The confirmation of ProgramDevice; true when programming goes ahead.
bool ConfirmProgramming(Program& p) {
  Console& con = p.con;
  const bool autoSeq = p.ops.AutoSequenceActive;
  con.DiscardKeys();
  if (!autoSeq) {
    WriteAtColour(p, 25, 22, "Are you sure ?", LightCyan);
    WriteAtColour(p, 39, 22, "  Y/N", Yellow);
  }
  bool yes = true;
  if (p.shell.Config.ConfirmProgram != 0 && !autoSeq) {
    for (;;) {
      const uint8_t k = con.ReadKey();
      if (k == 'y' || k == 'Y') break;
      if (k == 'n' || k == 'N') {
        p.ops.OperationCancelled = true;
        yes = false;
        break;
      }
    }
  }
  if (!autoSeq) ClearRowFrom(p, 25, 22);
  return yes;
}

}  // namespace

void RecordStream(Program& p, StreamMode mode) {
  BufferState& b = p.buf;
  const bool programming = mode == StreamMode::Programming;
  b.CurrentAddress = 0;
  bool ok = true;
  p.ops.UserTerminated = false;
  bool lampOn = false;
  bool done = false;
  DelayMs(p, 200);
  while (!p.port.DataWaiting() && !done) {
    DelayMs(p, 50);
    std::string record =
        programming ? BuildRecord(p, 32, false) : BuildRecord(p, 64, Encrypting(p));
    if (p.con.KeyPressed()) StreamKey(p, mode, record);
    lampOn = !lampOn;
    if (lampOn) {
      LightLamp(p);
    } else {
      DimLamp(p);
    }
    ShowRecordStart(p, record);
    double percent = 100.0 * b.CurrentAddress / ProgressDivisor(p, mode);
    if (record == kEndRecord) {
      done = true;
      percent = 100;
    }
    ShowPercent(p, percent);
    if (programming) {
      p.port.SendTextPaced(record, 1, 30, ok);
    } else {
      p.port.SendText(record, ok);
    }
    if (!ok) done = true;
  }
  DelayMs(p, 200);
  if (ok) {
    CollectStatus(p);
  } else {
    p.link.LinkState = PcCommsError;
  }
}

void ProgramDevice(Program& p) {
  Console& con = p.con;
  LinkStatus& l = p.link;
  OpsState& o = p.ops;
  const bool hasData = p.buf.BufferHasData;
  ClearKeepMessages(p);
  if (!o.AutoSequenceActive) ClearMessageLines(p);
  if (!o.AutoSequenceActive && !p.buf.EncBufferEmpty) {
    WriteAtColour(p, 17, 21, "Encryption Array will be programmed", White);
  }
  if (!ConfirmProgramming(p)) return;

  ShowAbortHint(p);
  con.DiscardKeys();
  ResetResultPanel(p);
  if (hasData) {
    DelayMs(p, 500);
  } else {
    ShowNoFileInBuffer(p);
    DelayMs(p, 1000);
    HideNoFileInBuffer(p);
  }
  const bool pressed = con.KeyPressed();
  const uint8_t k = pressed ? con.ReadKey() : 0;
  if (hasData && pressed && k == key::kEsc) {
    o.UserTerminated = true;
  } else if (hasData) {
    WriteAtColour(p, 44, 24, "Programming", Yellow);
    ClearProgressField(p);
    WriteAtColour(p, 43, 25, "Percent Sent", Yellow);
    if (LinkUsable(p)) SendProgram(p);
  }

  ClearRowFrom(p, 41, 24);
  ShowBufferStatus(p);
  ShowResultQuietly(p, !hasData || l.KeepPartMessage);
  if (o.UserTerminated) {
    if (!o.AutoSequenceActive) o.UserTerminated = false;
    o.OperationCancelled = true;
    ShowUserTerminated(p);
  }
  ShowFailureUnless(p, l.GangMode || l.ForeignDevice || l.SocketEmpty);
  ShowBufferStatus(p);
  l.SocketEmpty = false;
  l.ForeignDevice = false;
  l.ChipFaulty = false;
}

void ForeignPartDialog(Program& p) {
  Console& con = p.con;
  con.DiscardKeys();
  bool failed = false;
  OpenWindow(p, 11, 8, 53, 12, Black, LightGrey, Black, Black, failed);
  if (failed) return;
  con.WriteLn();
  con.WriteLn(" Device NOT a Norvane/Vestronix part ");
  OpenWindow(p, 13, 14, 51, 18, Black, LightGrey, Black, Black, failed);
  if (failed) {
    // The first pop-up must not stay on the screen as the current window.
    CloseWindow(p);
    return;
  }
  con.WriteLn();
  con.WriteLn("   Do you wish to continue ?   Y/N");
  con.Tone(1000, 200);
  uint8_t k = con.ReadKey();
  if (k == '?') k = HelpThenKey(p, 41);
  if (k == 'y' || k == 'Y') {
    IdentifyOffRetry(p);
    return;
  }
  CloseWindow(p);
  CloseWindow(p);
  WriteAtColour(p, 67, 14, "NOT NORVANE", Yellow);
  con.WriteAt(67, 15, "OR VESTRONIX");
  con.WriteAt(67, 16, "PART");
  con.TextColor(LightGrey);
  p.link.KeepPartMessage = true;
}

void IdentifyOffRetry(Program& p) {
  CloseWindow(p);
  CloseWindow(p);
  bool ignored = true;
  p.port.SendText(" IDENTIFY OFF  ", ignored);
  StartWorking(p);
  p.ops.UserTerminated = false;
  SendChipCommand(p, DeviceCommand(p, " PROGRAM "), ignored);
  DelayMs(p, 100);
  RecordStream(p, StreamMode::Programming);
}

void VerifyDevice(Program& p) {
  LinkStatus& l = p.link;
  OpsState& o = p.ops;
  BufferState& b = p.buf;
  ClearKeepMessages(p);
  if (!o.AutoSequenceActive) ClearMessageLines(p);
  ShowAbortHint(p);
  p.con.DiscardKeys();
  ResetResultPanel(p);
  o.UserTerminated = false;
  if (!b.BufferHasData) {
    ShowNoFileInBuffer(p);
    if (ErrorPause(p, 180) == '?') ShowHelp(p, 55);
    HideNoFileInBuffer(p);
  } else if (LinkUsable(p)) {
    b.SendAllBytes = p.shell.Config.VerifyAll != 0;
    StartWorking(p);
    ClearProgressField(p);
    WriteAtColour(p, 46, 24, "Verifying", Yellow);
    WriteAtColour(p, 43, 25, "Percent Sent", Yellow);
    bool ignored = true;  // a lost command shows in the stream's own sends
    SendChipCommand(p, DeviceCommand(p, " VERIFY "), ignored);
    DelayMs(p, 50);
    RecordStream(p, StreamMode::Verifying);
  }
  b.SendAllBytes = false;
  WriteBlanks(p, 43, 24, 38);
  ShowBufferStatus(p);
  ShowResultQuietly(p, !b.BufferHasData);
  if (o.UserTerminated) {
    if (!o.AutoSequenceActive) o.UserTerminated = false;
    ShowUserTerminated(p);
  }
  ShowFailureUnless(p, l.SocketEmpty || l.ChipFaulty || l.GangMode);
  l.SocketEmpty = false;
  l.ChipFaulty = false;
}

void ProgramDeviceWithEncryption(Program& p) {
  LinkStatus& l = p.link;
  OpsState& o = p.ops;
  o.OperationCancelled = false;
  ProgramDevice(p);
  bool held = false;
  if (l.GangMode && l.LinkState == Fail) {
    // The programmer keeps its failed sockets marked while the others get the array.
    held = true;
    l.LinkState = Complete;
    HoldFail(p);
  }
  if (l.LinkState == Complete && !o.OperationCancelled) ProgramEncryptionArray(p);
  if (!o.AutoSequenceActive) ReleaseFail(p);
  if (held) {
    l.LinkState = Fail;
    ShowResult(p);
  }
  o.OperationCancelled = false;
}

}  // namespace trimlex
