/*
 * Draws small fixed pieces of the operation screen and applies short rules to the link state,
 * working on the Program it is given. WriteInColours is the base of the coloured writes: it puts
 * light grey on black back afterwards, so later plain writes come out normal.
 */
#include "ops/op_screen.h"

#include <cmath>
#include <string>

#include "devices/device_table.h"
#include "host/keys.h"
#include "link/result_display.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/help.h"
#include "ui/windows.h"

namespace trimlex {

const DeviceEntry& CurrentEntry(const Program& p) {
  return DeviceTable::Entry(p.shell.CurrentDevice);
}

bool Encrypting(const Program& p) {
  return p.shell.Config.EncryptionEnabled != 0;
}

bool LinkUsable(const Program& p) {
  // Just these two states rule a command out; after a Fail or a CommsError the programmer may
  // still be addressed.
  return p.link.LinkState != NoResponse && p.link.LinkState != PcCommsError;
}

void StartWorking(Program& p) {
  p.link.LinkState = Working;
  LightLamp(p);
}

void ClearKeepMessages(Program& p) {
  p.link.KeepSocketMessage = false;
  p.link.KeepPartMessage = false;
}

void ShowResultQuietly(Program& p, bool quiet) {
  const bool before = p.link.QuietResult;
  if (quiet) p.link.QuietResult = true;
  ShowResult(p);
  // Restoring the earlier flag instead of clearing it keeps a call made inside a quiet stretch
  // quiet.
  p.link.QuietResult = before;
}

void WriteBlanks(Program& p, int column, int row, int count) {
  // `count` must not be negative: the cast would make it a huge length.
  WriteInColours(p, column, row, std::string(static_cast<size_t>(count), ' '), LightGrey, Black);
}

void WriteHighlighted(Program& p, int column, int row, std::string_view text) {
  WriteInColours(p, column, row, text, Black, LightGrey);
}

void WriteInColours(Program& p, int column, int row, std::string_view text, int fg, int bg) {
  Console& con = p.con;
  con.TextColor(fg);
  con.TextBackground(bg);
  con.WriteAt(column, row, text);
  con.TextColor(LightGrey);
  con.TextBackground(Black);
}

void ShowAbortHint(Program& p) {
  WriteAtColour(p, 22, 23, "Press ESCape to Abort", LightGrey);
  // Column 28 is 22 plus the six characters of "Press ", so this recolours the capitals already
  // written.
  WriteAtColour(p, 28, 23, "ESC", White);
  p.con.TextColor(LightGrey);
}

void ShowNoFileInBuffer(Program& p) {
  ClearRowFrom(p, 18, 23);
  WriteHighlighted(p, 18, 23, "  No File in Buffer   ");
}

void HideNoFileInBuffer(Program& p) {
  // 22 is the length of the notice.
  WriteBlanks(p, 18, 23, 22);
}

void ShowUserTerminated(Program& p) {
  WriteAtColour(p, 67, 14, "   USER", Yellow);
  p.con.WriteAt(67, 15, "TERMINATED");
  p.con.TextColor(LightGrey);
}

void ShowRecordStart(Program& p, std::string_view record) {
  WriteAtColour(p, 56, 24, record.substr(0, 11), LightGrey);
}

void ShowPercent(Program& p, double percent) {
  std::string digits = std::to_string(std::lround(percent));
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
  WriteAtColour(p, 56, 25, " " + digits, LightGrey);
}

uint8_t HelpThenKey(Program& p, int topic) {
  ShowHelp(p, topic);
  return p.con.ReadKey();
}

}  // namespace trimlex
