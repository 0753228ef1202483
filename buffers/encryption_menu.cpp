/*
 * Shows the file menu, turning its keys into file choices or help, and transforms the buffer in
 * place. The menu passes the context's own file name to ChooseFile in Read mode, which also loads
 * the chosen file. CryptBuffer works byte by byte, printing CryptProgressText as it goes.
 */
#include "buffers/encryption_menu.h"

#include <cmath>
#include <cstdio>

#include "buffers/buffer_context.h"
#include "buffers/file_chooser.h"
#include "buffers/hex_records.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "ui/colours.h"
#include "ui/help.h"
#include "ui/whole_key.h"
#include "ui/windows.h"

namespace trimlex {

void ReadFileMenu(const BufferContext& c) {
  Console& con = c.Ui.Con;
  ClearMessageLines(con);
  WriteAtColour(con, 1, 23, " F1.Read Hex File      F2.Read Encryption File         F10.Quit",
                Colour::LightGrey);
  WriteAtColour(con, 2, 23, "F1.", Colour::LightCyan);
  WriteAtColour(con, 24, 23, "F2.", Colour::LightCyan);
  WriteAtColour(con, 56, 23, "F10.", Colour::LightCyan);
  con.TextColor(Colour::LightGrey);
  con.GotoXY(1, 25);
  for (;;) {
    const WholeKey k = ReadWholeKey(con);
    // A file key ends the menu even when ChooseFile is left without a name; after help the loop
    // waits for another key.
    if (k.IsScan(key::kF1)) {
      ChooseFile(c, c.HexFileName, "HEX", ChoiceMode::Read);
      return;
    }
    if (k.IsScan(key::kF2)) {
      ChooseFile(c, c.EncFileName, "ENC", ChoiceMode::Read);
      return;
    }
    if (k.Leaves()) return;
    if (k.IsScan(key::kAltF1)) ShowHelpAndDropKey(c.Ui, HelpTopic::ReadFile, Colour::White);
    if (k.IsScan(key::kAltF1 + 1)) ShowHelpAndDropKey(c.Ui, HelpTopic::ReadEncFile, Colour::White);
    if (k.IsScan(key::kAltF10)) ShowHelpAndDropKey(c.Ui, HelpTopic::ReturnToMenu, Colour::White);
    if (k.Is('?')) ShowHelpAndDropKey(c.Ui, HelpTopic::ReadFileMenu, Colour::White);
  }
}

std::string CryptProgressText(int32_t address, int32_t romSize) {
  // Divided as doubles, since an integer quotient would be 0 until the end: 1024 of 4096 gives 25.
  // romSize must not be 0.
  const long percent = std::lround(static_cast<double>(address) / romSize * 100.0);
  char text[8];
  std::snprintf(text, sizeof text, " %3ld%%", percent);
  return text;
}

void CryptBuffer(Console& con, BufferState& buf, const DeviceEntry& device) {
  const int32_t n = device.RomSize;
  const EncryptionKey key = CurrentKey(buf, device);
  for (int32_t a = 0; a < n; ++a) {
    uint8_t& b = buf.RomBuffer[static_cast<size_t>(a)];
    // The address selects the table byte through the key's mask, so a byte is only restored at the
    // address where it was transformed.
    b = EncryptionTransform(key, b, a);
    if (a % 16 == 0) con.WriteAt(72, 21, CryptProgressText(a, n));
  }
  con.GotoXY(72, 21);
  con.ClrEol();
  con.WriteAt(71, 25, "???");
}

}  // namespace trimlex
