#pragma once
// The front end of a batch chip command: it answers the operation's questions as the command
// line says (no person is asked), counts the records for the progress line on standard error,
// and keeps what the operation told of its outcome (the failing address, the notes) for the
// exit status and the JSON record.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "log/operation_notes.h"
#include "ops/op_observer.h"

namespace trimlex::batch {

struct Progress;

struct BatchAnswers {
  bool IdentifyOff = false;  // a foreign part is programmed anyway (IDENTIFY OFF)
  bool Security = false;     // the automatic sequence sets the security bit or key
  bool SecureArray = false;  // the automatic sequence locks the encryption array
  bool Repeat = false;       // the automatic sequence goes on chip after chip
  const std::atomic<int>* Interrupted = nullptr;  // a termination signal that arrived
};

class BatchFront : public SilentFront {
 public:
  BatchFront(const BatchAnswers& answers, Progress& progress)
      : answers_(answers), progress_(progress) {}

  // What the operation told of its outcome; the steps of the pass in hand.
  prodlog::OperationNotes Notes;
  // Called when a pass of the automatic sequence is over (not for the pass that quits).
  std::function<void()> passOver;
  // Called before the next pass: true when it is to run (the operator has put in a chip).
  std::function<bool()> NextChip;

  // Forgets what the operation told, for the next pass of the automatic sequence.
  void NewPass();

  void Begin(OpStage stage, bool autoSequence) override;
  void End(OpStage stage, bool autoSequence) override;
  void Percent(double percent) override;
  bool SureToProgram(bool) override { return true; }
  bool SureOfSecurity(bool, bool) override { return true; }
  bool StreamAbortWanted(OpStage, bool) override { return Interrupted(); }
  bool KeyWaiting() override { return Interrupted(); }
  KeyWish TakeReadKey() override { return Interrupted() ? KeyWish::Abort : KeyWish::None; }
  KeyWish HelpThenReadKey(bool) override { return TakeReadKey(); }
  bool EscapeWaiting() override { return Interrupted(); }
  ForeignAnswer ContinueWithForeignPart() override;
  bool FlushPartialRead(int32_t, bool, bool) override { return false; }
  AutoAnswer AskAutoStart(bool) override;
  AutoAnswer AskSecurityOption(bool, bool) override;
  AutoAnswer AskSecureEncryption(bool) override;
  void Step(AutoStep step, bool eeprom, StepMark mark) override;
  void PassOver() override;
  void Result(const ResultView& view) override { Notes.NoResultWord |= view.NoResult; }
  void FailedAt(uint16_t address) override { Notes.FailAddress = address; }
  void Failed(FailNote n) override { Notes.Note = n; }
  void UserTerminated() override { Notes.UserTerminated = true; }
  void EmptySocket(bool) override { Notes.EmptySocket = true; }
  void FaultyChip() override { Notes.FaultyChip = true; }

 private:
  bool Interrupted() const;

  const BatchAnswers& answers_;
  Progress& progress_;
  bool quitting_ = false;
  int passes_ = 0;
};

}  // namespace trimlex::batch
