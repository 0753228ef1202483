/*
 * Draws the outcome of the last exchange from LinkState: ShowResult resets the panel, then picks a
 * lamp, the lamp test or a banner. LightLamp and DimLamp share the column and row arithmetic, so a
 * dimmed lamp lands on the lit one. Drawing also changes state: the lamp test rewrites LinkState,
 * and the no-response banner ends an active auto sequence.
 */
#include "link/result_display.h"

#include <string>

#include "shell/program.h"
#include "ui/colours.h"
#include "ui/screen_layout.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

constexpr int kLampColumn = 49;
// Working (1) is on row 9, CommsError (2) on 11, Complete (3) on 13 and Fail (4) on 15. The
// captions and the lamp test repeat these rows as plain numbers, so they must move together.
int LampRow(int state) {
  return 2 * state + 7;
}
bool GreenLamp(int state) {
  return state == Working || state == Complete;
}

void Alert(Program& p) {
  p.con.Tone(1000, 200);
}

}  // namespace

void ShowResult(Program& p) {
  ResetResultPanel(p);
  switch (p.link.LinkState) {
    case NoResponse:
      NoResponseBanner(p);
      break;
    case CommsError:
    case Complete:
    case Fail:
      LightLamp(p);
      break;
    case Ready:
      ReadyLampTest(p);
      break;
    case PcCommsError:
      PcCommsErrorBanner(p);
      break;
    default:
      break;
  }
}

void LightLamp(Program& p) {
  Console& con = p.con;
  const int state = p.link.LinkState;
  // NoResponse, Ready and PcCommsError lie outside this range and have no lamp.
  if (state < Working || state > Fail) return;
  WriteAtColour(p, kLampColumn, LampRow(state), std::string(3, '\xDB'),
                GreenLamp(state) ? LightGreen : LightRed);
  con.TextColor(White);
  if (state == Complete) {
    con.WriteAt(54, 13, "COMPLETE");
  } else if (state == CommsError) {
    con.WriteAt(54, 11, "COMMS ERROR");
    if (!p.link.QuietResult) Alert(p);
  } else if (state == Fail) {
    con.WriteAt(54, 15, "FAIL");
    // The empty-socket and faulty-chip screens have sounded their own tone already.
    const bool screenSounded = (p.link.SocketEmpty || p.link.ChipFaulty) && !p.link.GangMode;
    if (!p.link.QuietResult && !screenSounded) Alert(p);
  }
  con.TextColor(LightGrey);
  con.GotoXY(1, 24);
}

// Works from the current LinkState, so it has to run before the state changes, or another lamp is
// dimmed. The caption beside the lamp stays.
void DimLamp(Program& p) {
  const int state = p.link.LinkState;
  if (state < Working || state > Fail) return;
  WriteAtColour(p, kLampColumn, LampRow(state), std::string(3, '\xB0'),
                GreenLamp(state) ? Green : Red);
  p.con.TextColor(LightGrey);
  p.con.GotoXY(1, 24);
}

void ReadyLampTest(Program& p) {
  const std::string lit(3, '\xDB');
  WriteAtColour(p, kLampColumn, 9, lit, LightGreen);
  p.con.WriteAt(kLampColumn, 13, lit);
  WriteAtColour(p, kLampColumn, 11, lit, LightRed);
  p.con.WriteAt(kLampColumn, 15, lit);
  p.con.DelayMs(1000);
  // The four test lamps must go first, since LightLamp draws only the Complete one and clears
  // none.
  ResetResultPanel(p);
  p.link.LinkState = Complete;
  LightLamp(p);
}

void NoResponseBanner(Program& p) {
  Console& con = p.con;
  if (p.ops.AutoSequenceActive) {
    p.ops.AutoSequenceActive = false;
    ClearMessageLines(p);
  }
  if (!p.link.QuietResult) Alert(p);
  con.TextColor(Blink + Black);
  con.TextBackground(LightGrey);
  con.WriteAt(19, 3, " No Response from TRIMLEX8 ");
  con.TextBackground(Black);
  WriteAtColour(p, 1, 22,
                "Attend to TRIMLEX8  OR  Press F9 to change COM Port  OR  ANY other key to Quit",
                Yellow);
  con.TextColor(LightGrey);
}

void PcCommsErrorBanner(Program& p) {
  Console& con = p.con;
  con.GotoXY(22, 11);
  // Sounds even when QuietResult is set, unlike the no-response banner.
  Alert(p);
  con.TextColor(Blink + Black);
  con.TextBackground(LightGrey);
  con.WriteAt(22, 11, " PC Comms Error. ");
  con.TextColor(LightGrey);
  con.GotoXY(1, 24);
  con.TextColor(White);
  con.TextBackground(Black);
}

}  // namespace trimlex
