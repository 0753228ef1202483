// The short chip operations: blank check or erase, the security bits or byte, and the lock of
// the encryption array. One command word each, a bounded wait for the reply, the status.
#include "ops/blank_security.h"

#include <string>

#include "host/hex_text.h"
#include "ops/chip_status.h"
#include "ops/op_context.h"
#include "ops/result.h"

namespace trimlex {

namespace {

constexpr uint8_t kSecurityByte = 0x50;

// The one-byte record that secures an erasable device: 0x50 at its last ROM address.
std::string SecurityRecord(const OpContext& c) {
  const uint16_t address = static_cast<uint16_t>(c.Entry.RomSize - 1);
  const int sum = 0x01 + (address >> 8) + (address & 0xFF) + kSecurityByte;
  const uint16_t checksum = static_cast<uint16_t>((256 - (sum & 0xFF)) & 0xFF);
  return " :01" + HexText(address, 4) + "00" + HexText(kSecurityByte, 2) + HexText(checksum, 2);
}

// The common start of the security operations and their confirmation; true when they go ahead.
// The automatic sequence does not ask.
bool ConfirmSecurityStep(const OpContext& c) {
  const bool autoSeq = c.Ops.AutoSequenceActive;
  ClearKeepMessages(c);
  const bool sure = c.Front.Ask({.Is = Question::SureOfSecurity,
                                 .Asked = c.Settings.ConfirmSecurity && !autoSeq,
                                 .AutoSequence = autoSeq}) == Answer::Yes;
  if (!sure) c.Notes.NoChipWork = true;
  return sure;
}

}  // namespace

void TimedCommand(const OpContext& c, std::string_view verb) {
  bool ok = true;
  c.Front.ResetPanel();
  if (LinkUsable(c)) {
    StartWorking(c);
    SendChipCommand(c, DeviceCommand(c, verb), ok);
    WaitForReply(c);
    CollectStatus(c);
  }
  if (!ok) c.Link.LinkState = Link::PcCommsError;
  ShowOperationResult(c);
}

Outcome BlankOrErase(const OpContext& c) {
  LinkStatus& l = c.Link;
  OpObserver& front = c.Front;
  const bool autoSeq = c.Ops.AutoSequenceActive;
  BeginOperation(c);
  front.ClearProgress();
  if (c.Entry.IsEeprom) {
    BeginStage(c, OpStage::Erasing, autoSeq);
    front.ResetPanel();
    StartWorking(c);  // so ERASE goes out whatever the state was
    c.Programmer.Pause(500);
    BeginStage(c, OpStage::BlankCheck, autoSeq);
    TimedCommand(c, " ERASE");
  } else {
    BeginStage(c, OpStage::BlankCheck, autoSeq);
    TimedCommand(c, " BLANK");
  }
  if (l.LinkState == Link::Fail && !l.SocketEmpty && !l.ChipFaulty && !l.GangMode) FailureReport(c);
  front.End(OpStage::BlankCheck, autoSeq);
  l.SocketEmpty = false;
  l.ChipFaulty = false;
  return OutcomeOf(l, c.Notes, c.Entry.IsEeprom ? "erase" : "blank");
}

Outcome ProgramSecurity(const OpContext& c) {
  if (ConfirmSecurityStep(c)) {
    BeginStage(c, OpStage::SecurityBit, c.Ops.AutoSequenceActive);
    if (c.Entry.IsEeprom) {
      SecurityByteWrite(c);
    } else {
      TimedCommand(c, " SECURITY ");
    }
  }
  c.Front.End(OpStage::SecurityBit, c.Ops.AutoSequenceActive);
  return OutcomeOf(c.Link, c.Notes, "security");
}

Outcome SecureEncryptionArray(const OpContext& c) {
  if (ConfirmSecurityStep(c)) {
    BeginStage(c, OpStage::SecureEncryption, c.Ops.AutoSequenceActive);
    TimedCommand(c, " LOCK ");
  }
  c.Front.End(OpStage::SecureEncryption, c.Ops.AutoSequenceActive);
  return OutcomeOf(c.Link, c.Notes, "encryption");
}

void SecurityByteWrite(const OpContext& c) {
  bool ok = true;
  c.Front.ResetPanel();
  if (LinkUsable(c)) {
    StartWorking(c);
    // The erasable devices are their own firmware devices: sent under their own name.
    SendChipCommand(c, DeviceCommandFor(c, c.Entry.DisplayName, " PROGRAM "), ok);
    c.Programmer.Pause(100);
    if (!c.Programmer.port().DataWaiting()) c.Programmer.Pause(1000);
    c.Programmer.port().SendText(SecurityRecord(c), ok);
    c.Programmer.Pause(50);
    c.Programmer.port().SendText(" :00000001FF ", ok);
    WaitForReply(c);
    CollectStatus(c);
  }
  if (!ok) c.Link.LinkState = Link::PcCommsError;
  ShowOperationResult(c);
}

}  // namespace trimlex
