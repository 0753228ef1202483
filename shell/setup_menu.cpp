/*
 * Shows the setup key bar and carries out one setup action, after which control goes back to the
 * caller. Port and device changes clear the Preset flag, so that the selection loops really ask,
 * and then renew what depends on the answer. Help and unknown keys leave the menu waiting.
 */
#include "shell/setup_menu.h"

#include <optional>

#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/keys.h"
#include "shell/configuration_menu.h"
#include "shell/main_loop.h"
#include "shell/program.h"
#include "shell/selection.h"
#include "ui/colours.h"
#include "ui/help.h"
#include "ui/screen_cells.h"
#include "ui/screen_layout.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

// Help topics of the setup menu's Alt+function keys; none where a key has none.
constexpr std::optional<HelpTopic> AltKeyHelpTopic(uint8_t scan) {
  switch (scan) {
    // The Alt+function keys between F1 and F10 are reached by counting on from kAltF1, so their
    // scan codes must be consecutive.
    case key::kAltF1:
      return HelpTopic::SetupPort;
    case key::kAltF1 + 1:
      return HelpTopic::SetupDevice;
    case key::kAltF1 + 2:
      return HelpTopic::Configuration;
    case key::kAltF10:
      return HelpTopic::ReturnToMenu;
    default:
      return std::nullopt;
  }
}

void ChangePort(Program& p) {
  ClearMessageLines(p.Con);
  p.Port.Close();
  // Cleared before SelectPort, which would otherwise reopen the same port without a question.
  // SelectPort returns only with a port open, so the programmer can be initialised straight after.
  p.Shell.PortPreset = false;
  SelectPort(p);
  InitialiseProgrammer(p);
}

// The checksum runs over the device's ROM size, so a new device needs new statistics.
void ChangeDevice(Program& p) {
  ClearMessageLines(p.Con);
  p.Shell.DevicePreset = false;
  SelectDevice(p);
  ComputeBufferStatistics(p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice).RomSize);
  // Comes after the statistics, as the text is to show the checksum for the new ROM size.
  if (p.Buf.BufferHasData) RefreshChecksumText(p.Buf);
  ShowBufferStatus(p.Con, p.Buf);
}

}  // namespace

void DrawSetupBar(Program& p) {
  ClearMessageLines(p.Con);
  // The text leaves gaps for the key names written over it: "Select Device" starts at column 22,
  // and "F2." fills 19 to 21.
  WriteAtColour(p.Con, 1, kMessageRow,
                "   Select Port       Select Device       Configuration       Quit ",
                Colour::LightGrey);
  WriteAtColour(p.Con, 1, kMessageRow, "F1.", Colour::LightCyan);
  WriteAtColour(p.Con, 19, kMessageRow, "F2.", Colour::LightCyan);
  WriteAtColour(p.Con, 39, kMessageRow, "F3.", Colour::LightCyan);
  WriteAtColour(p.Con, 57, kMessageRow, "F10.", Colour::LightCyan);
  p.Con.TextColor(Colour::LightGrey);
}

void SetupMenu(Program& p) {
  DrawSetupBar(p);
  for (;;) {
    const uint8_t k = p.Con.ReadKey();
    if (k == key::kEsc || k == 'Q' || k == 'q' || k == 'X' || k == 'x') return;
    if (k == '?') {
      // The key that closes this topic is the menu's next key.
      ShowHelp(p.Ui, HelpTopic::SetupMenu);
      p.Con.TextColor(Colour::White);
      continue;
    }
    if (k != key::kExtended) continue;
    const uint8_t scan = p.Con.ReadKey();
    switch (scan) {
      case key::kF1:
        ChangePort(p);
        return;
      case key::kF2:
        ChangeDevice(p);
        if (p.Shell.DevicePreset) return;
        break;
      case key::kF3:
        ConfigurationMenu(p);
        // The configuration may have switched encryption, so the indicator is drawn from the
        // setting as it is now.
        ShowEncryptionIndicator(p.Con, p.Shell.Config.EncryptionEnabled != 0, p.Buf.EncBufferEmpty);
        return;
      case key::kF10:
        return;
      default:
        if (const auto topic = AltKeyHelpTopic(scan))
          ShowHelpAndDropKey(p.Ui, *topic, Colour::White);
        break;
    }
  }
}

}  // namespace trimlex
