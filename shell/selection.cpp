/*
 * Runs the port, device and package questions as key loops that redraw their choices in place and
 * keep the answer in the program's ShellState. Each question ends once its Preset flag is set, so
 * a caller clears the flag to ask again, and a choice preset at start-up passes without waiting
 * for a key. SelectDevice goes on to the package, because the chosen device decides whether there
 * is a package to ask about. The extended keys come as two reads, and each loop takes both.
 */
#include "shell/selection.h"

#include <string>
#include <string_view>

#include "devices/device_table.h"
#include "host/escape.h"
#include "host/keys.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/help.h"
#include "ui/screen_cells.h"
#include "ui/screen_layout.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

std::string Blanks(int n) {
  // The count must not be negative: the cast would turn it into a huge length.
  return std::string(static_cast<size_t>(n), ' ');
}

// A question on the upper bar row: highlighted, with one plain blank after it.
void WritePrompt(Program& p, int x, std::string_view text) {
  WriteHighlighted(p.Con, x, kUpperBarRow, text);
  p.Con.Write(' ');
}

std::string PortEntry(int port) {
  return "  Com" + std::to_string(port) + "  ";
}

int PortColumn(int port) {
  // Entries are eight cells wide and twelve apart: port 1 starts at column 10, port 2 at 22, port
  // 4 at 46.
  return 12 * port - 2;
}

void DrawPortList(Program& p) {
  const ShellState& s = p.Shell;
  for (int port = 1; port <= s.PortCount; ++port)
    WriteAtColour(p.Con, PortColumn(port), kLowerBarRow, PortEntry(port), Colour::LightGrey);
  // Drawn over the plain list, so that the highlight of the port chosen before is gone without
  // remembering which it was.
  WriteHighlighted(p.Con, PortColumn(s.ComPort), kLowerBarRow, PortEntry(s.ComPort));
  // Column 72 is the cell right after the four characters of "COM " that SelectPort writes at
  // column 68.
  WriteAtColour(p.Con, 72, 2, std::to_string(s.ComPort), Colour::Yellow);
}

// Where the reason for a port that did not open is shown: the message row, which the port
// choice leaves free, under the prompt.
constexpr int kReasonColumn = 10;
constexpr size_t kReasonWidth = 70;

// "COM1 /dev/ttyUSB0: in use by another program", at most kReasonWidth long: a long device
// name loses its beginning, so that the port, the end of the name and the reason stay.
std::string PortFailure(int port, const OpenResult& failed) {
  const std::string head = "COM" + std::to_string(port);
  const std::string tail = ": " + std::string(OpenFaultText(failed.Fault));
  // Escaped before it is measured, since escaping can change the length.
  std::string device = EscapeControls(failed.Device);
  // The 1 is the blank between port and device. With the reason "in use by another program" the
  // tail is 27 long, so the room is 70 - 4 - 27 - 1 = 38, and a longer name keeps its last 35
  // characters after the dots. The reason must leave room for at least the three dots, as the
  // subtraction is unsigned.
  const size_t room = kReasonWidth - head.size() - tail.size() - 1;
  if (device.size() > room) device = "..." + device.substr(device.size() - (room - 3));
  return device.empty() ? head + tail : head + " " + device + tail;
}

// Opens ComPort in the programmer's line format; PortPreset tells whether it opened. A port that
// does not open is named on the message row with the reason, until the next attempt.
void OpenComPort(Program& p, bool& reasonShown) {
  p.Port.ResetCounters();
  const OpenResult opened = p.Port.Open(p.Shell.ComPort, 9600, 'N', 8, 1);
  p.Shell.PortPreset = static_cast<bool>(opened);
  // Set on success only; after a refusal the path of the last port that opened stays.
  if (opened) p.Shell.DevicePath = opened.Device;
  // Wipes the whole row first, as a shorter reason would leave the end of the longer one standing.
  if (reasonShown) ClearRowFrom(p.Con, 1, kMessageRow);
  reasonShown = !opened;
  if (reasonShown)
    WriteAtColour(p.Con, kReasonColumn, kMessageRow, PortFailure(p.Shell.ComPort, opened),
                  Colour::Yellow);
}

void StepPort(Program& p, int step) {
  ShellState& s = p.Shell;
  // Worked out as an int, so that stepping left from port 1 gives 0 and wraps to PortCount instead
  // of overflowing the byte. The step only moves the choice; the port is opened by Enter.
  int port = s.ComPort + step;
  if (port > s.PortCount) port = 1;
  if (port < 1) port = s.PortCount;
  s.ComPort = static_cast<uint8_t>(port);
  DrawPortList(p);
}

void WriteGridEntry(Program& p, int device, bool highlighted) {
  const DeviceEntry& d = DeviceTable::Entry(device);
  const int x = 10 * d.MenuColumn + 2;
  // The blanks around the name are part of the entry, so plain and highlighted drawing cover the
  // same cells.
  const std::string entry = " " + std::string(d.DisplayName) + " ";
  if (highlighted)
    WriteHighlighted(p.Con, x, d.MenuRow, entry);
  else
    WriteAtColour(p.Con, x, d.MenuRow, entry, Colour::Yellow);
}

void MoveByArrow(Program& p, uint8_t scan) {
  switch (scan) {
    case key::kRight:
      MoveDeviceCursor(p, Neighbour::RightOf);
      break;
    case key::kLeft:
      MoveDeviceCursor(p, Neighbour::LeftOf);
      break;
    case key::kDown:
      MoveDeviceCursor(p, Neighbour::Below);
      break;
    case key::kUp:
      MoveDeviceCursor(p, Neighbour::Above);
      break;
    default:
      break;
  }
}

}  // namespace

void SelectPort(Program& p) {
  ShellState& s = p.Shell;
  bool reasonShown = false;
  // A preset port gets one attempt without a question. If it fails, OpenComPort clears PortPreset
  // and the loop below asks.
  if (s.PortPreset) OpenComPort(p, reasonShown);
  WriteAtColour(p.Con, 68, 2, "COM ", Colour::Yellow);
  DrawPortList(p);
  for (;;) {
    if (s.PortPreset) {
      WriteAtColour(p.Con, 68, 2, "COM " + std::to_string(s.ComPort) + " ", Colour::LightGrey);
      ClearRowFrom(p.Con, 10, kUpperBarRow);
      ClearRowFrom(p.Con, 1, kLowerBarRow);
      return;
    }
    WritePrompt(p, 10, " Select a Port with Space Bar and Enter ");
    uint8_t k = p.Con.ReadKey();
    if (k == key::kExtended) {
      // The second byte is read even when no arrow follows, or it would be taken for an ordinary
      // key on the next pass.
      const uint8_t scan = p.Con.ReadKey();
      if (scan == key::kRight) StepPort(p, +1);
      if (scan == key::kLeft) StepPort(p, -1);
      continue;
    }
    if (k == key::kSpace) {
      StepPort(p, +1);
      continue;
    }
    if (k >= '1' && k <= '4') {
      const int port = k - '0';
      if (port > s.PortCount) continue;
      s.ComPort = static_cast<uint8_t>(port);
      // Show the port being opened, so that a refusal leaves the right one highlighted.
      DrawPortList(p);
      // A digit both chooses and opens: it falls through to the Enter case. A digit beyond
      // PortCount was dropped above, such as 3 with two ports.
      k = key::kEnter;
    }
    if (k == key::kEnter) {
      OpenComPort(p, reasonShown);
      if (!s.PortPreset) p.Con.Tone(1000, 100);
    } else if (k == '?') {
      ShowHelp(p.Ui, HelpTopic::ChoosePort);
      p.Con.TextColor(Colour::LightGrey);
      p.Con.ReadKey();
    }
  }
}

void SelectDevice(Program& p) {
  ShellState& s = p.Shell;
  p.Con.TextColor(Colour::LightCyan);
  p.Con.WriteAt(28, 15, Blanks(7));
  p.Con.WriteAt(6, 10, Blanks(8));
  for (int n = 1; n <= kDeviceCount; ++n)
    WriteGridEntry(p, n, false);
  // Steps left so that the move to the right lands on the current device again and draws its
  // highlight the same way as any other move.
  s.CurrentDevice = static_cast<int16_t>(NeighbourOf(s.CurrentDevice, Neighbour::LeftOf));
  MoveDeviceCursor(p, Neighbour::RightOf);
  WritePrompt(p, 16, " Select a Device with Cursor Keys and Enter ");
  ShowAdaptorHint(p);
  while (!s.DevicePreset) {
    // A device picked by hand makes an earlier package choice void. With the device preset the
    // loop never runs, and a preset package survives.
    s.PackagePreset = false;
    const uint8_t k = p.Con.ReadKey();
    if (k == key::kEnter) {
      s.DevicePreset = true;
    } else if (k == '?') {
      const bool adaptor = DeviceTable::Entry(s.CurrentDevice).AdaptorRequired;
      ShowHelp(p.Ui, adaptor ? HelpTopic::Adaptors : HelpTopic::ChooseDevice);
      p.Con.ReadKey();
      p.Con.TextColor(Colour::LightGrey);
    } else if (k == key::kSpace) {
      MoveDeviceCursor(p, Neighbour::RightOf);
      ShowAdaptorHint(p);
    } else if (k == key::kExtended) {
      MoveByArrow(p, p.Con.ReadKey());
      ShowAdaptorHint(p);
    }
  }
  ClearRowFrom(p.Con, 10, kUpperBarRow);
  for (int row = kMessageRow; row <= kParkRow; ++row)
    ClearRowFrom(p.Con, 1, row);
  ChoosePackageForDevice(p);
  ClearRowFrom(p.Con, 10, kUpperBarRow);
  ClearRowFrom(p.Con, 1, kLowerBarRow);
}

void MoveDeviceCursor(Program& p, Neighbour direction) {
  int16_t& current = p.Shell.CurrentDevice;
  // The old entry must be redrawn before the index changes, since current refers to the shell's
  // own field.
  WriteGridEntry(p, current, false);
  current = static_cast<int16_t>(NeighbourOf(current, direction));
  WriteGridEntry(p, current, true);
}

void ShowAdaptorHint(Program& p) {
  const bool adaptor = DeviceTable::Entry(p.Shell.CurrentDevice).AdaptorRequired;
  p.Con.TextColor(Blinking{Colour::White});
  // The blanks are as long as the words, seven and eight, so they wipe the hint of the device left
  // behind.
  p.Con.WriteAt(6, 12, adaptor ? "ADAPTOR" : Blanks(7));
  p.Con.WriteAt(6, 13, adaptor ? "REQUIRED" : Blanks(8));
  // Ends the blinking colour, which later writes would otherwise inherit.
  p.Con.TextColor(Colour::LightGrey);
}

void ChoosePackageForDevice(Program& p) {
  ShellState& s = p.Shell;
  const DeviceEntry& d = DeviceTable::Entry(s.CurrentDevice);
  // This changes the setting itself: choosing another kind of device afterwards does not turn
  // encryption on again here.
  if (d.IsEeprom) s.Config.EncryptionEnabled = 0;
  if (d.AdaptorRequired) {
    // The adaptor fits the 40-pin socket: switch to it without asking.
    s.PlccPackage = true;
    TogglePackage(p);
  } else {
    SelectPackage(p);
  }
}

// Flips PlccPackage and redraws both sockets to match: the name moves between them and the
// highlight on the bar follows. The suffix is derived here too, so code that sets PlccPackage
// directly must go through this to keep the two in step.
void TogglePackage(Program& p) {
  ShellState& s = p.Shell;
  const DeviceEntry& d = DeviceTable::Entry(s.CurrentDevice);
  HighlightPackage(p.Con, p.Shell.PlccPackage, false);
  p.Con.TextColor(Colour::LightCyan);
  if (s.PlccPackage) {
    p.Con.WriteAt(28, 15, Blanks(7));
    p.Con.WriteAt(d.AdaptorRequired ? 6 : 7, 10, d.DisplayName);
    p.Con.WriteAt(6, 12, d.AdaptorRequired ? "ADAPTOR" : Blanks(7));
    p.Con.WriteAt(6, 13, d.AdaptorRequired ? "REQUIRED" : Blanks(8));
    WriteHighlighted(p.Con, 6, kLowerBarRow, " 40 pin ");
    WriteAtColour(p.Con, 26, kLowerBarRow, " 44 pin ", Colour::Yellow);
    s.PlccPackage = false;
  } else {
    s.PlccPackage = true;
    // Nine blanks from column 6 cover a name of eight characters at either of its two start
    // columns, 6 or 7.
    p.Con.WriteAt(6, 10, Blanks(9));
    p.Con.WriteAt(6, 12, Blanks(7));
    p.Con.WriteAt(6, 13, Blanks(8));
    p.Con.WriteAt(28, 15, d.DisplayName);
    WriteAtColour(p.Con, 6, kLowerBarRow, " 40 pin ", Colour::Yellow);
    WriteHighlighted(p.Con, 26, kLowerBarRow, " 44 pin ");
  }
  HighlightPackage(p.Con, p.Shell.PlccPackage, true);
  s.PackageSuffix = s.PlccPackage ? "/44" : "/40";
  p.Con.TextColor(Colour::LightGrey);
}

void SelectPackage(Program& p) {
  ShellState& s = p.Shell;
  // Toggling the inverted choice draws the current package unchanged.
  s.PlccPackage = !s.PlccPackage;
  TogglePackage(p);
  WritePrompt(p, 10, " Select a Package with Space Bar and Enter ");
  // With the package preset nothing is asked, but the call above has already drawn it and set the
  // suffix.
  while (!s.PackagePreset) {
    const uint8_t k = p.Con.ReadKey();
    if (k == key::kEnter) {
      s.PackagePreset = true;
    } else if (k == key::kSpace) {
      TogglePackage(p);
    } else if (k == key::kExtended) {
      const uint8_t scan = p.Con.ReadKey();
      // With two packages, either arrow leads to the other one.
      if (scan == key::kRight || scan == key::kLeft) TogglePackage(p);
    } else if (k == '?') {
      ShowHelp(p.Ui, HelpTopic::ChoosePackage);
      p.Con.TextColor(Colour::LightGrey);
      p.Con.ReadKey();
    }
  }
}

}  // namespace trimlex
