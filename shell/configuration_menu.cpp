/*
 * Shows the configuration record in a window and edits it in place. ConfigurationMenu draws the
 * labels once, then on each pass rewrites the values and reads a key, which ActOnKey turns into a
 * change of the record. Changes therefore count at once for the running program, and "S"
 * additionally writes them to the configuration file. Whether the encryption line exists depends
 * on the current device, and the labels, values, keys and help all apply that same test.
 */
#include "shell/configuration_menu.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "buffers/file_chooser.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/keys.h"
#include "ops/config_record.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/help.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

// The window's outer corners; the interior is one cell in from each edge (45 x 17).
constexpr int kX1 = 10, kY1 = 2, kX2 = 56, kY2 = 20;
// Labels with a value end in column 23, which leaves one blank cell before the value.
constexpr int kValueColumn = 25;
// This must stay the last row with a value: ShowValues leaves it out by stopping one row earlier.
constexpr int kEncryptionRow = 11;
constexpr std::string_view kSelectAtStart = "Select at Start";

struct MenuLine {
  int Row;
  std::string_view Letter;
  std::string_view Label;
};
constexpr std::array<MenuLine, 13> kMenuLines = {{
    {1, " A)", "              Com Port:"},
    {2, " B)", "                Device:"},
    {3, " C)", "               Package:"},
    {4, " D)", "              Hex File:"},
    {5, " E)", "       Exit Parameters:"},
    {6, " F)", "                Verify:"},
    {7, " G)", "       Confirm Program:"},
    {8, " H)", "      Confirm Security:"},
    {9, " I)", "    Error Display time:"},
    {10, " J)", "        Prompt on Exit:"},
    {kEncryptionRow, " K)", "            Encryption:"},
    {13, " S)", "    Save Configuration"},
    {15, " Q)", "    Quit"},
}};

struct AltHelp {
  char Letter;
  HelpTopic Topic;
};
constexpr std::array<AltHelp, 13> kAltHelp = {{
    {'A', HelpTopic::ConfigPort},
    {'B', HelpTopic::ConfigDevice},
    {'C', HelpTopic::ConfigPackage},
    {'D', HelpTopic::ConfigHexFile},
    {'E', HelpTopic::ConfigExitParams},
    {'F', HelpTopic::ConfigVerify},
    {'G', HelpTopic::ConfigConfirmProgram},
    {'H', HelpTopic::ConfigConfirmSecurity},
    {'I', HelpTopic::ConfigErrorTime},
    {'J', HelpTopic::ConfigPromptOnExit},
    {'K', HelpTopic::EnableEncryption},
    {'S', HelpTopic::ConfigSave},
    {'Q', HelpTopic::ReturnToMenu},
}};

// Indexed by StartPackage, which ActOnKey keeps within 0 to 2.
constexpr std::array<std::string_view, 3> kPackageTexts = {kSelectAtStart, "40 pin DIP",
                                                           "44 pin PLCC"};

bool CurrentDeviceIsEeprom(const Program& p) {
  return DeviceTable::Entry(p.Shell.CurrentDevice).IsEeprom;
}

uint8_t Toggled(uint8_t flag) {
  return flag == 0 ? 1 : 0;
}

std::string_view ConfirmText(uint8_t flag) {
  return flag == 1 ? "Confirm Keypress" : "No confirmation ";
}

// The setting counts fifths of a second: 10 shows as 2 seconds, 25 as 5 and 50 as 10. Zero means
// waiting for a key.
std::string ErrorTimeText(int16_t steps) {
  if (steps == 0) return "Wait for Key press";
  const int seconds = steps / 5;
  return std::to_string(seconds) + (seconds < 10 ? "  Seconds        " : " Seconds        ");
}

// Row numbers here must match those in kMenuLines. The default case serves the encryption row.
std::string ValueText(const Program& p, int row) {
  const ConfigRecord& c = p.Shell.Config;
  switch (row) {
    case 1:
      return c.StartPort == 0 ? std::string(kSelectAtStart) : std::to_string(c.StartPort);
    case 2:
      return std::string(c.StartDevice == 0 ? kSelectAtStart
                                            : DeviceTable::Entry(c.StartDevice).DisplayName);
    case 3:
      return std::string(kPackageTexts[static_cast<size_t>(c.StartPackage)]);
    case 4: {
      // A long name is cut at the window's edge rather than wrapped over the rows below.
      constexpr size_t kRoom = kX2 - kX1 - 1 - (kValueColumn - 1);
      // kRoom is 56 - 10 - 1 - 24 = 21 cells, columns 25 to 45 of the interior.
      if (c.StartHexFile.empty()) return std::string(kSelectAtStart);
      return ShortFileName(c.StartHexFile).substr(0, kRoom);
    }
    case 5:
      return std::string(ExitParamTable[static_cast<size_t>(c.ExitParams)].Text);
    case 6:
      return c.VerifyAll == 1 ? "All Locations    " : "Defined Locations";
    case 7:
      return std::string(ConfirmText(c.ConfirmProgram));
    case 8:
      return std::string(ConfirmText(c.ConfirmSecurity));
    case 9:
      return ErrorTimeText(c.ErrorDisplayTime);
    case 10:
      return c.PromptOnExit == 1 ? "Prompt - Quit(Y/N)" : "Exit direct to DOS";
    default:
      return c.EncryptionEnabled != 0 ? "Enabled  " : "Disabled ";
  }
}

// Each row is cleared to its end before writing, so a short value leaves nothing of a longer one
// behind it.
void ShowValues(Program& p) {
  p.Con.TextColor(Colour::White);
  p.Con.TextBackground(Colour::Black);
  const int lastRow = CurrentDeviceIsEeprom(p) ? kEncryptionRow - 1 : kEncryptionRow;
  for (int row = 1; row <= lastRow; ++row) {
    p.Con.GotoXY(kValueColumn, row);
    p.Con.ClrEol();
    p.Con.Write(ValueText(p, row));
  }
}

void DrawLabels(Program& p) {
  const bool eeprom = CurrentDeviceIsEeprom(p);
  for (const MenuLine& line : kMenuLines) {
    if (line.Row == kEncryptionRow && eeprom) continue;
    WriteAtColour(p.Con, 1, line.Row, line.Label, Colour::Cyan);
  }
  // One text that the interior wraps: the firmware line starts under the program version.
  WriteAtColour(p.Con, 15, 15,
                std::string("Control Program Version " TRIMLEX_VERSION
                            "                  Programmer Firmware ") +
                    p.Link.FirmwareRevision,
                Colour::LightGreen);
  // The letters need a second pass: each label begins with blanks in the same cells and would wipe
  // out a letter written before it.
  for (const MenuLine& line : kMenuLines) {
    if (line.Row == kEncryptionRow && eeprom) continue;
    WriteAtColour(p.Con, 1, line.Row, line.Letter, Colour::Yellow);
  }
}

// The help topic of an Alt+letter key, or none when the key has none here.
std::optional<HelpTopic> AltHelpTopic(const Program& p, uint8_t scan) {
  for (const AltHelp& h : kAltHelp) {
    if (key::AltLetterScan(h.Letter) != scan) continue;
    // Without its line on the screen, K has no help either.
    if (h.Topic == HelpTopic::EnableEncryption && CurrentDeviceIsEeprom(p)) return std::nullopt;
    return h.Topic;
  }
  return std::nullopt;
}

// The window is set again after the chooser, to screen columns 11 to 55 and rows 3 to 19, because
// ShowValues counts its rows and columns from the interior's corner.
void ChooseStartHexFile(Program& p) {
  ChooseFile(p.Buffers(), p.Shell.Config.StartHexFile, "HEX", ChoiceMode::NameOnly);
  p.Con.Window(kX1 + 1, kY1 + 1, kX2 - 1, kY2 - 1);
  p.Con.TextColor(Colour::White);
}

// Switching in either direction marks the encryption buffer as empty, so a table loaded earlier
// has to be loaded again. Switching on also clears the buffer's contents.
void ToggleEncryption(Program& p) {
  uint8_t& enabled = p.Shell.Config.EncryptionEnabled;
  enabled = Toggled(enabled);
  p.Buf.EncBufferEmpty = true;
  if (enabled != 0) ClearEncryptionBuffer(p.Buf);
}

// Codes outside a to z pass through unchanged, so digits and punctuation keep their meaning.
char UpperCase(uint8_t k) {
  return (k >= 'a' && k <= 'z') ? static_cast<char>(k - 'a' + 'A') : static_cast<char>(k);
}

// Acts on one plain key; false when the key ends the menu.
bool ActOnKey(Program& p, uint8_t k) {
  ConfigRecord& c = p.Shell.Config;
  if (k == key::kEsc) return false;
  switch (UpperCase(k)) {
    case 'A':
      // Zero stands for "Select at Start" and belongs to the cycle: with two ports the values run
      // 0, 1, 2, 0. Device and package below wrap the same way.
      if (++c.StartPort > p.Shell.PortCount) c.StartPort = 0;
      break;
    case 'B':
      // This changes the start-up choice and leaves CurrentDevice alone, so the encryption line
      // does not come or go while the window is open.
      if (++c.StartDevice > kDeviceCount) c.StartDevice = 0;
      break;
    case 'C':
      if (++c.StartPackage > 2) c.StartPackage = 0;
      break;
    case 'D':
      ChooseStartHexFile(p);
      break;
    case 'E':
      if (++c.ExitParams > 12) c.ExitParams = 1;
      break;
    case 'F':
      c.VerifyAll = Toggled(c.VerifyAll);
      break;
    case 'G':
      c.ConfirmProgram = Toggled(c.ConfirmProgram);
      break;
    case 'H':
      c.ConfirmSecurity = Toggled(c.ConfirmSecurity);
      break;
    case 'I':
      // The cycle is 0, 10, 25, 50 and back to 0. A record holding some other value keeps it,
      // since no branch matches.
      if (c.ErrorDisplayTime == 0)
        c.ErrorDisplayTime = 10;
      else if (c.ErrorDisplayTime == 10)
        c.ErrorDisplayTime = 25;
      else if (c.ErrorDisplayTime == 25)
        c.ErrorDisplayTime = 50;
      else if (c.ErrorDisplayTime == 50)
        c.ErrorDisplayTime = 0;
      break;
    case 'J':
      c.PromptOnExit = Toggled(c.PromptOnExit);
      break;
    case 'K':
      if (!CurrentDeviceIsEeprom(p)) ToggleEncryption(p);
      break;
    case 'S':
      // Q and Esc leave without this write, but the edited values stay in force until the program
      // ends.
      WriteConfigFile(p.Shell.Config);
      return false;
    case 'Q':
      return false;
    case '?':
      // The key that closes this topic is the menu's next key.
      ShowHelp(p.Ui, HelpTopic::ConfigurationMenu);
      p.Con.TextColor(Colour::White);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

void ConfigurationMenu(Program& p) {
  ClearMessageLines(p.Con);
  p.Con.DiscardKeys();
  bool failed = false;
  OpenWindow(p.Ui, kX1, kY1, kX2, kY2, Colour::Cyan, Colour::Black, Colour::Red, Colour::Black,
             failed);
  // No window was opened, so there is none to draw in or to close.
  if (failed) return;
  DrawLabels(p);
  ConfigRecord& c = p.Shell.Config;
  for (;;) {
    // Index 0 is the same line format as 5; the menu cycles through 1..12 only.
    if (c.ExitParams == 0) c.ExitParams = 5;
    ShowValues(p);
    const uint8_t k = p.Con.ReadKey();
    // An extended key arrives as two codes, the marker and then the scan code, so a second read is
    // needed to learn which key it was.
    if (k != key::kExtended) {
      if (!ActOnKey(p, k)) break;
      continue;
    }
    const uint8_t scan = p.Con.ReadKey();
    if (scan == key::kF10) break;
    if (const auto topic = AltHelpTopic(p, scan)) {
      ShowHelp(p.Ui, *topic);
      p.Con.TextColor(Colour::White);
      // Only the first code of the closing key is dropped: the scan code of an extended key
      // is read by the next pass as a plain key (Up, 0x48, acts as "H").
      p.Con.ReadKey();
    }
  }
  CloseWindow(p.Ui);
}

}  // namespace trimlex
