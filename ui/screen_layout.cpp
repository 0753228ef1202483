#include "ui/screen_layout.h"

#include <string>

#include "devices/device_table.h"
#include "shell/program.h"
#include "ui/colours.h"

namespace trimlex {

namespace {

// Box characters of a package panel: lit panels are drawn in double lines, unlit in single.
struct BoxChars {
  char topLeft, across, topRight, side, bottomLeft, bottomRight, marker;
};
constexpr BoxChars kLitBox{'\xC9', '\xCD', '\xBB', '\xBA', '\xC8', '\xBC', '\xDC'};
constexpr BoxChars kUnlitBox{'\xDA', '\xC4', '\xBF', '\xB3', '\xC0', '\xD9', ' '};

struct PanelPlace {
  int left, top, right, bottom, markerX;
};
constexpr PanelPlace kDipPanel{3, 2, 16, 19, 15};
constexpr PanelPlace kPlccPanel{22, 12, 38, 19, 30};

void ParkCursor(Program& p) {
  p.con.GotoXY(1, 24);
}

void DrawPackagePanel(Program& p, const PanelPlace& at, bool lit) {
  Console& con = p.con;
  const BoxChars& box = lit ? kLitBox : kUnlitBox;
  con.TextColor(lit ? Yellow : Cyan);
  const std::string across(static_cast<size_t>(at.right - at.left - 1), box.across);
  con.WriteAt(at.left, at.top, box.topLeft + across + box.topRight);
  for (int y = at.top + 1; y < at.bottom; ++y) {
    con.WriteAt(at.left, y, std::string(1, box.side));
    con.WriteAt(at.right, y, std::string(1, box.side));
  }
  con.WriteAt(at.markerX, at.bottom - 1, std::string(1, box.marker));
  con.WriteAt(at.left, at.bottom, box.bottomLeft + across + box.bottomRight);
  ParkCursor(p);
}

}  // namespace

void ShowTitleScreen(Program& p) {
  p.con.ClrScr();
  p.con.TextColor(LightGrey);
  DrawMainScreen(p);
  ResetResultPanel(p);
  DrawDipPanel(p, false);
  DrawPlccPanel(p, false);
}

void DrawMainScreen(Program& p) {
  Console& con = p.con;
  WriteAtColour(p, 22, 5, "NORVANE SEMICONDUCTORS", White);
  con.WriteAt(20, 7, "Microcontroller Programmer");
  con.WriteAt(29, 9, "TRIMLEX8");
  ShowGangBanner(p);
  WriteAtColour(p, 54, 15, "FAIL", LightGrey);
  con.WriteAt(54, 13, "COMPLETE");
  con.WriteAt(54, 11, "COMMS ERROR");
  con.WriteAt(54, 9, "WORKING");
  WriteAtColour(p, 1, 25, "BUFFER CONTENTS:", Yellow);

  con.TextColor(LightCyan);
  const std::string across(64, '\xC4');
  con.WriteAt(1, 1, "\xDA" + across + "\xBF");
  con.WriteAt(1, 20, "\xC0" + across + "\xD9");
  WriteAtColour(p, 26, 1, " Type ? for Help ", Cyan);
  WriteAtColour(p, 32, 1, "?", LightCyan);
  for (int y = 2; y <= 19; ++y) {
    con.WriteAt(1, y, "\xB3");
    con.WriteAt(66, y, "\xB3");
  }
  con.WriteAt(55, 1, "\xD2");
  con.WriteAt(55, 2, "\xBA  RS-232");
  con.WriteAt(55, 3, "\xC8" + std::string(10, '\xCD') + "\xB5");
  con.TextColor(LightGrey);
  ParkCursor(p);
}

void ResetResultPanel(Program& p) {
  Console& con = p.con;
  const std::string dim(3, '\xB0');
  WriteAtColour(p, 49, 9, dim, Green);
  con.WriteAt(49, 13, dim);
  WriteAtColour(p, 49, 11, dim, Red);
  con.WriteAt(49, 15, dim);
  WriteAtColour(p, 53, 15, " FAIL", LightGrey);
  con.WriteAt(53, 13, " COMPLETE ");
  con.WriteAt(53, 11, " COMMS ERROR ");
  con.WriteAt(53, 9, " WORKING");
  const auto clearNote = [&con](int row) {
    con.GotoXY(67, row);
    con.ClrEol();
  };
  clearNote(11);
  if (!p.link.KeepPartMessage) {
    clearNote(14);
    clearNote(16);
  }
  if (!p.link.KeepSocketMessage && !p.link.KeepPartMessage) clearNote(15);
  con.TextColor(LightGrey);
  ParkCursor(p);
}

void DrawDipPanel(Program& p, bool lit) {
  DrawPackagePanel(p, kDipPanel, lit);
  p.con.TextColor(LightGrey);
}

void DrawPlccPanel(Program& p, bool lit) {
  // Leaves the panel's colour current: start-up writes its banner in this cyan.
  DrawPackagePanel(p, kPlccPanel, lit);
}

void HighlightPackage(Program& p, bool lit) {
  if (p.shell.PlccPackage) {
    DrawPlccPanel(p, lit);
  } else {
    DrawDipPanel(p, lit);
  }
}

void ShowEncryptionIndicator(Program& p) {
  Console& con = p.con;
  con.GotoXY(45, 18);
  if (p.shell.Config.EncryptionEnabled != 0) {
    con.TextBackground(Red);
    con.TextColor(Blink + White);
    con.Write("*");
    con.TextColor(White);
    con.Write(" ENCRYPTION ON ");
    con.TextColor(Blink + White);
    con.Write("*");
    con.TextColor(White);
    con.TextBackground(Black);
    con.WriteAt(43, 19, p.buf.EncBufferEmpty ? "ENCRYPT BUFFER EMPTY" : std::string(20, ' '));
  } else {
    con.Write(std::string(17, ' '));
    con.WriteAt(43, 19, std::string(20, ' '));
  }
  con.TextColor(LightGrey);
  ParkCursor(p);
}

void ShowGangBanner(Program& p) {
  Console& con = p.con;
  if (p.link.GangMode) {
    con.TextColor(White);
    con.TextBackground(Blue);
    con.WriteAt(25, 8, " - GANG  MODE - ");
    con.TextBackground(Black);
    con.TextColor(LightGrey);
  } else {
    con.TextBackground(Black);
    con.TextColor(LightGrey);
    con.WriteAt(25, 8, std::string(16, ' '));
  }
}

void DrawMenuBar(Program& p) {
  Console& con = p.con;
  ShowEncryptionIndicator(p);
  con.GotoXY(1, 21);
  con.TextColor(LightGrey);
  con.TextBackground(Black);
  con.ClrEol();
  con.Write(DeviceTable::Entry(p.shell.CurrentDevice).IsEeprom ? "    Erase         "
                                                               : "    Blank         ");
  con.Write("Program       Verify       Security      Auto     ");
  for (int row = 22; row <= 23; ++row) {
    con.GotoXY(1, row);
    con.ClrEol();
  }
  con.WriteAt(1, 23, "    Read File     Read ROM      Buffer       Setup         Quit     ");
  con.TextColor(p.shell.Config.EncryptionEnabled != 0 ? LightRed : LightCyan);
  con.WriteAt(16, 21, "F2.");
  con.WriteAt(30, 21, "F3.");
  con.WriteAt(43, 21, "F4.");
  con.WriteAt(2, 23, "F6.");
  con.WriteAt(16, 23, "F7.");
  con.WriteAt(30, 23, "F8.");
  con.TextColor(LightCyan);
  con.WriteAt(2, 21, "F1.");
  con.WriteAt(56, 21, "F5.");
  con.WriteAt(43, 23, "F9.");
  con.WriteAt(56, 23, "F10.");
  ParkCursor(p);
  con.TextColor(LightGrey);
}

}  // namespace trimlex
