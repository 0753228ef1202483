/*
 * Runs the one-line menu for programming the encryption array, locking it or securing the ROM.
 * EncryptionSecurityMenu draws the line and reads keys, passing the scan code of an extended key
 * to MenuFunctionKey, whose result says whether the menu is done. A chip operation ends the menu
 * whatever its outcome, while help and the empty-buffer message leave it open.
 */
#include "shell/encryption_security_menu.h"

#include "host/keys.h"
#include "ops/blank_security.h"
#include "ops/encryption_array.h"
#include "shell/operation_log.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/error_pause.h"
#include "ui/help.h"
#include "ui/screen_cells.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

// The message waits in ErrorPause, where "?" leads to the help on reading an encryption file. Its
// 27 characters are then covered by 28 blanks.
void EncryptionBufferEmptyMessage(Program& p) {
  WriteHighlighted(p.Con, 17, kUpperBarRow, "  Encryption Buffer Empty  ");
  if (ErrorPause(p.Ui, 180) == '?') ShowHelp(p.Ui, HelpTopic::ReadEncFile);
  WriteBlanks(p.Con, 17, kUpperBarRow, 28);
}

void ShowMenuLine(Console& con) {
  ClearMessageLines(con);
  // The whole line goes out first and the key names are then written over it in a brighter colour,
  // so columns 2, 20, 40 and 56 must follow the text when it changes.
  WriteAtColour(con, 1, kLowerBarRow,
                " F1.Prog. Encrypt  F2.Secure Encrypt   F3.Secure ROM   F10.Quit",
                Colour::LightGrey);
  WriteAtColour(con, 2, kLowerBarRow, "F1.", Colour::LightCyan);
  con.WriteAt(20, kLowerBarRow, "F2.");
  con.WriteAt(40, kLowerBarRow, "F3.");
  con.WriteAt(56, kLowerBarRow, "F10.");
  con.TextColor(Colour::LightGrey);
  con.GotoXY(1, kStatusRow);
}

// An extended key of the menu; true when the menu is done.
bool MenuFunctionKey(Program& p, uint8_t scan) {
  switch (scan) {
    case key::kF1:
      // Programming the array needs a table in the buffer. F2 and F3 do not make this test.
      if (p.Buf.EncBufferEmpty) {
        EncryptionBufferEmptyMessage(p);
        return false;
      }
      RecordedOperation(p, "encryption", [&p] { return ProgramEncryptionArray(p.Ops()); });
      return true;
    case key::kF2:
      RecordedOperation(p, "encryption", [&p] { return SecureEncryptionArray(p.Ops()); });
      return true;
    case key::kF3:
      RecordedOperation(p, "security", [&p] { return ProgramSecurity(p.Ops()); });
      return true;
    case key::kF10:
      return true;
    case key::kAltF1:
      ShowHelpAndDropKey(p.Ui, HelpTopic::ProgramEncryption, Colour::White);
      return false;
    // The scan codes of Alt+F1 onwards are consecutive, so adding 1 gives Alt+F2 and adding 2
    // gives Alt+F3.
    case key::kAltF1 + 1:
      ShowHelpAndDropKey(p.Ui, HelpTopic::SecureEncryption, Colour::White);
      return false;
    case key::kAltF1 + 2:
      ShowHelpAndDropKey(p.Ui, HelpTopic::Security, Colour::White);
      return false;
    case key::kAltF10:
      ShowHelpAndDropKey(p.Ui, HelpTopic::ReturnToMenu, Colour::White);
      return false;
    default:
      return false;
  }
}

}  // namespace

void EncryptionSecurityMenu(Program& p) {
  Console& con = p.Con;
  ShowMenuLine(con);
  for (;;) {
    const uint8_t k = con.ReadKey();
    if (k == key::kExtended) {
      if (MenuFunctionKey(p, con.ReadKey())) return;
    } else if (k == key::kEsc || k == 'Q' || k == 'q' || k == 'X' || k == 'x') {
      return;
    } else if (k == '?') {
      ShowHelpAndDropKey(p.Ui, HelpTopic::EncryptionMenu, Colour::White);
    }
  }
}

}  // namespace trimlex
