// The automatic production sequence: two questions once, then blank check (or erase),
// program, verify and the chosen security step on chip after chip, each step marked on the
// step line.
#include <string>

#include "devices/device_table.h"
#include "host/keys.h"
#include "link/protocol.h"
#include "link/result_display.h"
#include "link/status.h"
#include "ops/op_screen.h"
#include "ops/operations.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/error_pause.h"
#include "ui/help.h"
#include "ui/screen_layout.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

constexpr int kStepRow = 22;

enum class Answer { Yes, No, Quit };

// Reads keys until an answer: "Y", "N" (when `acceptNo`) or a quit key. "?" shows the help,
// and the key that closes it is taken as the next answer.
Answer ReadAnswer(Program& p, int helpTopic, bool acceptNo) {
  Console& con = p.con;
  for (;;) {
    const uint8_t k = con.ReadKey();
    switch (k) {
      case 'Y':
      case 'y':
        return Answer::Yes;
      case 'N':
      case 'n':
        if (acceptNo) return Answer::No;
        break;
      case 'Q':
      case 'q':
      case 'X':
      case 'x':
      case key::kEsc:
        return Answer::Quit;
      case '?':
        ShowHelp(p, helpTopic);
        break;
      case key::kExtended:
        con.ReadKey();
        break;
      default:
        break;
    }
  }
}

void WriteLabel(Program& p, int column, std::string_view label, int fg, int bg) {
  WriteInColours(p, column, kStepRow, label, fg, bg);
}

// The end of a step: a failure is marked and held; in gang mode the remaining steps still run
// for the sockets that passed.
void FinishStep(Program& p, int column, std::string_view label) {
  LinkStatus& l = p.link;
  if (l.LinkState == Fail) {
    p.ops.StepFailed = true;
    if (l.GangMode) l.LinkState = Complete;
    HoldFail(p);
    WriteLabel(p, column, label, White, Red);
  } else {
    WriteLabel(p, column, label, LightGrey, Black);
  }
}

template <typename Operation>
void RunStep(Program& p, int column, std::string_view label, Operation operation) {
  if (p.link.ProgrammerPresent) DelayMs(p, 1000);
  ResetResultPanel(p);
  WriteLabel(p, column, label, Black, LightGrey);
  operation();
  FinishStep(p, column, label);
}

void BlankStep(Program& p) {
  const std::string_view label = CurrentEntry(p).IsEeprom ? " Erase " : " Blank ";
  WriteLabel(p, 13, label, Black, LightGrey);
  CollectStatus(p);
  if (LinkUsable(p)) {
    p.ops.StepFailed = false;
    BlankOrErase(p);
  }
  FinishStep(p, 13, label);
}

bool NextStepRuns(const Program& p) {
  return p.link.LinkState == Complete && p.ops.AutoSequenceActive && !p.ops.UserTerminated;
}

void RisingTune(Program& p) {
  Console& con = p.con;
  for (const int hz : {500, 900, 1300}) {
    con.Sound(hz);
    DelayMs(p, 50);
  }
  con.NoSound();
}

// One chip: the start question, the steps, the result.
void RunPass(Program& p) {
  LinkStatus& l = p.link;
  OpsState& o = p.ops;
  bool quit = false;
  if (!o.StepFailed) ClearMessageLines(p);  // after a failed pass the red labels stay
  WriteAtColour(p, 1, 21, " AUTO PROGRAMMING SEQUENCE                               Yes/Quit",
                Yellow);
  WriteAtColour(p, 30, 21, "Start Program Sequence ?", LightCyan);
  p.con.GotoXY(54, 21);
  if (ReadAnswer(p, 32, false) == Answer::Quit) {
    o.AutoSequenceActive = false;
    quit = true;
  }
  WriteAtColour(p, 30, 21, std::string(41, ' '), Yellow);
  WriteAtColour(p, 1, kStepRow, o.StepLine, LightGrey);

  if (o.AutoSequenceActive) BlankStep(p);
  if (l.LinkState == Complete && o.AutoSequenceActive) {
    RunStep(p, 23, " Program ", [&p] {
      if (Encrypting(p)) {
        ProgramDeviceWithEncryption(p);
      } else {
        ProgramDevice(p);
      }
    });
  }
  if (NextStepRuns(p)) RunStep(p, 36, " Verify ", [&p] { VerifyDevice(p); });
  if (o.SecureEncryptionOption && NextStepRuns(p)) {
    RunStep(p, 48, " Security ", [&p] { SecureEncryptionArray(p); });
  }
  if (o.SecurityOption && NextStepRuns(p)) {
    RunStep(p, 48, " Security ", [&p] { ProgramSecurity(p); });
  }
  if (l.LinkState == Complete && o.StepFailed) l.LinkState = Fail;

  WriteInColours(p, 22, 23, "Press ESCape to Abort", Black, Black);
  ShowResultQuietly(p, quit);
  ReleaseFail(p);
  o.UserTerminated = false;
  if (o.AutoSequenceActive && l.LinkState == Complete) {
    WriteAtColour(p, 1, kStepRow, o.StepLine, LightGrey);
    RisingTune(p);
  }
  p.con.GotoXY(1, 24);
}

}  // namespace

void AutoOptions(Program& p) {
  OpsState& o = p.ops;
  const bool eeprom = CurrentEntry(p).IsEeprom;
  const int helpTopic = Encrypting(p) ? 56 : 31;
  o.SecurityOption = false;
  o.SecureEncryptionOption = false;
  WriteAtColour(p, 1, 21, " AUTO PROGRAMMING SEQUENCE                            Yes/No/Quit",
                Yellow);
  WriteAtColour(p, 30, 21, eeprom ? "Program security key ?" : "Program security bit ?", LightCyan);
  p.con.GotoXY(52, 21);
  const Answer security = ReadAnswer(p, helpTopic, true);
  if (security == Answer::Yes) o.SecurityOption = true;
  if (security == Answer::Quit) o.AutoSequenceActive = false;
  if (o.AutoSequenceActive && !o.SecurityOption && Encrypting(p)) {
    WriteAtColour(p, 30, 21, "  Secure Encryption  ?", LightCyan);
    p.con.GotoXY(52, 21);
    const Answer lock = ReadAnswer(p, helpTopic, true);
    if (lock == Answer::Yes) o.SecureEncryptionOption = true;
    if (lock == Answer::Quit) o.AutoSequenceActive = false;
  }
  o.StepLine = eeprom ? "             Erase     Program      Verify"
                      : "             Blank     Program      Verify";
  o.StepLine += (o.SecurityOption || o.SecureEncryptionOption) ? "      Security         "
                                                               : std::string(23, ' ');
  p.con.TextColor(LightGrey);
}

void AutoSequence(Program& p) {
  OpsState& o = p.ops;
  ClearMessageLines(p);
  o.AutoSequenceActive = true;
  p.con.DiscardKeys();
  if (!p.buf.BufferHasData) {
    ShowNoFileInBuffer(p);
    if (ErrorPause(p, 200) == '?') ShowHelp(p, 55);
    HideNoFileInBuffer(p);
    o.AutoSequenceActive = false;
  } else {
    AutoOptions(p);
  }
  while (o.AutoSequenceActive)
    RunPass(p);
  o.StepFailed = false;
}

}  // namespace trimlex
