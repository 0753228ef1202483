/*
 * Draws what a chip operation shows on the main screen and reads the operator's answers. The
 * operation drives it through the OpObserver calls: Begin, Record, Percent and End follow a stage,
 * Tell and Ask hand each notice or question to a private method, and Result redraws the result
 * panel. Link status and buffers are held by reference and read at the moment of drawing, so they
 * must be up to date before the call. For the automatic sequence, StepLineIs must come first,
 * since other methods print the line it stores. Texts share a few fixed rows, so whatever wipes a
 * text must match its column and width.
 */
#include "shell/screen_front.h"

#include "ops/outcome.h"

#include <cmath>
#include <optional>

#include "buffers/buffer_state.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/hex_text.h"
#include "host/keys.h"
#include "link/link_status.h"
#include "ui/colours.h"
#include "ui/error_pause.h"
#include "ui/help.h"
#include "ui/result_display.h"
#include "ui/screen_cells.h"
#include "ui/screen_layout.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

// 59 characters, columns 3 to 61 of the lower bar row. StreamAbortWanted wipes by this size, so
// the wording can change as long as it fits the row.
constexpr std::string_view kAbortQuestion =
    " Device is partially programmed.  Abort Programming  (Y/N) ";
// The padding makes it 35 characters, as long as the text of ArrayWillBeProgrammed, so outside the
// automatic sequence the title covers that text completely.
constexpr std::string_view kArrayTitle = "   Programming Encryption Array    ";

// "  No File in Buffer   " on the lower bar row, and the blanks that take it away.
void ShowNoFileInBuffer(Console& con) {
  ClearRowFrom(con, 18, kLowerBarRow);
  WriteHighlighted(con, 18, kLowerBarRow, "  No File in Buffer   ");
}
// 22 is the length of the text ShowNoFileInBuffer writes, padding included; the two must change
// together.
void HideNoFileInBuffer(Console& con) {
  WriteBlanks(con, 18, kLowerBarRow, 22);
}

// Gives nothing for states without a lamp, such as NoResponse and PcCommsError, which Result shows
// as banners; callers must test for that.
std::optional<Lamp> LampOf(Link state) {
  switch (state) {
    case Link::Working:
      return Lamp::Working;
    case Link::CommsError:
      return Lamp::CommsError;
    case Link::Complete:
      return Lamp::Complete;
    case Link::Fail:
      return Lamp::Fail;
    default:
      return std::nullopt;
  }
}

// Every stage other than Programming gets a verify topic.
HelpTopic StreamHelpTopic(OpStage stage, bool encrypting) {
  if (stage == OpStage::Programming)
    return encrypting ? HelpTopic::EncryptedProgram : HelpTopic::Program;
  return encrypting ? HelpTopic::EncryptedVerify : HelpTopic::Verify;
}

// Where the encryption array's title goes: the progress label's place in the automatic
// sequence, whose step line holds the message rows, else the first message row.
int ArrayTitleX(bool autoSequence) {
  return autoSequence ? 41 : 17;
}
int ArrayTitleY(bool autoSequence) {
  return autoSequence ? kParkRow : kUpperBarRow;
}

// Where Step paints a step's label over the step line. The label has a blank on each side, so its
// column is one less than that of the word in the line StepLineIs builds.
struct StepPlace {
  int Column;
  std::string_view Label;
};
StepPlace PlaceOf(AutoStep step, bool eeprom) {
  switch (step) {
    case AutoStep::Blank:
      return {13, eeprom ? " Erase " : " Blank "};
    case AutoStep::Program:
      return {23, " Program "};
    case AutoStep::Verify:
      return {36, " Verify "};
    case AutoStep::Security:
      // Security leaves the switch for the return below, which also gives the function a value on
      // every path.
      break;
  }
  return {48, " Security "};
}

}  // namespace

void ScreenFront::ClearMessages() {
  ClearMessageLines(ui_.Con);
}

void ScreenFront::ClearProgress() {
  ui_.Con.WriteAt(45, kStatusRow, std::string(28, ' '));
}

// Draws a stage's caption. The captions of the three streaming stages end in column 54, which
// leaves column 55 blank before the text Record writes at 56.
void ScreenFront::Begin(OpStage stage, bool autoSequence) {
  Console& con = ui_.Con;
  switch (stage) {
    case OpStage::Programming:
      WriteAtColour(con, 44, kParkRow, "Programming", Colour::Yellow);
      // The wipe starts at column 45 and the caption on the same row runs from 43 to 54, so the
      // wipe has to come first or it would eat the caption.
      ClearProgress();
      WriteAtColour(con, 43, kStatusRow, "Percent Sent", Colour::Yellow);
      break;
    case OpStage::Verifying:
      ClearProgress();
      WriteAtColour(con, 46, kParkRow, "Verifying", Colour::Yellow);
      WriteAtColour(con, 43, kStatusRow, "Percent Sent", Colour::Yellow);
      break;
    case OpStage::Reading:
      WriteAtColour(con, 44, kParkRow, "    Reading", Colour::Yellow);
      ClearProgress();
      WriteAtColour(con, 43, kStatusRow, "Percent Read", Colour::Yellow);
      break;
    case OpStage::Erasing:
      WriteAtColour(con, 41, kParkRow, "Erasing Device", Colour::Yellow);
      break;
    case OpStage::BlankCheck:
      WriteAtColour(con, 41, kParkRow, "Blank Checking Device", Colour::Yellow);
      break;
    case OpStage::SecurityBit:
      WriteAtColour(con, 41, kParkRow, "Programming Security Bit", Colour::Yellow);
      break;
    case OpStage::SecureEncryption:
      WriteAtColour(con, 41, kParkRow, "Securing Encryption Array", Colour::Yellow);
      break;
    case OpStage::EncryptionArray:
      WriteAtColour(con, ArrayTitleX(autoSequence), ArrayTitleY(autoSequence), kArrayTitle,
                    Colour::LightRed);
      con.TextColor(Colour::LightGrey);
      con.GotoXY(22, kLowerBarRow);
      break;
  }
}

// Takes away the caption Begin wrote for the same stage and redraws the buffer status. Blank
// widths follow the longest caption they serve: 21 for "Blank Checking Device", which also covers
// "Erasing Device", and 24 for "Programming Security Bit".
void ScreenFront::End(OpStage stage, bool autoSequence) {
  Console& con = ui_.Con;
  switch (stage) {
    case OpStage::Programming:
    case OpStage::Reading:
    case OpStage::SecureEncryption:
      ClearRowFrom(con, 41, kParkRow);
      break;
    case OpStage::Verifying:
      WriteBlanks(con, 43, kParkRow, 38);
      break;
    case OpStage::Erasing:
    case OpStage::BlankCheck:
      WriteBlanks(con, 41, kParkRow, 21);
      break;
    case OpStage::SecurityBit:
      WriteBlanks(con, 41, kParkRow, 24);
      break;
    case OpStage::EncryptionArray:
      // Begin and End must be given the same `autoSequence`, or the blanks land on a different row
      // from the title.
      WriteBlanks(con, ArrayTitleX(autoSequence), ArrayTitleY(autoSequence),
                  static_cast<int>(kArrayTitle.size()));
      // The array title is the one stage that ends without redrawing the buffer status.
      return;
  }
  BufferStatus();
}

void ScreenFront::AbortHint(bool shown) {
  Console& con = ui_.Con;
  if (!shown) {
    WriteBlanks(con, 20, kLowerBarRow, 59);
    return;
  }
  WriteAtColour(con, 22, kLowerBarRow, "Press ESCape to Abort", Colour::LightGrey);
  // Written over the hint just drawn: "Press " takes columns 22 to 27, so the three letters at 28
  // turn white in place.
  WriteAtColour(con, 28, kLowerBarRow, "ESC", Colour::White);
  con.TextColor(Colour::LightGrey);
}

// Shows at most 11 characters, columns 56 to 66; a shorter text does not wipe the tail of a longer
// one before it.
void ScreenFront::Record(std::string_view record) {
  WriteAtColour(ui_.Con, 56, kParkRow, record.substr(0, 11), Colour::LightGrey);
}

// Rounds to a whole number and pads to three places, so each value covers the last one: 7.6 gives
// "8", padded to "  8", and 99.5 gives "100". With the leading blank the text fills columns 56 to
// 59.
void ScreenFront::Percent(double percent) {
  std::string digits = std::to_string(std::lround(percent));
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
  WriteAtColour(ui_.Con, 56, kStatusRow, " " + digits, Colour::LightGrey);
}

// Lights the lamp of the current link state, with its tone unless `quiet`; does nothing for a
// state that has no lamp.
void ScreenFront::LightLamp(bool quiet) {
  // The type needs its namespace here because the member function Lamp hides the name inside the
  // class.
  const std::optional<trimlex::Lamp> lamp = LampOf(link_.LinkState);
  if (!lamp) return;
  // The empty-socket and faulty-chip screens have sounded their own tone already.
  const bool screenSounded =
      *lamp == trimlex::Lamp::Fail && (link_.SocketEmpty || link_.ChipFaulty) && !link_.GangMode;
  LightPanelLamp(ui_.Con, *lamp, !quiet && !screenSounded);
}

// Dimming looks the lamp up again from the link state, so the state must still be the one that was
// lit; after a change another lamp, or none, would be dimmed.
void ScreenFront::Lamp(bool lit) {
  if (lit) {
    LightLamp(false);
  } else if (const std::optional<trimlex::Lamp> lamp = LampOf(link_.LinkState)) {
    DimPanelLamp(ui_.Con, *lamp);
  }
}

void ScreenFront::ResetPanel() {
  ResetResultPanel(ui_.Con, link_.KeepSocketMessage, link_.KeepPartMessage);
}

void ScreenFront::BufferStatus() {
  ShowBufferStatus(ui_.Con, buf_);
}

void ScreenFront::ParkCursor() {
  ui_.Con.TextColor(Colour::LightGrey);
  ui_.Con.GotoXY(1, kParkRow);
}

void ScreenFront::GangBanner(bool gang) {
  ShowGangBanner(ui_.Con, gang);
}

// Returns when the notice is done with. NoFile holds the operation for a second, NoFileError and
// the two chip notices go through an error pause, and the rest draw and return at once.
void ScreenFront::Tell(const Notice& n) {
  switch (n.Is) {
    case NoticeOf::NoFile:
      return NoFileNotice();
    case NoticeOf::NoFileError:
      return NoFileError(n.PauseStepMs);
    case NoticeOf::ArrayToProgram:
      return ArrayWillBeProgrammed();
    case NoticeOf::FailedAt:
      return FailedAt(n.Address);
    case NoticeOf::FailNote:
      return Failed(n.Note);
    case NoticeOf::UserTerminated:
      return UserTerminated();
    case NoticeOf::EmptySocket:
      return EmptySocket(n.Eeprom);
    case NoticeOf::FaultyChip:
      return FaultyChip();
  }
}

void ScreenFront::NoFileNotice() {
  ShowNoFileInBuffer(ui_.Con);
  ui_.Con.DelayMs(1000);
  HideNoFileInBuffer(ui_.Con);
}

void ScreenFront::NoFileError(int pauseStepMs) {
  ShowNoFileInBuffer(ui_.Con);
  // The help is shown before the notice is wiped, so the notice is still in place when the help
  // closes.
  if (ErrorPause(ui_, pauseStepMs) == '?') ShowHelp(ui_, HelpTopic::BufferEmpty);
  HideNoFileInBuffer(ui_.Con);
}

void ScreenFront::ArrayWillBeProgrammed() {
  WriteAtColour(ui_.Con, 17, kUpperBarRow, "Encryption Array will be programmed", Colour::White);
}

void ScreenFront::DropTypedKeys() {
  ui_.Con.DiscardKeys();
}

// Turns each question into one private method. For those that answer with a bool, Yes means that
// what was asked is so: a key is waiting, the stream is to be aborted, the buffer is to be
// flushed.
Answer ScreenFront::Ask(const Query& q) {
  const auto yes = [](bool y) { return y ? Answer::Yes : Answer::No; };
  switch (q.Is) {
    case Question::SureToProgram:
      return yes(SureToProgram(q.Asked));
    case Question::SureOfSecurity:
      return yes(SureOfSecurity(q.Asked, q.AutoSequence));
    case Question::StreamAbort:
      return yes(StreamAbortWanted(q.Stage, q.Encrypting));
    case Question::KeyWaiting:
      return yes(KeyWaiting());
    case Question::ReadKey:
      return TakeReadKey();
    case Question::HelpThenReadKey:
      return HelpThenReadKey(q.Encrypting);
    case Question::EscapeWaiting:
      return yes(EscapeWaiting());
    case Question::ForeignPart:
      return ContinueWithForeignPart();
    case Question::FlushPartialRead:
      return yes(FlushPartialRead(q.Address, q.UserTerminated, q.Encrypting));
    case Question::AutoStart:
      return AskAutoStart(q.ClearRows);
    case Question::SecurityOption:
      return AskSecurityOption(q.Eeprom, q.Encrypting);
    case Question::SecureEncryption:
      return AskSecureEncryption(q.Encrypting);
  }
  // Reached only with a question the switch does not know. ContinueWithForeignPart gives the same
  // answer when its windows cannot be opened.
  return Answer::NotAsked;
}

// With `ask` false the loop body never runs: the question is drawn, wiped at once and answered
// yes. Otherwise only Y or N ends the loop, and other keys are passed over.
bool ScreenFront::SureToProgram(bool ask) {
  Console& con = ui_.Con;
  WriteAtColour(con, 25, kMessageRow, "Are you sure ?", Colour::LightCyan);
  WriteAtColour(con, 39, kMessageRow, "  Y/N", Colour::Yellow);
  bool yes = true;
  while (ask) {
    const uint8_t k = con.ReadKey();
    if (k == 'y' || k == 'Y') break;
    if (k == 'n' || k == 'N') {
      yes = false;
      break;
    }
  }
  ClearRowFrom(con, 25, kMessageRow);
  return yes;
}

// Unlike SureToProgram it takes a single key, and anything but Y means no. In the automatic
// sequence it writes no question and leaves the message rows alone, because the step line stands
// there.
bool ScreenFront::SureOfSecurity(bool ask, bool autoSequence) {
  Console& con = ui_.Con;
  if (!autoSequence) ClearMessageLines(con);
  ClearProgress();
  con.GotoXY(25, kMessageRow);
  con.TextColor(Colour::Yellow);
  // Keys typed earlier are dropped so that none of them can answer for the security bit.
  con.DiscardKeys();
  if (!autoSequence) {
    con.TextColor(Colour::LightCyan);
    con.Write("Are you sure ?");
    con.TextColor(Colour::Yellow);
    con.Write("  Y/N");
  }
  bool yes = true;
  if (ask) {
    const uint8_t k = con.ReadKey();
    yes = k == 'y' || k == 'Y';
  }
  if (!autoSequence) ClearRowFrom(con, 25, kMessageRow);
  return yes;
}

// The key read after the help is the answer itself. Callers do not look for "?" again, so a second
// one counts as any other key.
uint8_t ScreenFront::HelpThenKey(HelpTopic topic) {
  ShowHelp(ui_, topic);
  return ui_.Con.ReadKey();
}

// Reads a key without testing whether one is there; KeyWaiting is the question for that. Any key
// but ESC lets the stream go on, and while programming ESC must be followed by Y.
bool ScreenFront::StreamAbortWanted(OpStage stage, bool encrypting) {
  Console& con = ui_.Con;
  uint8_t k = con.ReadKey();
  if (k == '?') k = HelpThenKey(StreamHelpTopic(stage, encrypting));
  if (k != key::kEsc) return false;
  // ESC while programming asks first: the chip is already partly burnt.
  if (stage != OpStage::Programming) return true;
  WriteHighlighted(con, 3, kLowerBarRow, kAbortQuestion);
  const uint8_t answer = con.ReadKey();
  WriteBlanks(con, 3, kLowerBarRow, static_cast<int>(kAbortQuestion.size()));
  return answer == 'y' || answer == 'Y';
}

// Only looks: the key stays waiting for the question that reads it.
bool ScreenFront::KeyWaiting() {
  return ui_.Con.KeyPressed();
}

namespace {
// ESC asks for the abort; the second code of an extended key is taken with it.
Answer WishOf(Console& con, uint8_t k) {
  if (k == key::kEsc) return Answer::Abort;
  // Left waiting, the second code would be read next as a key of its own and could pass for an
  // answer.
  if (k == key::kExtended) con.ReadKey();
  return Answer::None;
}
}  // namespace

// Reports "?" as Help without opening anything; the help comes with the separate question
// HelpThenReadKey.
Answer ScreenFront::TakeReadKey() {
  const uint8_t k = ui_.Con.ReadKey();
  if (k == '?') return Answer::Help;
  return WishOf(ui_.Con, k);
}

Answer ScreenFront::HelpThenReadKey(bool encrypting) {
  return WishOf(ui_.Con,
                HelpThenKey(encrypting ? HelpTopic::EncryptedReadPaused : HelpTopic::ReadPaused));
}

// Takes the waiting key whatever it is, so a key other than ESC is lost. The KeyPressed test keeps
// the call from stopping the operation to wait for a key.
bool ScreenFront::EscapeWaiting() {
  Console& con = ui_.Con;
  const bool pressed = con.KeyPressed();
  const uint8_t k = pressed ? con.ReadKey() : 0;
  return pressed && k == key::kEsc;
}

// Yes goes on with the part, No leaves a three-line note beside the result panel, and NotAsked
// means a window could not be opened and no key was read. Any key but Y counts as No, also after
// the help.
Answer ScreenFront::ContinueWithForeignPart() {
  Console& con = ui_.Con;
  con.DiscardKeys();
  bool failed = false;
  OpenWindow(ui_, 11, 8, 53, 12, Colour::Black, Colour::LightGrey, Colour::Black, Colour::Black,
             failed);
  if (failed) return Answer::NotAsked;
  con.WriteLn();
  con.WriteLn(" Device NOT a Norvane/Vestronix part ");
  OpenWindow(ui_, 13, 14, 51, 18, Colour::Black, Colour::LightGrey, Colour::Black, Colour::Black,
             failed);
  if (failed) {
    // The first pop-up must not stay on the screen as the current window.
    CloseWindow(ui_);
    return Answer::NotAsked;
  }
  con.WriteLn();
  con.WriteLn("   Do you wish to continue ?   Y/N");
  con.Tone(1000, 200);
  uint8_t k = con.ReadKey();
  if (k == '?') k = HelpThenKey(HelpTopic::ForeignPart);
  // One close for each window opened, both before the note is written to the main screen.
  CloseWindow(ui_);
  CloseWindow(ui_);
  if (k == 'y' || k == 'Y') return Answer::Yes;
  WriteAtColour(con, kNoteColumn, kNoteAboveRow, "NOT NORVANE", Colour::Yellow);
  // WriteAt is given no colour, so these lines must stand between the yellow line above and the
  // return to light grey.
  con.WriteAt(kNoteColumn, kNoteRow, "OR VESTRONIX");
  con.WriteAt(kNoteColumn, kNoteBelowRow, "PART");
  con.TextColor(Colour::LightGrey);
  return Answer::No;
}

// Asks until Y or N; true when the partly read buffer is to be emptied. The address is used only
// when the user ended the read.
bool ScreenFront::FlushPartialRead(int32_t address, bool userTerminated, bool encrypting) {
  Console& con = ui_.Con;
  if (userTerminated) {
    // Four hex digits of the low 16 bits: address 4096 shows as $1000, and 65536 would show as
    // $0000.
    WriteAtColour(con, 16, kMessageRow,
                  "User Terminated at Address  $" + HexText(static_cast<uint16_t>(address), 4),
                  Colour::LightGrey);
  }
  WriteAtColour(con, 22, kLowerBarRow, " Flush Buffer  (Y/N) ", Colour::Yellow);
  con.TextColor(Colour::LightGrey);
  bool flush = false;
  for (;;) {
    const uint8_t k = con.ReadKey();
    if (k == 'y' || k == 'Y') {
      flush = true;
      break;
    }
    if (k == 'n' || k == 'N') break;
    if (k == '?') {
      // The key that closes the help is dropped here, unlike in ReadAnswer, so it cannot decide
      // about the buffer by accident.
      ShowHelpAndDropKey(
          ui_, encrypting ? HelpTopic::EncryptedBufferIncomplete : HelpTopic::BufferIncomplete,
          Colour::LightGrey);
    } else if (k == key::kExtended) {
      con.ReadKey();
    }
  }
  // Only the cursor moves; the question and the address line are still on the screen when the call
  // returns.
  con.GotoXY(16, kLowerBarRow);
  return flush;
}

// Reads keys until an answer: "Y", "N" (when `acceptNo`) or a quit key. "?" shows the help,
// and the key that closes it is taken as the next answer.
Answer ScreenFront::ReadAnswer(HelpTopic helpTopic, bool acceptNo) {
  Console& con = ui_.Con;
  for (;;) {
    const uint8_t k = con.ReadKey();
    switch (k) {
      case 'Y':
      case 'y':
        return Answer::Yes;
      case 'N':
      case 'n':
        // Where No is not offered, N falls to the break, which leaves the switch but not the loop,
        // and the wait goes on.
        if (acceptNo) return Answer::No;
        break;
      case 'Q':
      case 'q':
      case 'X':
      case 'x':
      case key::kEsc:
        return Answer::Quit;
      case '?':
        ShowHelp(ui_, helpTopic);
        break;
      case key::kExtended:
        con.ReadKey();
        break;
      default:
        break;
    }
  }
}

// Asks whether to start the next pass. `clearRows` empties the message rows first, for when they
// still hold something else.
Answer ScreenFront::AskAutoStart(bool clearRows) {
  Console& con = ui_.Con;
  if (clearRows) ClearMessageLines(con);
  WriteAtColour(con, 1, kUpperBarRow,
                " AUTO PROGRAMMING SEQUENCE                               Yes/Quit",
                Colour::Yellow);
  WriteAtColour(con, 30, kUpperBarRow, "Start Program Sequence ?", Colour::LightCyan);
  con.GotoXY(54, kUpperBarRow);
  const Answer answer = ReadAnswer(HelpTopic::NextDevice, false);
  // Blanks columns 30 to 70, the question and its choices, and keeps the heading to the left. The
  // step line then appears below it whatever the answer was, Quit included.
  WriteAtColour(con, 30, kUpperBarRow, std::string(41, ' '), Colour::Yellow);
  WriteAtColour(con, 1, kMessageRow, stepLine_, Colour::LightGrey);
  return answer;
}

// Redraws the whole row because the choices differ from those of AskAutoStart: No is now accepted
// too.
Answer ScreenFront::AskSecurityOption(bool eeprom, bool encrypting) {
  Console& con = ui_.Con;
  WriteAtColour(con, 1, kUpperBarRow,
                " AUTO PROGRAMMING SEQUENCE                            Yes/No/Quit",
                Colour::Yellow);
  WriteAtColour(con, 30, kUpperBarRow, eeprom ? "Program security key ?" : "Program security bit ?",
                Colour::LightCyan);
  con.GotoXY(52, kUpperBarRow);
  return ReadAnswer(encrypting ? HelpTopic::EncryptedAutoSecurity : HelpTopic::AutoSecurity, true);
}

// Writes only the question, 22 characters like the two of AskSecurityOption, and so covers either
// of them exactly. The heading and the choices must already be on the row.
Answer ScreenFront::AskSecureEncryption(bool encrypting) {
  WriteAtColour(ui_.Con, 30, kUpperBarRow, "  Secure Encryption  ?", Colour::LightCyan);
  ui_.Con.GotoXY(52, kUpperBarRow);
  return ReadAnswer(encrypting ? HelpTopic::EncryptedAutoSecurity : HelpTopic::AutoSecurity, true);
}

// Stores the line without printing it. Printed from column 1, 13 blanks put "Blank" at column 14,
// and PlaceOf paints " Blank " from 13; a change of spacing here needs the same change there. With
// or without the security step the line is 65 characters long, so one form covers the other.
void ScreenFront::StepLineIs(bool eeprom, bool securityStep) {
  stepLine_ = eeprom ? "             Erase     Program      Verify"
                     : "             Blank     Program      Verify";
  stepLine_ += securityStep ? "      Security         " : std::string(23, ' ');
  ui_.Con.TextColor(Colour::LightGrey);
}

void ScreenFront::Step(AutoStep step, bool eeprom, StepMark mark) {
  const StepPlace at = PlaceOf(step, eeprom);
  switch (mark) {
    case StepMark::Running:
      WriteInColours(ui_.Con, at.Column, kMessageRow, at.Label, Colour::Black, Colour::LightGrey);
      break;
    case StepMark::Passed:
      // The plain colours of the step line, so a passed step loses its highlight.
      WriteInColours(ui_.Con, at.Column, kMessageRow, at.Label, Colour::LightGrey, Colour::Black);
      break;
    case StepMark::Failed:
      WriteInColours(ui_.Con, at.Column, kMessageRow, at.Label, Colour::White, Colour::Red);
      break;
  }
}

void ScreenFront::PassEnded() {
  // Hides the hint by writing it black on black; column and text must match those in AbortHint, or
  // part of it stays visible.
  WriteInColours(ui_.Con, 22, kLowerBarRow, "Press ESCape to Abort", Colour::Black, Colour::Black);
}

void ScreenFront::PassCompleted() {
  Console& con = ui_.Con;
  // Printing the whole line again removes the marks Step left on it.
  WriteAtColour(con, 1, kMessageRow, stepLine_, Colour::LightGrey);
  // Three rising tones of 50 ms each, 150 ms in all. Each Sound replaces the one before, and
  // NoSound after the loop ends the last.
  for (const int hz : {500, 900, 1300}) {
    con.Sound(hz);
    con.DelayMs(50);
  }
  con.NoSound();
}

void ScreenFront::PassOver(const Outcome* pass) {
  ui_.Con.GotoXY(1, kParkRow);
  // A null `pass` is the one that only ends the sequence. PassDone is tested too, because calling
  // an empty std::function throws.
  if (pass != nullptr && PassDone) PassDone(*pass);
}

// Clears the panel, then shows the link state as a lamp or a banner. Working draws nothing here
// although it has a lamp; outside a lamp test that one is lit through Lamp.
void ScreenFront::Result(const ResultView& view) {
  Console& con = ui_.Con;
  ResetPanel();
  if (view.LampTest) {
    // The test leaves its own lamps behind, so the panel is reset again before the lamp of the
    // current state is lit, with its tone even if `quiet` was asked for.
    LampTest(con);
    ResetPanel();
    LightLamp(false);
    return;
  }
  switch (link_.LinkState) {
    case Link::NoResponse:
      // The step line of an automatic sequence that ended makes way for the notice.
      if (view.StepsEnded) ClearMessageLines(con);
      NoResponseBanner(con, view.Quiet);
      break;
    case Link::CommsError:
    case Link::Complete:
    case Link::Fail:
      LightLamp(view.Quiet);
      break;
    case Link::PcCommsError:
      PcCommsErrorBanner(con);
      break;
    default:
      break;
  }
}

void ScreenFront::FailedAt(uint16_t address) {
  WriteAtColour(ui_.Con, kNoteColumn, kNoteRow, "$" + HexText(address, 4), Colour::Yellow);
  ParkCursor();
}

void ScreenFront::Failed(FailNote note) {
  switch (note) {
    case FailNote::Encryption:
      WriteAtColour(ui_.Con, kNoteColumn, kNoteAboveRow, "ENCRYPTION", Colour::Yellow);
      // This note goes on the row above kNoteRow and returns without parking the cursor; it leaves
      // kNoteRow free for the address FailedAt writes, and FailedAt does the parking.
      return;
    case FailNote::Secured:
      WriteAtColour(ui_.Con, kNoteColumn, kNoteRow, "SECURED", Colour::Yellow);
      break;
    case FailNote::ChipFault:
      WriteAtColour(ui_.Con, kNoteColumn, kNoteRow, "CHIP FAULT", Colour::Yellow);
      break;
  }
  ParkCursor();
}

void ScreenFront::UserTerminated() {
  WriteAtColour(ui_.Con, kNoteColumn, kNoteAboveRow, "   USER", Colour::Yellow);
  ui_.Con.WriteAt(kNoteColumn, kNoteRow, "TERMINATED");
  ui_.Con.TextColor(Colour::LightGrey);
}

// The empty-socket and faulty-chip notices: the note beside the result panel, then a pop-up
// with its tone and error pause; "?" during the pause opens the notice's help topic.
void ScreenFront::ChipNotice(std::string_view note, std::string_view first, std::string_view second,
                             HelpTopic helpTopic) {
  Console& con = ui_.Con;
  // A key typed ahead must not end the error pause before the notice has been seen.
  con.DiscardKeys();
  WriteAtColour(con, kNoteColumn, kNoteRow, note, Colour::Yellow);
  con.TextColor(Colour::LightGrey);
  con.GotoXY(1, kParkRow);
  bool failed = false;
  OpenWindow(ui_, 17, 9, 52, 14, Colour::Black, Colour::LightGrey, Colour::Black, Colour::Black,
             failed);
  // Stays 0 when the window cannot be opened: the note beside the panel is then all that is shown,
  // with no tone, pause or help.
  uint8_t key = 0;
  if (!failed) {
    con.ClrScr();
    con.WriteLn();
    con.WriteLn(first);
    if (!second.empty()) con.WriteLn(second);
    // This is the tone LightLamp counts on when it keeps the Fail lamp silent for an empty socket
    // or a faulty chip.
    con.Tone(1000, 200);
    key = ErrorPause(ui_);
    // The pop-up is closed before the help opens, so the two are not stacked.
    CloseWindow(ui_);
  }
  if (key == '?') ShowHelp(ui_, helpTopic);
  // Keys left over from the pause or the help must not reach the next reader as commands.
  con.DiscardKeys();
}

void ScreenFront::EmptySocket(bool eeprom) {
  // For an EEPROM part the second line is empty, and ChipNotice then leaves it out.
  ChipNotice("EMPTY SOCKET", "    No device detected in Socket",
             eeprom ? "" : "     NB. Device may be Secured", HelpTopic::EmptySocket);
}

void ScreenFront::FaultyChip() {
  ChipNotice("FAULTY CHIP", "   Device in socket may be faulty", "      or inserted incorrectly.",
             HelpTopic::FaultyChip);
}

// Called directly rather than through Tell. It waits for ESC, but returns at once, with nothing
// explained, if the window cannot be opened.
void ScreenFront::FirmwareTooOld(const DeviceEntry& device) {
  Console& con = ui_.Con;
  con.TextBackground(Colour::Black);
  WriteAtColour(con, 19, 3, std::string(28, ' '), Colour::White);
  bool failed = false;
  // Rows 5 to 20 are sixteen; less the frame they hold exactly the fourteen lines below, so a
  // further line needs a taller window.
  OpenWindow(ui_, 9, 5, 71, 20, Colour::Black, Colour::LightGrey, Colour::Black, Colour::Black,
             failed);
  if (failed) return;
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
  // Any key but ESC is passed over, and the second code of an extended key goes with it so that it
  // is never compared with ESC.
  for (uint8_t key = con.ReadKey(); key != key::kEsc; key = con.ReadKey())
    if (key == key::kExtended) con.ReadKey();
  CloseWindow(ui_);
}

}  // namespace trimlex
