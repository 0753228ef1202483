/*
 * Paints the main screen piece by piece at fixed cells, with the caller passing in the state to
 * show. ShowTitleScreen clears the screen and builds it from the other routines; each of those can
 * also repaint its own part later, overwriting old text with new text or blanks of the same width.
 * They share the console's current colours, so a plain WriteAt takes the colour set before it, and
 * later writes deliberately cover earlier ones.
 */
#include "ui/screen_layout.h"

#include <string>

#include "host/console.h"
#include "ui/colours.h"
#include "ui/screen_cells.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

// Box characters of a package panel: lit panels are drawn in double lines, unlit in single.
struct BoxChars {
  // Marker goes on the row above the bottom edge. The unlit set has a space there, which wipes the
  // marker of a lit panel.
  char TopLeft, Across, TopRight, Side, BottomLeft, BottomRight, Marker;
};
constexpr BoxChars kLitBox{'\xC9', '\xCD', '\xBB', '\xBA', '\xC8', '\xBC', '\xDC'};
constexpr BoxChars kUnlitBox{'\xDA', '\xC4', '\xBF', '\xB3', '\xC0', '\xD9', ' '};

struct PanelPlace {
  // Screen cells, 1-based; the edges are the cells the box itself occupies.
  int Left, Top, Right, Bottom, MarkerX;
};
constexpr PanelPlace kDipPanel{3, 2, 16, 19, 15};
constexpr PanelPlace kPlccPanel{22, 12, 38, 19, 30};

void ParkCursor(Console& con) {
  con.GotoXY(1, kParkRow);
}

void DrawPackagePanel(Console& con, const PanelPlace& at, bool lit) {
  const BoxChars& box = lit ? kLitBox : kUnlitBox;
  con.TextColor(lit ? Colour::Yellow : Colour::Cyan);
  // The edge without its two corners: the DIP panel, columns 3 to 16, needs 12 characters.
  const std::string across(static_cast<size_t>(at.Right - at.Left - 1), box.Across);
  con.WriteAt(at.Left, at.Top, box.TopLeft + across + box.TopRight);
  for (int y = at.Top + 1; y < at.Bottom; ++y) {
    con.WriteAt(at.Left, y, std::string(1, box.Side));
    con.WriteAt(at.Right, y, std::string(1, box.Side));
  }
  con.WriteAt(at.MarkerX, at.Bottom - 1, std::string(1, box.Marker));
  con.WriteAt(at.Left, at.Bottom, box.BottomLeft + across + box.BottomRight);
  ParkCursor(con);
}

}  // namespace

// The PLCC panel comes last because it leaves its cyan current, while DrawDipPanel goes back to
// light grey.
void ShowTitleScreen(Console& con, bool gang, bool keepSocketNote, bool keepPartNote) {
  con.ClrScr();
  con.TextColor(Colour::LightGrey);
  DrawMainScreen(con, gang);
  ResetResultPanel(con, keepSocketNote, keepPartNote);
  DrawDipPanel(con, false);
  DrawPlccPanel(con, false);
}

void DrawMainScreen(Console& con, bool gang) {
  WriteAtColour(con, 22, 5, "NORVANE SEMICONDUCTORS", Colour::White);
  con.WriteAt(20, 7, "Microcontroller Programmer");
  con.WriteAt(29, 9, "TRIMLEX8");
  ShowGangBanner(con, gang);
  WriteAtColour(con, 54, 15, "FAIL", Colour::LightGrey);
  con.WriteAt(54, 13, "COMPLETE");
  con.WriteAt(54, 11, "COMMS ERROR");
  con.WriteAt(54, 9, "WORKING");
  WriteAtColour(con, 1, kStatusRow, "BUFFER CONTENTS:", Colour::Yellow);

  con.TextColor(Colour::LightCyan);
  // 64 characters and two corners make the frame 66 columns wide, which leaves column 67 onwards
  // for the notes.
  const std::string across(64, '\xC4');
  con.WriteAt(1, 1, "\xDA" + across + "\xBF");
  con.WriteAt(1, 20, "\xC0" + across + "\xD9");
  // Written over the frame's top edge, so it must follow it. The text starts at column 26, which
  // puts its question mark at column 32, where the next line recolours it.
  WriteAtColour(con, 26, 1, " Type ? for Help ", Colour::Cyan);
  WriteAtColour(con, 32, 1, "?", Colour::LightCyan);
  for (int y = 2; y <= 19; ++y) {
    con.WriteAt(1, y, "\xB3");
    con.WriteAt(66, y, "\xB3");
  }
  // The RS-232 box hangs from the top edge and ends in the right-hand side: its last row covers
  // columns 55 to 66. It has to come after the frame, or the frame would overwrite the joints.
  con.WriteAt(55, 1, "\xD2");
  con.WriteAt(55, 2, "\xBA  RS-232");
  con.WriteAt(55, 3, "\xC8" + std::string(10, '\xCD') + "\xB5");
  con.TextColor(Colour::LightGrey);
  ParkCursor(con);
}

void ResetResultPanel(Console& con, bool keepSocketNote, bool keepPartNote) {
  const std::string dim(3, '\xB0');
  WriteAtColour(con, 49, 9, dim, Colour::Green);
  con.WriteAt(49, 13, dim);
  WriteAtColour(con, 49, 11, dim, Colour::Red);
  con.WriteAt(49, 15, dim);
  // These labels start one column before those of LightPanelLamp and replace its white text with
  // light grey.
  WriteAtColour(con, 53, 15, " FAIL", Colour::LightGrey);
  con.WriteAt(53, 13, " COMPLETE ");
  con.WriteAt(53, 11, " COMMS ERROR ");
  con.WriteAt(53, 9, " WORKING");
  const auto clearNote = [&con](int row) {
    con.GotoXY(kNoteColumn, row);
    con.ClrEol();
  };
  clearNote(kCommsNoteRow);
  if (!keepPartNote) {
    clearNote(kNoteAboveRow);
    clearNote(kNoteBelowRow);
  }
  // Both notes use this row, so either flag keeps it. The rows above and below belong to the part
  // note alone, and the comms note is cleared in every case.
  if (!keepSocketNote && !keepPartNote) clearNote(kNoteRow);
  con.TextColor(Colour::LightGrey);
  ParkCursor(con);
}

void DrawDipPanel(Console& con, bool lit) {
  DrawPackagePanel(con, kDipPanel, lit);
  con.TextColor(Colour::LightGrey);
}

void DrawPlccPanel(Console& con, bool lit) {
  // Leaves the panel's colour current: start-up writes its banner in this cyan.
  DrawPackagePanel(con, kPlccPanel, lit);
}

void HighlightPackage(Console& con, bool plcc, bool lit) {
  if (plcc) {
    DrawPlccPanel(con, lit);
  } else {
    DrawDipPanel(con, lit);
  }
}

// encBufferEmpty counts only while encrypting; otherwise both rows are blanked.
void ShowEncryptionIndicator(Console& con, bool encrypting, bool encBufferEmpty) {
  con.GotoXY(45, 18);
  if (encrypting) {
    con.TextBackground(Colour::Red);
    con.TextColor(Blinking{Colour::White});
    // Only the two asterisks blink. With the 15 characters between them they fill 17 cells, the
    // width blanked in the other branch.
    con.Write("*");
    con.TextColor(Colour::White);
    con.Write(" ENCRYPTION ON ");
    con.TextColor(Blinking{Colour::White});
    con.Write("*");
    con.TextColor(Colour::White);
    con.TextBackground(Colour::Black);
    con.WriteAt(43, 19, encBufferEmpty ? "ENCRYPT BUFFER EMPTY" : std::string(20, ' '));
  } else {
    con.Write(std::string(17, ' '));
    con.WriteAt(43, 19, std::string(20, ' '));
  }
  con.TextColor(Colour::LightGrey);
  ParkCursor(con);
}

void ShowGangBanner(Console& con, bool gang) {
  if (gang) {
    con.TextColor(Colour::White);
    con.TextBackground(Colour::Blue);
    con.WriteAt(25, 8, " - GANG  MODE - ");
    con.TextBackground(Colour::Black);
    con.TextColor(Colour::LightGrey);
  } else {
    con.TextBackground(Colour::Black);
    con.TextColor(Colour::LightGrey);
    // Black is set first so that the 16 spaces remove the blue of the banner, which has the same
    // width.
    con.WriteAt(25, 8, std::string(16, ' '));
  }
}

void DrawMenuBar(Console& con, bool eeprom, bool encrypting, bool encBufferEmpty) {
  ShowEncryptionIndicator(con, encrypting, encBufferEmpty);
  con.GotoXY(1, kUpperBarRow);
  con.TextColor(Colour::LightGrey);
  con.TextBackground(Colour::Black);
  con.ClrEol();
  // Both words have five letters and equal padding, so the labels that follow stay in their
  // columns. The gaps are for the key names written below: "F2." takes columns 16 to 18 and
  // "Program" starts at 19.
  con.Write(eeprom ? "    Erase         " : "    Blank         ");
  con.Write("Program       Verify       Security      Auto     ");
  for (int row = kMessageRow; row <= kLowerBarRow; ++row) {
    con.GotoXY(1, row);
    con.ClrEol();
  }
  con.WriteAt(1, kLowerBarRow,
              "    Read File     Read ROM      Buffer       Setup         Quit     ");
  // While encrypting, F2, F3, F4, F6, F7 and F8 turn light red; the other four keys stay light
  // cyan.
  con.TextColor(encrypting ? Colour::LightRed : Colour::LightCyan);
  con.WriteAt(16, kUpperBarRow, "F2.");
  con.WriteAt(30, kUpperBarRow, "F3.");
  con.WriteAt(43, kUpperBarRow, "F4.");
  con.WriteAt(2, kLowerBarRow, "F6.");
  con.WriteAt(16, kLowerBarRow, "F7.");
  con.WriteAt(30, kLowerBarRow, "F8.");
  con.TextColor(Colour::LightCyan);
  con.WriteAt(2, kUpperBarRow, "F1.");
  con.WriteAt(56, kUpperBarRow, "F5.");
  con.WriteAt(43, kLowerBarRow, "F9.");
  con.WriteAt(56, kLowerBarRow, "F10.");
  ParkCursor(con);
  con.TextColor(Colour::LightGrey);
}

}  // namespace trimlex
