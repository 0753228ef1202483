/*
 * Paints the result panel's lamps and two notices at fixed cells, keeping no state of its own. A
 * lamp's enum value picks both its row and its colour, and LightPanelLamp and DimPanelLamp fill
 * the same three cells, so either overwrites the other. Text goes out in the console's current
 * colours, so the order of colour changes and writes matters.
 */
#include "ui/result_display.h"

#include <string>

#include "host/console.h"
#include "ui/colours.h"
#include "ui/screen_cells.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

constexpr int kLampColumn = 49;
// The enum's order fixes the rows: Working is 0 and gives row 9, Fail is 3 and gives row 15.
int LampRow(Lamp lamp) {
  return 2 * static_cast<int>(lamp) + 9;
}
bool GreenLamp(Lamp lamp) {
  return lamp == Lamp::Working || lamp == Lamp::Complete;
}

void Alert(Console& con) {
  con.Tone(1000, 200);
}

}  // namespace

void LightPanelLamp(Console& con, Lamp lamp, bool alert) {
  WriteAtColour(con, kLampColumn, LampRow(lamp), std::string(3, '\xDB'),
                GreenLamp(lamp) ? Colour::LightGreen : Colour::LightRed);
  con.TextColor(Colour::White);
  if (lamp == Lamp::Complete) {
    con.WriteAt(54, 13, "COMPLETE");
  } else if (lamp == Lamp::CommsError) {
    con.WriteAt(54, 11, "COMMS ERROR");
    if (alert) Alert(con);
  } else if (lamp == Lamp::Fail) {
    con.WriteAt(54, 15, "FAIL");
    if (alert) Alert(con);
  }
  con.TextColor(Colour::LightGrey);
  con.GotoXY(1, kParkRow);
}

void DimPanelLamp(Console& con, Lamp lamp) {
  WriteAtColour(con, kLampColumn, LampRow(lamp), std::string(3, '\xB0'),
                GreenLamp(lamp) ? Colour::Green : Colour::Red);
  con.TextColor(Colour::LightGrey);
  con.GotoXY(1, kParkRow);
}

void LampTest(Console& con) {
  const std::string lit(3, '\xDB');
  WriteAtColour(con, kLampColumn, 9, lit, Colour::LightGreen);
  // Still in the green set for row 9, as row 15 below shares row 11's red.
  con.WriteAt(kLampColumn, 13, lit);
  WriteAtColour(con, kLampColumn, 11, lit, Colour::LightRed);
  con.WriteAt(kLampColumn, 15, lit);
  con.DelayMs(1000);
}

void NoResponseBanner(Console& con, bool quiet) {
  if (!quiet) Alert(con);
  con.TextColor(Blinking{Colour::Black});
  con.TextBackground(Colour::LightGrey);
  con.WriteAt(19, 3, " No Response from TRIMLEX8 ");
  con.TextBackground(Colour::Black);
  // The background must be black again by here, since WriteAtColour sets the text colour only.
  WriteAtColour(con, 1, kMessageRow,
                "Attend to TRIMLEX8  OR  Press F9 to change COM Port  OR  ANY other key to Quit",
                Colour::Yellow);
  con.TextColor(Colour::LightGrey);
}

void PcCommsErrorBanner(Console& con) {
  con.GotoXY(22, 11);
  Alert(con);
  con.TextColor(Blinking{Colour::Black});
  con.TextBackground(Colour::LightGrey);
  con.WriteAt(22, 11, " PC Comms Error. ");
  con.TextColor(Colour::LightGrey);
  con.GotoXY(1, kParkRow);
  con.TextColor(Colour::White);
  con.TextBackground(Colour::Black);
}

}  // namespace trimlex
