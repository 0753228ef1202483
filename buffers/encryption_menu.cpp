#include <cmath>
#include <cstdio>

#include "buffers/buffer_viewer.h"
#include "buffers/file_chooser.h"
#include "buffers/hex_records.h"
#include "buffers/whole_key.h"
#include "devices/device_table.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/help.h"
#include "ui/windows.h"

namespace trimlex {

void ReadFileMenu(Program& p) {
  ClearMessageLines(p);
  WriteAtColour(p, 1, 23, " F1.Read Hex File      F2.Read Encryption File         F10.Quit",
                LightGrey);
  WriteAtColour(p, 2, 23, "F1.", LightCyan);
  WriteAtColour(p, 24, 23, "F2.", LightCyan);
  WriteAtColour(p, 56, 23, "F10.", LightCyan);
  p.con.TextColor(LightGrey);
  p.con.GotoXY(1, 25);
  for (;;) {
    const WholeKey k = ReadWholeKey(p);
    if (k.IsScan(key::kF1)) {
      ChooseFile(p, p.shell.HexFileName, "HEX");
      return;
    }
    if (k.IsScan(key::kF2)) {
      ChooseFile(p, p.shell.EncFileName, "ENC");
      return;
    }
    if (k.Leaves()) return;
    if (k.IsScan(key::kAltF1)) ShowHelpAndDropKey(p, 10, White);
    if (k.IsScan(key::kAltF1 + 1)) ShowHelpAndDropKey(p, 61, White);
    if (k.IsScan(key::kAltF10)) ShowHelpAndDropKey(p, 15, White);
    if (k.Is('?')) ShowHelpAndDropKey(p, 60, White);
  }
}

std::string CryptProgressText(int32_t address, int32_t romSize) {
  const long percent = std::lround(static_cast<double>(address) / romSize * 100.0);
  char text[8];
  std::snprintf(text, sizeof text, " %3ld%%", percent);
  return text;
}

void CryptBuffer(Program& p) {
  const int32_t n = DeviceTable::Entry(p.shell.CurrentDevice).RomSize;
  for (int32_t a = 0; a < n; ++a) {
    uint8_t& b = p.buf.RomBuffer[static_cast<size_t>(a)];
    b = EncryptionTransform(p, b, a);
    if (a % 16 == 0) p.con.WriteAt(72, 21, CryptProgressText(a, n));
  }
  p.con.GotoXY(72, 21);
  p.con.ClrEol();
  p.con.WriteAt(71, 25, "???");
}

}  // namespace trimlex
