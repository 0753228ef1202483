// Program and verify: the ROM buffer goes to the programmer as Intel HEX records, paced for
// burning or at line speed for the programmer's comparison.
#include "ops/program_verify.h"

#include <string>

#include "buffers/hex_records.h"
#include "buffers/rom_buffer.h"
#include "ops/chip_status.h"
#include "ops/encryption_array.h"
#include "ops/op_context.h"
#include "ops/result.h"

namespace trimlex {

namespace {

// What the stream's percentage is measured against.
double ProgressDivisor(const OpContext& c, StreamMode mode, const RecordSource& source) {
  const int32_t last = c.Buf.LastDataAddress;
  const int32_t romSize = c.Entry.RomSize;
  if (mode == StreamMode::Programming) return last == 0 ? romSize : last;
  const bool definedRunsOnly = source.Bytes == RecordBytes::DefinedRuns && !source.Encrypt;
  return (definedRunsOnly && last > 0) ? last : romSize;
}

// The records of a stream: burnt ones hold the defined runs in plain, the ones compared hold
// `bytes`, encrypted while encryption is on.
RecordSource StreamSource(const OpContext& c, StreamMode mode, RecordBytes bytes) {
  if (mode == StreamMode::Programming)
    return RecordSource{RomBytes(c.Buf, c.Entry), RecordBytes::DefinedRuns, {}};
  RecordSource source{RomBytes(c.Buf, c.Entry), bytes, {}};
  if (c.Settings.Encrypting) source.Encrypt = CurrentKey(c.Buf, c.Entry);
  return source;
}

// A key between records; an abort turns `record` into the end record so that the programmer
// closes the operation.
void StreamKey(const OpContext& c, StreamMode mode, std::string& record) {
  const OpStage stage = mode == StreamMode::Programming ? OpStage::Programming : OpStage::Verifying;
  const Query abort{
      .Is = Question::StreamAbort, .Encrypting = c.Settings.Encrypting, .Stage = stage};
  if (c.Front.Ask(abort) != Answer::Yes) return;
  c.Ops.UserTerminated = true;
  c.Front.AbortHint(false);
  record = kEndRecord;
}

// The end of a run, before its result is shown. An aborted run is a failure whatever the
// programmer answered to the end record: the chip is only partly programmed or checked. A run
// that found the programmer silent takes its hint away: nothing is running that ESC could
// abort, and the notice of the silent programmer takes the message rows.
void EndRun(const OpContext& c) {
  LinkStatus& l = c.Link;
  const bool answered = l.LinkState == Link::Complete || l.LinkState == Link::Ready;
  c.Ops.AbortFailed = c.Ops.UserTerminated && answered;
  if (c.Ops.AbortFailed) l.LinkState = Link::Fail;
  if (l.LinkState == Link::NoResponse) c.Front.AbortHint(false);
}

void ShowFailureUnless(const OpContext& c, bool skip) {
  const bool reported = c.Link.LinkState == Link::Fail && !c.Ops.AbortFailed;
  if (reported && c.Buf.BufferHasData && !skip) FailureReport(c);
}

// The command and its stream, or the programmer's refusal at once.
void SendProgram(const OpContext& c) {
  LinkStatus& l = c.Link;
  StartWorking(c);
  c.Ops.UserTerminated = false;
  bool ignored = true;  // a lost command shows in the stream's own sends
  SendChipCommand(c, DeviceCommand(c, " PROGRAM "), ignored);
  c.Programmer.Pause(100);
  if (c.Programmer.port().DataWaiting()) {
    CollectStatus(c);
    if (l.ForeignDevice) ForeignPartDialog(c);
  } else {
    RecordStream(c, StreamMode::Programming, RecordBytes::DefinedRuns);
  }
}

// The confirmation of ProgramDevice; true when programming goes ahead. The automatic sequence
// does not ask.
bool ConfirmProgramming(const OpContext& c) {
  c.Front.DropTypedKeys();
  const Query sure{.Is = Question::SureToProgram, .Asked = c.Settings.ConfirmProgram};
  if (c.Ops.AutoSequenceActive || c.Front.Ask(sure) == Answer::Yes) return true;
  c.Ops.OperationCancelled = true;
  c.Notes.NoChipWork = true;
  return false;
}

}  // namespace

void RecordStream(const OpContext& c, StreamMode mode, RecordBytes bytes) {
  const bool programming = mode == StreamMode::Programming;
  const RecordSource source = StreamSource(c, mode, bytes);
  SerialPort& port = c.Programmer.port();
  int32_t cursor = 0;
  bool ok = true;
  c.Ops.UserTerminated = false;
  bool lampOn = false;
  bool done = false;
  c.Programmer.Pause(200);
  while (!port.DataWaiting() && !done) {
    c.Programmer.Pause(50);
    std::string record = BuildRecord(source, cursor, programming ? 32 : 64);
    if (c.Front.Ask({.Is = Question::KeyWaiting}) == Answer::Yes) StreamKey(c, mode, record);
    lampOn = !lampOn;
    c.Front.Lamp(lampOn);
    c.Front.Record(record);
    double percent = 100.0 * cursor / ProgressDivisor(c, mode, source);
    if (record == kEndRecord) {
      done = true;
      percent = 100;
    }
    c.Front.Percent(percent);
    if (programming) {
      port.SendTextPaced(record, 1, 30, ok);
    } else {
      port.SendText(record, ok);
    }
    if (!ok) done = true;
  }
  c.Programmer.Pause(200);
  if (ok) {
    CollectStatus(c);
  } else {
    c.Link.LinkState = Link::PcCommsError;
  }
}

void ProgramDevice(const OpContext& c) {
  LinkStatus& l = c.Link;
  OpsState& o = c.Ops;
  OpObserver& front = c.Front;
  const bool hasData = c.Buf.BufferHasData;
  BeginOperation(c);
  if (!o.AutoSequenceActive && !c.Buf.EncBufferEmpty) front.Tell({.Is = NoticeOf::ArrayToProgram});
  if (!ConfirmProgramming(c)) return;

  front.AbortHint(true);
  front.DropTypedKeys();
  front.ResetPanel();
  if (hasData) {
    c.Programmer.Pause(500);
  } else {
    c.Notes.NoChipWork = true;
    front.Tell({.Is = NoticeOf::NoFile});
  }
  const bool escape = front.Ask({.Is = Question::EscapeWaiting}) == Answer::Yes;
  if (hasData && escape) {
    o.UserTerminated = true;
  } else if (hasData) {
    BeginStage(c, OpStage::Programming, o.AutoSequenceActive);
    if (LinkUsable(c)) SendProgram(c);
  }

  front.End(OpStage::Programming, o.AutoSequenceActive);
  EndRun(c);
  ShowOperationResult(c, !hasData || l.KeepPartMessage);
  if (o.UserTerminated) {
    if (!o.AutoSequenceActive) o.UserTerminated = false;
    o.OperationCancelled = true;
    c.Notes.UserTerminated = true;
    front.Tell({.Is = NoticeOf::UserTerminated});
  }
  ShowFailureUnless(c, l.GangMode || l.ForeignDevice || l.SocketEmpty);
  front.BufferStatus();
  l.SocketEmpty = false;
  l.ForeignDevice = false;
  l.ChipFaulty = false;
}

void ForeignPartDialog(const OpContext& c) {
  switch (c.Front.Ask({.Is = Question::ForeignPart})) {
    case Answer::Yes:
      IdentifyOffRetry(c);
      break;
    case Answer::No:
      c.Notes.ForeignDeclined = true;
      c.Link.KeepPartMessage = true;
      break;
    default:
      break;
  }
}

void IdentifyOffRetry(const OpContext& c) {
  bool ignored = true;
  // The PROGRAM after it needs IDENTIFY OFF standing: no greeting between the two.
  ClearLastResult(c);
  c.Programmer.port().SendText(" IDENTIFY OFF  ", ignored);
  c.Ops.ResultCleared = true;
  StartWorking(c);
  c.Ops.UserTerminated = false;
  SendChipCommand(c, DeviceCommand(c, " PROGRAM "), ignored);
  c.Programmer.Pause(100);
  RecordStream(c, StreamMode::Programming, RecordBytes::DefinedRuns);
}

bool VerifyBegins(const OpContext& c) {
  BeginOperation(c);
  c.Front.AbortHint(true);
  c.Front.DropTypedKeys();
  c.Front.ResetPanel();
  c.Ops.UserTerminated = false;
  if (!c.Buf.BufferHasData) {
    c.Notes.NoChipWork = true;
    c.Front.Tell({.Is = NoticeOf::NoFileError, .PauseStepMs = 180});
    return false;
  }
  return LinkUsable(c);
}

void NoteVerifyAbort(const OpContext& c) {
  if (!c.Ops.UserTerminated) return;
  if (!c.Ops.AutoSequenceActive) c.Ops.UserTerminated = false;
  c.Notes.UserTerminated = true;
  c.Front.Tell({.Is = NoticeOf::UserTerminated});
}

Outcome VerifyOutcome(const OpContext& c) {
  c.Link.SocketEmpty = false;
  c.Link.ChipFaulty = false;
  return OutcomeOf(c.Link, c.Notes, "verify");
}

Outcome VerifyDevice(const OpContext& c) {
  LinkStatus& l = c.Link;
  OpsState& o = c.Ops;
  const bool hasData = c.Buf.BufferHasData;
  if (VerifyBegins(c)) {
    StartWorking(c);
    BeginStage(c, OpStage::Verifying, o.AutoSequenceActive);
    bool ignored = true;  // a lost command shows in the stream's own sends
    SendChipCommand(c, DeviceCommand(c, " VERIFY "), ignored);
    c.Programmer.Pause(50);
    RecordStream(c, StreamMode::Verifying,
                 c.Settings.VerifyAll ? RecordBytes::All : RecordBytes::DefinedRuns);
  }
  c.Front.End(OpStage::Verifying, o.AutoSequenceActive);
  EndRun(c);
  ShowOperationResult(c, !hasData);
  NoteVerifyAbort(c);
  ShowFailureUnless(c, l.SocketEmpty || l.ChipFaulty || l.GangMode);
  return VerifyOutcome(c);
}

void ProgramDeviceWithEncryption(const OpContext& c) {
  LinkStatus& l = c.Link;
  OpsState& o = c.Ops;
  o.OperationCancelled = false;
  ProgramDevice(c);
  bool held = false;
  if (l.GangMode && l.LinkState == Link::Fail && !o.AbortFailed) {
    // The programmer keeps its failed sockets marked while the others get the array.
    held = true;
    l.LinkState = Link::Complete;
    c.Programmer.HoldFail();
  }
  if (l.LinkState == Link::Complete && !o.OperationCancelled) ProgramEncryptionArray(c);
  if (!o.AutoSequenceActive) c.Programmer.ReleaseFail();
  if (held) {
    l.LinkState = Link::Fail;
    ShowOperationResult(c);
  }
  o.OperationCancelled = false;
}

Outcome ProgramChip(const OpContext& c) {
  if (c.Settings.Encrypting) {
    ProgramDeviceWithEncryption(c);
  } else {
    ProgramDevice(c);
  }
  return OutcomeOf(c.Link, c.Notes, "program");
}

}  // namespace trimlex
