#include "buffers/rom_buffer.h"
#include "devices/selection.h"
#include "host/keys.h"
#include "shell/main_loop.h"
#include "shell/menus.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/help.h"
#include "ui/screen_layout.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

constexpr int kBarRow = 22;
constexpr int kHelpSetupMenu = 37;

// Help topics of the setup menu's Alt+function keys; 0 where a key has none.
constexpr int AltKeyHelpTopic(uint8_t scan) {
  switch (scan) {
    case key::kAltF1:
      return 38;
    case key::kAltF1 + 1:
      return 39;
    case key::kAltF1 + 2:
      return 19;
    case key::kAltF10:
      return 15;
    default:
      return 0;
  }
}

void ChangePort(Program& p) {
  ClearMessageLines(p);
  p.port.Close();
  p.shell.PortPreset = false;
  SelectPort(p);
  InitialiseProgrammer(p);
}

// The checksum runs over the device's ROM size, so a new device needs new statistics.
void ChangeDevice(Program& p) {
  ClearMessageLines(p);
  p.shell.DevicePreset = false;
  SelectDevice(p);
  ComputeBufferStatistics(p);
  if (p.buf.BufferHasData) RefreshChecksumText(p);
  ShowBufferStatus(p);
}

}  // namespace

void DrawSetupBar(Program& p) {
  ClearMessageLines(p);
  WriteAtColour(p, 1, kBarRow, "   Select Port       Select Device       Configuration       Quit ",
                LightGrey);
  WriteAtColour(p, 1, kBarRow, "F1.", LightCyan);
  WriteAtColour(p, 19, kBarRow, "F2.", LightCyan);
  WriteAtColour(p, 39, kBarRow, "F3.", LightCyan);
  WriteAtColour(p, 57, kBarRow, "F10.", LightCyan);
  p.con.TextColor(LightGrey);
}

void SetupMenu(Program& p) {
  DrawSetupBar(p);
  for (;;) {
    const uint8_t k = p.con.ReadKey();
    if (k == key::kEsc || k == 'Q' || k == 'q' || k == 'X' || k == 'x') return;
    if (k == '?') {
      // The key that closes this topic is the menu's next key.
      ShowHelp(p, kHelpSetupMenu);
      p.con.TextColor(White);
      continue;
    }
    if (k != key::kExtended) continue;
    const uint8_t scan = p.con.ReadKey();
    switch (scan) {
      case key::kF1:
        ChangePort(p);
        return;
      case key::kF2:
        ChangeDevice(p);
        if (p.shell.DevicePreset) return;
        break;
      case key::kF3:
        ConfigurationMenu(p);
        ShowEncryptionIndicator(p);
        return;
      case key::kF10:
        return;
      default:
        if (const int topic = AltKeyHelpTopic(scan); topic != 0)
          ShowHelpAndDropKey(p, topic, White);
        break;
    }
  }
}

}  // namespace trimlex
