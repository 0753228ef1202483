#include "link/status.h"

#include "buffers/hex_records.h"
#include "devices/device_table.h"
#include "host/keys.h"
#include "link/protocol.h"
#include "link/result_display.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/error_pause.h"
#include "ui/help.h"
#include "ui/screen_layout.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

constexpr size_t kMaxText = 255;
constexpr size_t kMaxRevision = 10;
// Ten character times of silence at 9600 baud end a reply; a line still not quiet after this
// many such spells (more than a longest reply takes) is left as it is.
constexpr int kQuietLineMs = 10;
constexpr int kMaxQuietSpells = 50;
using line_char::kCr;
using line_char::kCtrlZ;
using line_char::kLf;

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// Drops what the line brings until it has been quiet for kQuietLineMs. True when a restart was
// announced in what was dropped.
bool DropUntilQuiet(Program& p) {
  bool reset = false;
  for (int spell = 0; spell < kMaxQuietSpells; ++spell) {
    const std::string left = DrainReply(p);
    if (left.empty()) break;
    reset = reset || Contains(left, "RESET");
    DelayMs(p, kQuietLineMs);
  }
  return reset;
}

// Asks for the status lamps and classifies the lines that come back within `waitMs`.
void AskLedStatus(Program& p, int waitMs) {
  p.port.Flush();
  bool ok = true;
  p.port.SendText("LEDSTATUS", ok);
  DelayMs(p, waitMs);
  ReadStatusLines(p);
}

// One line of the FIRMWARE reply: ends at CR or Ctrl-Z, at 255 characters, or after 50 ms in
// which nothing arrives; LF is skipped.
std::string ReadFirmwareLine(Program& p) {
  std::string line;
  int emptyPolls = 0;
  uint8_t b = 0;
  while (line.size() < kMaxText) {
    if (p.port.ReadByte(b)) {
      emptyPolls = 0;
      if (b == kCr || b == kCtrlZ) break;
      if (b != kLf) line.push_back(static_cast<char>(b));
    } else {
      DelayMs(p, 5);
      if (++emptyPolls >= 10) break;
    }
  }
  return line;
}

// The empty-socket and faulty-chip notices: the note beside the result panel, then a pop-up
// with its tone and error pause; "?" during the pause opens the notice's help topic.
void ChipNoticeScreen(Program& p, std::string_view note, std::string_view first,
                      std::string_view second, int helpTopic) {
  Console& con = p.con;
  con.DiscardKeys();
  WriteAtColour(p, 67, 15, note, Yellow);
  con.TextColor(LightGrey);
  con.GotoXY(1, 24);
  bool failed = false;
  OpenWindow(p, 17, 9, 52, 14, Black, LightGrey, Black, Black, failed);
  uint8_t key = 0;
  if (!failed) {
    con.ClrScr();
    con.WriteLn();
    con.WriteLn(first);
    if (!second.empty()) con.WriteLn(second);
    con.Tone(1000, 200);
    key = ErrorPause(p);
    CloseWindow(p);
  }
  if (key == '?') ShowHelp(p, helpTopic);
  con.DiscardKeys();
  p.link.KeepSocketMessage = true;
}

}  // namespace

std::string DrainReply(Program& p) {
  std::string text;
  if (!p.port.DataWaiting()) return text;
  uint8_t b = 0;
  while (text.size() < kMaxText && p.port.ReadByte(b))
    text.push_back(static_cast<char>(b));
  p.port.Flush();
  return text;
}

void ReadStatusLines(Program& p) {
  std::string line;
  uint8_t b = 0;
  while (p.port.ReadByte(b) && b != kCtrlZ) {
    if (b == kLf) {
      ClassifyStatusLine(p, line);
      line.clear();
    } else if (line.size() < kMaxText) {
      line.push_back(static_cast<char>(b));
    }
  }
}

void ClassifyStatusLine(Program& p, std::string_view line) {
  if (line.size() <= 3) return;
  uint8_t& state = p.link.LinkState;
  if (Contains(line, "Completed")) {
    state = Complete;
  } else if (Contains(line, "FAILED")) {
    state = Fail;
  } else if (Contains(line, "PC COMMS")) {
    state = PcCommsError;
  } else if (Contains(line, "COMMUNIC")) {
    state = CommsError;
  } else if (Contains(line, "Trimline Programmer")) {
    state = Ready;
  }
}

void CollectStatus(Program& p) {
  LinkStatus& link = p.link;
  ResetResultPanel(p);
  link.LinkState = NoResponse;
  if (p.port.DataWaiting()) {
    DelayMs(p, 100);
    std::string text = DrainReply(p);
    UpperCaseInPlace(text);
    if (Contains(text, "COMPLETE")) {
      link.LinkState = Complete;
    } else if (Contains(text, "FAIL")) {
      link.LinkState = Fail;
    } else if (Contains(text, "COMMS")) {
      link.LinkState = CommsError;
    }
    const bool popUps = !p.ops.AutoSequenceActive && !link.GangMode;
    if (Contains(text, "SECURED")) link.DeviceSecured = true;
    if (Contains(text, "RESET")) link.ResetSeen = true;
    if (Contains(text, "VESTRONIX")) {
      link.ForeignDevice = true;
      link.LinkState = Fail;
    }
    if (Contains(text, "SOCKET EMPTY")) {
      link.LinkState = Fail;
      link.SocketEmpty = true;
      if (popUps) EmptySocketScreen(p);
    }
    if (Contains(text, "FAULTY")) {
      link.LinkState = Fail;
      link.ChipFaulty = true;
      if (popUps) FaultyChipScreen(p);
    }
  } else {
    AskLedStatus(p, 1500);
  }
  if (link.GangMode) AskLedStatus(p, 1100);
}

void TermReadyHandshake(Program& p) {
  LinkStatus& link = p.link;
  SendCommand(p, " RELEASEFAIL ");
  DelayMs(p, 150);
  SendCommand(p, "TERM READY");
  DelayMs(p, 150);
  link.ProgrammerPresent = false;
  link.GangMode = false;
  const std::string text = DrainReply(p);
  if (Contains(text, "PROGRAMMER ON")) link.ProgrammerPresent = true;
  if (Contains(text, "GANG MODE")) {
    link.ProgrammerPresent = true;
    link.GangMode = true;
  }
  if (link.ProgrammerPresent) link.LinkState = Ready;
  ShowGangBanner(p);
  p.port.Flush();
}

bool WatchForReset(Program& p) {
  if (!Contains(DrainReply(p), "RESET")) return false;
  p.link.KeepSocketMessage = false;
  p.link.KeepPartMessage = false;
  TermReadyHandshake(p);
  ShowResult(p);
  return true;
}

void SendChipCommand(Program& p, std::string_view command, bool& ok) {
  if (DropUntilQuiet(p)) p.link.ResetSeen = true;
  p.port.SendText(command, ok);
}

void TransferLineCheck(Program& p, std::string_view line) {
  LinkStatus& link = p.link;
  if (Contains(line, "RESET") || Contains(line, "FAIL") || Contains(line, "COMMS") ||
      Contains(line, "Incomplete File"))
    link.TransferFailed = true;
  if (Contains(line, "SECURED")) {
    link.TransferFailed = true;
    link.DeviceSecured = true;
  }
  if (Contains(line, "EMPTY")) {
    link.TransferFailed = true;
    link.SocketEmpty = true;
  }
  if (Contains(line, "FAULTY")) {
    link.TransferFailed = true;
    link.ChipFaulty = true;
  }
}

void QueryFirmware(Program& p) {
  std::string& revision = p.link.FirmwareRevision;
  revision.clear();
  p.port.Flush();
  SendCommand(p, " FIRMWARE");
  DelayMs(p, 50);
  if (!p.port.DataWaiting()) {
    revision = " unknown";
    return;
  }
  for (int line = 1; line <= 10; ++line) {
    std::string text = ReadFirmwareLine(p);
    if (line == 3) revision = text.substr(0, kMaxRevision);
  }
  if (!Contains(revision, "Rev")) revision = " unknown";
  // The last line's line feed follows its carriage return: the reply is over when the line
  // has been quiet a moment, and nothing of it is left behind for the next command.
  DelayMs(p, kQuietLineMs);
  DropUntilQuiet(p);
}

void FirmwareTooOldScreen(Program& p) {
  Console& con = p.con;
  con.TextBackground(Black);
  WriteAtColour(p, 19, 3, std::string(28, ' '), White);
  bool failed = false;
  OpenWindow(p, 9, 5, 71, 20, Black, LightGrey, Black, Black, failed);
  if (failed) return;
  const DeviceEntry& device = DeviceTable::Entry(p.shell.CurrentDevice);
  con.ClrScr();
  con.WriteLn();
  con.WriteLn();
  con.WriteLn("   The installed firmware revision was not designed to");
  con.WriteLn("   to program the chosen device!");
  con.WriteLn();
  con.WriteLn("   Please use the software supplied with the programmer");
  con.WriteLn("   when purchased, or upgrade your TRIMLEX8 to the latest");
  con.WriteLn("   device list with an upgrade kit obtainable through your");
  con.WriteLn("   nearest Norvane dealer.");
  con.WriteLn();
  con.WriteLn("   To program the " + std::string(device.DisplayName) +
              " the minimum firmware revision");
  con.WriteLn("   required is firmware " + std::string(device.MinFirmwareRevision) + ".");
  con.WriteLn();
  // The last of the fourteen lines fills the bottom row; a line end there would scroll it away.
  con.Write("                      Press <Esc>");
  con.Tone(1000, 200);
  for (uint8_t key = con.ReadKey(); key != key::kEsc; key = con.ReadKey())
    if (key == key::kExtended) con.ReadKey();
  CloseWindow(p);
}

void EmptySocketScreen(Program& p) {
  const bool eeprom = DeviceTable::Entry(p.shell.CurrentDevice).IsEeprom;
  ChipNoticeScreen(p, "EMPTY SOCKET", "    No device detected in Socket",
                   eeprom ? "" : "     NB. Device may be Secured", 44);
}

void FaultyChipScreen(Program& p) {
  ChipNoticeScreen(p, "FAULTY CHIP", "   Device in socket may be faulty",
                   "      or inserted incorrectly.", 71);
}

void FailureReport(Program& p) {
  Console& con = p.con;
  if (p.link.DeviceSecured || p.link.ChipFaulty) {
    WriteAtColour(p, 67, 15, p.link.DeviceSecured ? "SECURED" : "CHIP FAULT", Yellow);
  } else {
    const uint16_t value = QueryFailAddress(p);
    WriteAtColour(p, 67, 15, "$" + HexText(value == 0 ? 0 : value - 1, 4), Yellow);
  }
  con.TextColor(LightGrey);
  con.GotoXY(1, 24);
}

uint16_t QueryFailAddress(Program& p) {
  DelayMs(p, 100);
  p.port.Flush();
  SendCommand(p, " ADDRESS");
  DelayMs(p, 50);
  const std::string reply = DrainReply(p);
  // A failing address has at most four digits; a longer reply is as unreadable as garbage.
  if (reply.size() > 4) {
    p.link.TransferFailed = true;
    return 0;
  }
  return HexValue(p, reply);
}

void ClearProgressField(Program& p) {
  p.con.WriteAt(45, 25, std::string(28, ' '));
}

}  // namespace trimlex
