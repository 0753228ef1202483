// The encryption array: the table goes to the chip as 32-byte records; and the one-line menu
// that programs it, locks it or secures the ROM.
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

constexpr std::string_view kTitle = "   Programming Encryption Array    ";
constexpr int kTableRecordBytes = 32;

// Device 8 has a 64-byte table while its firmware device has a 32-byte one: its table goes out
// under the name of device 3, which has the 64-byte algorithm.
std::string_view EncryptName(const Program& p) {
  const int device = p.shell.CurrentDevice;
  return device == 8 ? DeviceTable::Entry(3).DisplayName : FirmwareName(device);
}

// One 32-byte table record from index `first`, each byte sent as a text of its own.
void SendTableRecord(Program& p, int first, bool& ok) {
  SerialPort& port = p.port;
  port.SendText(":20" + HexText(static_cast<uint16_t>(first), 4) + "00", ok);
  int sum = kTableRecordBytes + first;
  for (int i = first; i < first + kTableRecordBytes; ++i) {
    const uint8_t b = p.buf.EncryptionBuffer[static_cast<size_t>(i)];
    sum = (sum + b) & 0xFF;
    port.SendText(HexText(b, 2), ok);
  }
  port.SendText(HexText(static_cast<uint16_t>((256 - sum) & 0xFF), 2), ok);
}

void SendTable(Program& p, bool& ok) {
  StartWorking(p);
  ClearProgressField(p);
  SendChipCommand(p, DeviceCommandFor(p, EncryptName(p), " ENCRYPT "), ok);
  DelayMs(p, 1000);
  SendTableRecord(p, 0, ok);
  DelayMs(p, 50);
  if (CurrentEntry(p).EncryptionMask == 0x3F) {
    DelayMs(p, 100);
    SendTableRecord(p, kTableRecordBytes, ok);
    DelayMs(p, 50);
  }
  p.port.SendText(kEndRecord, ok);
  DelayMs(p, 1000);
}

void EncryptionBufferEmptyMessage(Program& p) {
  WriteHighlighted(p, 17, 21, "  Encryption Buffer Empty  ");
  if (ErrorPause(p, 180) == '?') ShowHelp(p, 61);
  WriteBlanks(p, 17, 21, 28);
}

void ShowMenuLine(Program& p) {
  ClearMessageLines(p);
  WriteAtColour(p, 1, 23, " F1.Prog. Encrypt  F2.Secure Encrypt   F3.Secure ROM   F10.Quit",
                LightGrey);
  WriteAtColour(p, 2, 23, "F1.", LightCyan);
  p.con.WriteAt(20, 23, "F2.");
  p.con.WriteAt(40, 23, "F3.");
  p.con.WriteAt(56, 23, "F10.");
  p.con.TextColor(LightGrey);
  p.con.GotoXY(1, 25);
}

// An extended key of the menu; true when the menu is done.
bool MenuFunctionKey(Program& p, uint8_t scan) {
  switch (scan) {
    case key::kF1:
      if (p.buf.EncBufferEmpty) {
        EncryptionBufferEmptyMessage(p);
        return false;
      }
      ProgramEncryptionArray(p);
      return true;
    case key::kF2:
      SecureEncryptionArray(p);
      return true;
    case key::kF3:
      ProgramSecurity(p);
      return true;
    case key::kF10:
      return true;
    case key::kAltF1:
      ShowHelpAndDropKey(p, 63, White);
      return false;
    case key::kAltF1 + 1:
      ShowHelpAndDropKey(p, 64, White);
      return false;
    case key::kAltF1 + 2:
      ShowHelpAndDropKey(p, 8, White);
      return false;
    case key::kAltF10:
      ShowHelpAndDropKey(p, 15, White);
      return false;
    default:
      return false;
  }
}

}  // namespace

void ProgramEncryptionArray(Program& p) {
  Console& con = p.con;
  const bool autoSeq = p.ops.AutoSequenceActive;
  const int titleX = autoSeq ? 41 : 17;
  const int titleY = autoSeq ? 24 : 21;
  WriteAtColour(p, titleX, titleY, kTitle, LightRed);
  con.TextColor(LightGrey);
  con.GotoXY(22, 23);
  con.DiscardKeys();
  ResetResultPanel(p);
  p.ops.UserTerminated = false;
  bool ok = true;
  if (LinkUsable(p)) SendTable(p, ok);
  if (ok) {
    CollectStatus(p);
  } else {
    p.link.LinkState = PcCommsError;
  }
  p.buf.SendAllBytes = false;
  ShowBufferStatus(p);
  con.TextColor(LightGrey);
  con.GotoXY(1, 24);
  ShowResultQuietly(p, !p.buf.BufferHasData);
  if (p.link.LinkState == Fail) WriteAtColour(p, 67, 14, "ENCRYPTION", Yellow);
  WriteBlanks(p, titleX, titleY, static_cast<int>(kTitle.size()));
  p.link.SocketEmpty = false;
  p.link.ChipFaulty = false;
}

void EncryptionSecurityMenu(Program& p) {
  Console& con = p.con;
  ShowMenuLine(p);
  for (;;) {
    const uint8_t k = con.ReadKey();
    if (k == key::kExtended) {
      if (MenuFunctionKey(p, con.ReadKey())) return;
    } else if (k == key::kEsc || k == 'Q' || k == 'q' || k == 'X' || k == 'x') {
      return;
    } else if (k == '?') {
      ShowHelpAndDropKey(p, 62, White);
    }
  }
}

}  // namespace trimlex
