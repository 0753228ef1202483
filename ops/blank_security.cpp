// The short chip operations: blank check or erase, the security bits or byte, and the lock of
// the encryption array. One command word each, a bounded wait for the reply, the status.
#include <string>

#include "buffers/hex_records.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "link/protocol.h"
#include "link/result_display.h"
#include "link/status.h"
#include "ops/op_screen.h"
#include "ops/operations.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/screen_layout.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

constexpr uint8_t kSecurityByte = 0x50;

// The one-byte record that secures an erasable device: 0x50 at its last ROM address.
std::string SecurityRecord(const Program& p) {
  const uint16_t address = static_cast<uint16_t>(CurrentEntry(p).RomSize - 1);
  const int sum = 0x01 + (address >> 8) + (address & 0xFF) + kSecurityByte;
  const uint16_t checksum = static_cast<uint16_t>((256 - (sum & 0xFF)) & 0xFF);
  return " :01" + HexText(address, 4) + "00" + HexText(kSecurityByte, 2) + HexText(checksum, 2);
}

// The common start of the security operations and their confirmation; true when they go ahead.
bool ConfirmSecurityStep(Program& p) {
  Console& con = p.con;
  const bool autoSeq = p.ops.AutoSequenceActive;
  ClearKeepMessages(p);
  if (!autoSeq) ClearMessageLines(p);
  ClearProgressField(p);
  con.GotoXY(25, 22);
  con.TextColor(Yellow);
  con.DiscardKeys();
  if (!autoSeq) {
    con.TextColor(LightCyan);
    con.Write("Are you sure ?");
    con.TextColor(Yellow);
    con.Write("  Y/N");
  }
  bool yes = true;
  if (p.shell.Config.ConfirmSecurity != 0 && !autoSeq) {
    const uint8_t k = con.ReadKey();
    yes = k == 'y' || k == 'Y';
  }
  if (!autoSeq) ClearRowFrom(p, 25, 22);
  return yes;
}

}  // namespace

void TimedCommand(Program& p, std::string_view verb) {
  bool ok = true;
  ResetResultPanel(p);
  if (LinkUsable(p)) {
    StartWorking(p);
    SendChipCommand(p, DeviceCommand(p, verb), ok);
    WaitForReply(p);
    CollectStatus(p);
  }
  if (!ok) p.link.LinkState = PcCommsError;
  ShowResult(p);
}

void BlankOrErase(Program& p) {
  LinkStatus& l = p.link;
  ClearKeepMessages(p);
  if (!p.ops.AutoSequenceActive) ClearMessageLines(p);
  ClearProgressField(p);
  if (CurrentEntry(p).IsEeprom) {
    WriteAtColour(p, 41, 24, "Erasing Device", Yellow);
    ResetResultPanel(p);
    StartWorking(p);  // so ERASE goes out whatever the state was
    DelayMs(p, 500);
    WriteAtColour(p, 41, 24, "Blank Checking Device", Yellow);
    TimedCommand(p, " ERASE");
  } else {
    WriteAtColour(p, 41, 24, "Blank Checking Device", Yellow);
    TimedCommand(p, " BLANK");
  }
  if (l.LinkState == Fail && !l.SocketEmpty && !l.ChipFaulty && !l.GangMode) FailureReport(p);
  WriteBlanks(p, 41, 24, 21);
  ShowBufferStatus(p);
  l.SocketEmpty = false;
  l.ChipFaulty = false;
}

void ProgramSecurity(Program& p) {
  if (ConfirmSecurityStep(p)) {
    WriteAtColour(p, 41, 24, "Programming Security Bit", Yellow);
    if (CurrentEntry(p).IsEeprom) {
      SecurityByteWrite(p);
    } else {
      TimedCommand(p, " SECURITY ");
    }
  }
  WriteBlanks(p, 41, 24, 24);
  ShowBufferStatus(p);
}

void SecureEncryptionArray(Program& p) {
  if (ConfirmSecurityStep(p)) {
    WriteAtColour(p, 41, 24, "Securing Encryption Array", Yellow);
    TimedCommand(p, " LOCK ");
  }
  ClearRowFrom(p, 41, 24);
  ShowBufferStatus(p);
}

void SecurityByteWrite(Program& p) {
  bool ok = true;
  ResetResultPanel(p);
  if (LinkUsable(p)) {
    StartWorking(p);
    // The erasable devices are their own firmware devices: sent under their own name.
    SendChipCommand(p, DeviceCommandFor(p, CurrentEntry(p).DisplayName, " PROGRAM "), ok);
    DelayMs(p, 100);
    if (!p.port.DataWaiting()) DelayMs(p, 1000);
    p.port.SendText(SecurityRecord(p), ok);
    DelayMs(p, 50);
    p.port.SendText(" :00000001FF ", ok);
    WaitForReply(p);
    CollectStatus(p);
  }
  if (!ok) p.link.LinkState = PcCommsError;
  ShowResult(p);
}

}  // namespace trimlex
