/*
 * Notes a report before handing it on, but asks a question first, since the note hangs on the
 * answer. In the automatic sequence the notes cover one pass: the start question's answer clears
 * them, the calls that follow fill them, and `PassOver` gives `PassDone` its moment to read them
 * before the next question clears them again.
 */
#include "log/noting_front.h"

namespace trimlex::prodlog {

void NotingFront::NewOperation() {
  Notes = {};
  NoChipWork = false;
  quitting_ = false;
}

void NotingFront::NoFileNotice() {
  NoChipWork = true;
  shown_.NoFileNotice();
}

void NotingFront::NoFileError(int pauseStepMs) {
  NoChipWork = true;
  shown_.NoFileError(pauseStepMs);
}

bool NotingFront::SureToProgram(bool ask) {
  const bool sure = shown_.SureToProgram(ask);
  // A yes leaves the flag as it was, so an earlier no in the same operation stands.
  if (!sure) NoChipWork = true;
  return sure;
}

bool NotingFront::SureOfSecurity(bool ask, bool autoSequence) {
  const bool sure = shown_.SureOfSecurity(ask, autoSequence);
  if (!sure) NoChipWork = true;
  return sure;
}

ForeignAnswer NotingFront::ContinueWithForeignPart() {
  const ForeignAnswer answer = shown_.ContinueWithForeignPart();
  if (answer == ForeignAnswer::Decline) Notes.ForeignDeclined = true;
  return answer;
}

AutoAnswer NotingFront::AskAutoStart(bool clearRows) {
  const AutoAnswer answer = shown_.AskAutoStart(clearRows);
  // Must come before `quitting_` is set, since it resets that flag; the other way round,
  // `PassOver` would report the pass that quit.
  NewOperation();
  quitting_ = answer == AutoAnswer::Quit;
  // Taken after the answer, so the wait at the question is not counted.
  PassStarted = std::chrono::system_clock::now();
  return answer;
}

void NotingFront::Step(AutoStep step, bool eeprom, StepMark mark) {
  Notes.Step(step, eeprom, mark);
  shown_.Step(step, eeprom, mark);
}

void NotingFront::PassOver() {
  shown_.PassOver();
  if (!quitting_ && PassDone) PassDone();
}

void NotingFront::FailedAt(uint16_t address) {
  Notes.FailAddress = address;
  shown_.FailedAt(address);
}

void NotingFront::Failed(FailNote note) {
  Notes.Note = note;
  shown_.Failed(note);
}

void NotingFront::UserTerminated() {
  Notes.UserTerminated = true;
  shown_.UserTerminated();
}

void NotingFront::EmptySocket(bool eeprom) {
  Notes.EmptySocket = true;
  shown_.EmptySocket(eeprom);
}

void NotingFront::FaultyChip() {
  Notes.FaultyChip = true;
  shown_.FaultyChip();
}

}  // namespace trimlex::prodlog
