/*
 * Asks for the serial port, the device and the package on the text screen and leaves the answers
 * in p.shell. A question repeats until its flag there (PortPreset, DevicePreset, PackagePreset) is
 * true, so a flag already set on entry skips the key loop. SelectDevice hands over to
 * ChoosePackageForDevice, which settles the package from the chosen table entry. Moves repaint the
 * old choice plain and the new one highlighted, so the state in p.shell and the picture have to
 * change together.
 */
#include "devices/selection.h"

#include <string>
#include <string_view>

#include "devices/device_table.h"
#include "host/keys.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/help.h"
#include "ui/screen_layout.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

constexpr int kPromptRow = 21;
constexpr int kPortRow = 23;
constexpr int kPackageRow = 23;
constexpr int kHelpChoosePort = 1;
constexpr int kHelpChooseDevice = 2;
constexpr int kHelpChoosePackage = 42;
constexpr int kHelpAdaptorDevice = 74;

std::string Blanks(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

// Black on light grey, then back to light grey on black.
void WriteHighlighted(Program& p, int x, int y, std::string_view text) {
  p.con.TextColor(Black);
  p.con.TextBackground(LightGrey);
  p.con.WriteAt(x, y, text);
  p.con.TextColor(LightGrey);
  p.con.TextBackground(Black);
}

// A question on the prompt line: highlighted, with one plain blank after it.
void WritePrompt(Program& p, int x, std::string_view text) {
  // WriteHighlighted has restored light grey on black by the time the blank is written, so the
  // cursor waits on an unhighlighted cell.
  WriteHighlighted(p, x, kPromptRow, text);
  p.con.Write(' ');
}

std::string PortEntry(int port) {
  return "  Com" + std::to_string(port) + "  ";
}

int PortColumn(int port) {
  // Port 1 starts at column 10 and port 2 at 22; an entry such as "  Com1  " is 8 wide, which
  // leaves 4 blank columns between neighbours.
  return 12 * port - 2;
}

// Paints the whole list plain before the current port is painted over it, so no highlight of an
// earlier choice remains. The number at column 72 follows the four characters of "COM " that
// SelectPort writes at 68.
void DrawPortList(Program& p) {
  const ShellState& s = p.shell;
  for (int port = 1; port <= s.PortCount; ++port)
    WriteAtColour(p, PortColumn(port), kPortRow, PortEntry(port), LightGrey);
  WriteHighlighted(p, PortColumn(s.ComPort), kPortRow, PortEntry(s.ComPort));
  WriteAtColour(p, 72, 2, std::to_string(s.ComPort), Yellow);
}

// Opens ComPort in the programmer's line format; PortPreset tells whether it opened.
void OpenComPort(Program& p) {
  p.port.ResetCounters();
  p.shell.PortPreset = p.port.Open(p.shell.ComPort, 9600, 'N', 8, 1);
}

// Moves the choice by one and wraps at both ends: with PortCount 4, a step of +1 from 4 gives 5
// and becomes 1, and -1 from 1 gives 0 and becomes 4. Nothing is opened here.
void StepPort(Program& p, int step) {
  ShellState& s = p.shell;
  int port = s.ComPort + step;
  if (port > s.PortCount) port = 1;
  if (port < 1) port = s.PortCount;
  s.ComPort = static_cast<uint8_t>(port);
  DrawPortList(p);
}

void WriteGridEntry(Program& p, int device, bool highlighted) {
  const DeviceEntry& d = DeviceTable::Entry(device);
  // MenuColumn counts steps of 10 screen columns, so column 2 starts at x = 22. With the blank on
  // each side, a name of up to 8 characters fits its step.
  const int x = 10 * d.MenuColumn + 2;
  const std::string entry = " " + std::string(d.DisplayName) + " ";
  if (highlighted)
    WriteHighlighted(p, x, d.MenuRow, entry);
  else
    WriteAtColour(p, x, d.MenuRow, entry, Yellow);
}

// Moves follow links stored in the device table, not screen geometry, so a change to the grid's
// layout needs matching links.
int NeighbourOf(const DeviceEntry& d, Neighbour direction) {
  switch (direction) {
    case Neighbour::RightOf:
      return d.RightOf;
    case Neighbour::LeftOf:
      return d.LeftOf;
    case Neighbour::Above:
      return d.Above;
    case Neighbour::Below:
      return d.Below;
  }
  return d.RightOf;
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
  ShellState& s = p.shell;
  // A preset port is still opened here. When that fails, OpenComPort clears PortPreset and the
  // loop below asks the user after all.
  if (s.PortPreset) OpenComPort(p);
  WriteAtColour(p, 68, 2, "COM ", Yellow);
  DrawPortList(p);
  for (;;) {
    // Both ways to success end here: a preset port that opened, and one opened by a key in the
    // previous pass.
    if (s.PortPreset) {
      WriteAtColour(p, 68, 2, "COM " + std::to_string(s.ComPort) + " ", LightGrey);
      ClearRowFrom(p, 10, kPromptRow);
      ClearRowFrom(p, 1, kPortRow);
      return;
    }
    WritePrompt(p, 10, " Select a Port with Space Bar and Enter ");
    uint8_t k = p.con.ReadKey();
    if (k == key::kExtended) {
      // An extended key arrives as two codes. The second is read even when it is ignored, or the
      // next pass would take it for an ordinary key.
      const uint8_t scan = p.con.ReadKey();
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
      // A digit above PortCount is dropped before ComPort changes: with two ports, '3' does
      // nothing.
      if (port > s.PortCount) continue;
      s.ComPort = static_cast<uint8_t>(port);
      // Show the port being opened, so that a refusal leaves the right one highlighted.
      DrawPortList(p);
      // Continues as if Enter had been pressed, so a digit chooses and opens the port in one
      // stroke.
      k = key::kEnter;
    }
    if (k == key::kEnter) {
      OpenComPort(p);
      // After a refusal PortPreset is still false, so the tone is followed by the same question.
      if (!s.PortPreset) p.con.Tone(1000, 100);
    } else if (k == '?') {
      ShowHelp(p, kHelpChoosePort);
      p.con.TextColor(LightGrey);
      p.con.ReadKey();
    }
  }
}

void SelectDevice(Program& p) {
  ShellState& s = p.shell;
  p.con.TextColor(LightCyan);
  p.con.WriteAt(28, 15, Blanks(7));
  p.con.WriteAt(6, 10, Blanks(8));
  for (int n = 1; n <= kDeviceCount; ++n)
    WriteGridEntry(p, n, false);
  // Steps left and then right again, so that MoveDeviceCursor draws the current device
  // highlighted. This needs the table's links to be inverse: RightOf of a device's LeftOf
  // neighbour must be the device itself, or the choice would shift.
  s.CurrentDevice = DeviceTable::Entry(s.CurrentDevice).LeftOf;
  MoveDeviceCursor(p, Neighbour::RightOf);
  WritePrompt(p, 16, " Select a Device with Cursor Keys and Enter ");
  ShowAdaptorHint(p);
  while (!s.DevicePreset) {
    // A choice made by hand drops any preset package. With a preset device this loop does not run,
    // and the package preset survives.
    s.PackagePreset = false;
    const uint8_t k = p.con.ReadKey();
    if (k == key::kEnter) {
      s.DevicePreset = true;
    } else if (k == '?') {
      const bool adaptor = DeviceTable::Entry(s.CurrentDevice).AdaptorRequired;
      ShowHelp(p, adaptor ? kHelpAdaptorDevice : kHelpChooseDevice);
      p.con.ReadKey();
      p.con.TextColor(LightGrey);
    } else if (k == key::kSpace) {
      MoveDeviceCursor(p, Neighbour::RightOf);
      ShowAdaptorHint(p);
    } else if (k == key::kExtended) {
      MoveByArrow(p, p.con.ReadKey());
      ShowAdaptorHint(p);
    }
  }
  ClearRowFrom(p, 10, kPromptRow);
  for (int row = 22; row <= 24; ++row)
    ClearRowFrom(p, 1, row);
  ChoosePackageForDevice(p);
  ClearRowFrom(p, 10, kPromptRow);
  ClearRowFrom(p, 1, kPackageRow);
}

void MoveDeviceCursor(Program& p, Neighbour direction) {
  // A reference into the shell state: the old entry must be repainted before the assignment below
  // replaces the number.
  int16_t& current = p.shell.CurrentDevice;
  WriteGridEntry(p, current, false);
  current = static_cast<int16_t>(NeighbourOf(DeviceTable::Entry(current), direction));
  WriteGridEntry(p, current, true);
}

void ShowAdaptorHint(Program& p) {
  const bool adaptor = DeviceTable::Entry(p.shell.CurrentDevice).AdaptorRequired;
  p.con.TextColor(Blink + White);
  // The blanks are as wide as the words, so moving to a device without an adaptor erases the
  // previous hint.
  p.con.WriteAt(6, 12, adaptor ? "ADAPTOR" : Blanks(7));
  p.con.WriteAt(6, 13, adaptor ? "REQUIRED" : Blanks(8));
  p.con.TextColor(LightGrey);
}

void ChoosePackageForDevice(Program& p) {
  ShellState& s = p.shell;
  const DeviceEntry& d = DeviceTable::Entry(s.CurrentDevice);
  if (d.IsEeprom) s.Config.EncryptionEnabled = 0;
  if (d.AdaptorRequired) {
    // The adaptor fits the 40-pin socket: switch to it without asking.
    s.PlccPackage = true;
    TogglePackage(p);
  } else {
    SelectPackage(p);
  }
}

// Flips PlccPackage and redraws everything that depends on it. The first HighlightPackage call
// comes before the flip and the last one after it; PackageSuffix is also set after it, so true
// gives "/44" and false "/40".
void TogglePackage(Program& p) {
  ShellState& s = p.shell;
  const DeviceEntry& d = DeviceTable::Entry(s.CurrentDevice);
  HighlightPackage(p, false);
  p.con.TextColor(LightCyan);
  if (s.PlccPackage) {
    p.con.WriteAt(28, 15, Blanks(7));
    p.con.WriteAt(d.AdaptorRequired ? 6 : 7, 10, d.DisplayName);
    p.con.WriteAt(6, 12, d.AdaptorRequired ? "ADAPTOR" : Blanks(7));
    p.con.WriteAt(6, 13, d.AdaptorRequired ? "REQUIRED" : Blanks(8));
    WriteHighlighted(p, 6, kPackageRow, " 40 pin ");
    WriteAtColour(p, 26, kPackageRow, " 44 pin ", Yellow);
    s.PlccPackage = false;
  } else {
    s.PlccPackage = true;
    // Nine blanks from column 6 cover a name of up to 8 characters whether it was drawn at column
    // 6 or 7.
    p.con.WriteAt(6, 10, Blanks(9));
    p.con.WriteAt(6, 12, Blanks(7));
    p.con.WriteAt(6, 13, Blanks(8));
    p.con.WriteAt(28, 15, d.DisplayName);
    WriteAtColour(p, 6, kPackageRow, " 40 pin ", Yellow);
    WriteHighlighted(p, 26, kPackageRow, " 44 pin ");
  }
  HighlightPackage(p, true);
  s.PackageSuffix = s.PlccPackage ? "/44" : "/40";
  p.con.TextColor(LightGrey);
}

void SelectPackage(Program& p) {
  ShellState& s = p.shell;
  // Toggling the inverted choice draws the current package unchanged.
  s.PlccPackage = !s.PlccPackage;
  TogglePackage(p);
  WritePrompt(p, 10, " Select a Package with Space Bar and Enter ");
  while (!s.PackagePreset) {
    const uint8_t k = p.con.ReadKey();
    if (k == key::kEnter) {
      s.PackagePreset = true;
    } else if (k == key::kSpace) {
      TogglePackage(p);
    } else if (k == key::kExtended) {
      const uint8_t scan = p.con.ReadKey();
      // With two packages, left and right both amount to a toggle.
      if (scan == key::kRight || scan == key::kLeft) TogglePackage(p);
    } else if (k == '?') {
      ShowHelp(p, kHelpChoosePackage);
      p.con.TextColor(LightGrey);
      p.con.ReadKey();
    }
  }
}

}  // namespace trimlex
