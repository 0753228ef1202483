/*
 * Answers a chip operation's questions from the command line's switches and the signal flag, and
 * hands its stages and percentages to the progress line. In the automatic sequence AskAutoStart
 * and PassOver share the quitting flag and the pass count. What the operation tells gathers in
 * Notes, to be read before NewPass clears it.
 */
#include "batch/batch_front.h"

#include "batch/progress.h"

namespace trimlex::batch {

namespace {

const char* StageName(OpStage stage) {
  switch (stage) {
    case OpStage::Programming:
      return "program";
    case OpStage::Verifying:
      return "verify";
    case OpStage::Reading:
      return "read";
    case OpStage::Erasing:
      return "erase";
    case OpStage::BlankCheck:
      return "blank check";
    case OpStage::SecurityBit:
      return "security";
    case OpStage::SecureEncryption:
      return "lock array";
    case OpStage::EncryptionArray:
      return "array";
  }
  return "";
}

}  // namespace

bool BatchFront::Interrupted() const {
  return answers_.Interrupted != nullptr && answers_.Interrupted->load() != 0;
}

void BatchFront::Begin(OpStage stage, bool) {
  progress_.Begin(StageName(stage), 0);
}

void BatchFront::End(OpStage, bool) {
  progress_.End();
}

void BatchFront::Percent(double percent) {
  progress_.At(percent);
}

ForeignAnswer BatchFront::ContinueWithForeignPart() {
  if (answers_.IdentifyOff) return ForeignAnswer::Continue;
  Notes.ForeignDeclined = true;
  return ForeignAnswer::Decline;
}

// The first pass starts without NextChip; later ones need Repeat and a true NextChip. The signal
// is checked after that call, which may wait, so one arriving meanwhile still quits.
AutoAnswer BatchFront::AskAutoStart(bool) {
  const bool next = passes_ == 0 || (answers_.Repeat && NextChip && NextChip());
  quitting_ = !next || Interrupted();
  return quitting_ ? AutoAnswer::Quit : AutoAnswer::Yes;
}

AutoAnswer BatchFront::AskSecurityOption(bool, bool) {
  return answers_.Security ? AutoAnswer::Yes : AutoAnswer::No;
}

AutoAnswer BatchFront::AskSecureEncryption(bool) {
  return answers_.SecureArray ? AutoAnswer::Yes : AutoAnswer::No;
}

void BatchFront::Step(AutoStep step, bool eeprom, StepMark mark) {
  Notes.Step(step, eeprom, mark);
}

void BatchFront::NewPass() {
  Notes = {};
}

// After the first pass passes_ is 1, which sends the next AskAutoStart to NextChip.
void BatchFront::PassOver() {
  ++passes_;
  if (!quitting_ && passOver) passOver();
}

}  // namespace trimlex::batch
