#pragma once
// What a front end is told while a chip operation runs, and the questions it answers. The
// operation keeps every command, wait, reply rule and state change; the front end shows what it
// is told and asks what it is asked, and nothing it does reaches the programmer.

#include <cstdint>
#include <string_view>

namespace trimlex {

struct DeviceEntry;
struct Outcome;

// The steps whose progress has a label (and, for the record streams, a percentage).
enum class OpStage {
  Programming,
  Verifying,
  Reading,
  Erasing,
  BlankCheck,
  SecurityBit,
  SecureEncryption,
  EncryptionArray,
};

// The steps of the automatic sequence, each marked on its step line.
enum class AutoStep { Blank, Program, Verify, Security };
enum class StepMark { Running, Passed, Failed };

// An answer of the automatic sequence's questions.
enum class AutoAnswer { Yes, No, Quit };

// The note beside the result panel that says why an operation failed.
enum class FailNote { Secured, ChipFault, Encryption };

// What a status reply said of the chip in the socket (noted for the outcome).
enum class SocketWord { Empty, Faulty };

// What the user wants of a key pressed during a read.
enum class KeyWish { None, Help, Abort };

// The answer to the foreign-part question; NotAsked when the question could not be shown.
enum class ForeignAnswer { Continue, Decline, NotAsked };

// How the result panel is to be shown for the link status.
struct ResultView {
  bool Quiet = false;       // without the alert of a failure or of no response
  bool LampTest = false;    // a programmer that has just announced itself: the lamp test first
  bool StepsEnded = false;  // the automatic sequence ended for want of a programmer
  bool NoResult = false;    // the status after chip work named the programmer and no result
};

class OpObserver {
 public:
  virtual ~OpObserver() = default;

  // Progress.
  virtual void ClearMessages() = 0;
  virtual void ClearProgress() = 0;
  virtual void Begin(OpStage stage, bool autoSequence) = 0;
  virtual void End(OpStage stage, bool autoSequence) = 0;
  virtual void AbortHint(bool shown) = 0;
  virtual void Record(std::string_view record) = 0;
  virtual void Percent(double percent) = 0;
  virtual void Lamp(bool lit) = 0;
  virtual void ResetPanel() = 0;
  virtual void BufferStatus() = 0;
  virtual void ParkCursor() = 0;  // light grey, column 1 of the park row
  virtual void GangBanner(bool gang) = 0;
  virtual void NoFileNotice() = 0;
  virtual void NoFileError(int pauseStepMs) = 0;
  virtual void ArrayWillBeProgrammed() = 0;

  // Questions. Keys typed before a question are dropped first where the front end drops them.
  virtual void DropTypedKeys() = 0;
  virtual bool SureToProgram(bool ask) = 0;
  virtual bool SureOfSecurity(bool ask, bool autoSequence) = 0;
  // A key waiting between records: true when the user ends the stream (ESC, and while
  // programming a yes to the abort question).
  virtual bool StreamAbortWanted(OpStage stage, bool encrypting) = 0;
  // A key of the user waits.
  virtual bool KeyWaiting() = 0;
  // The key waiting during a read, and after the help it asked for the key that closed it.
  virtual KeyWish TakeReadKey() = 0;
  virtual KeyWish HelpThenReadKey(bool encrypting) = 0;
  // True when the key waiting before programming starts is ESC (the key is taken in any case).
  virtual bool EscapeWaiting() = 0;
  virtual ForeignAnswer ContinueWithForeignPart() = 0;
  // A partial read is in the buffer: true when it is to be flushed.
  virtual bool FlushPartialRead(int32_t address, bool userTerminated, bool encrypting) = 0;
  // The start question of a pass; `clearRows` after a pass that failed nothing.
  virtual AutoAnswer AskAutoStart(bool clearRows) = 0;
  virtual AutoAnswer AskSecurityOption(bool eeprom, bool encrypting) = 0;
  virtual AutoAnswer AskSecureEncryption(bool encrypting) = 0;

  // The automatic sequence's step line, as its options make it.
  virtual void StepLineIs(bool eeprom, bool securityStep) = 0;
  virtual void Step(AutoStep step, bool eeprom, StepMark mark) = 0;
  virtual void PassEnded() = 0;
  virtual void PassCompleted() = 0;
  // A pass is over: its outcome, none for the pass that only ended the sequence.
  virtual void PassOver(const Outcome* pass) = 0;

  // Outcome.
  virtual void Result(const ResultView& view) = 0;
  virtual void FailedAt(uint16_t address) = 0;
  virtual void Failed(FailNote note) = 0;
  virtual void UserTerminated() = 0;
  virtual void EmptySocket(bool eeprom) = 0;
  virtual void FaultyChip() = 0;
  virtual void FirmwareTooOld(const DeviceEntry& device) = 0;
};

// A front end that shows nothing: every report is dropped; only the questions are left to it.
// A front end without a screen (a script's, a test's) answers them and keeps what it needs.
class SilentFront : public OpObserver {
 public:
  void ClearMessages() override {}
  void ClearProgress() override {}
  void Begin(OpStage, bool) override {}
  void End(OpStage, bool) override {}
  void AbortHint(bool) override {}
  void Record(std::string_view) override {}
  void Percent(double) override {}
  void Lamp(bool) override {}
  void ResetPanel() override {}
  void BufferStatus() override {}
  void ParkCursor() override {}
  void GangBanner(bool) override {}
  void NoFileNotice() override {}
  void NoFileError(int) override {}
  void ArrayWillBeProgrammed() override {}
  void DropTypedKeys() override {}
  void StepLineIs(bool, bool) override {}
  void Step(AutoStep, bool, StepMark) override {}
  void PassEnded() override {}
  void PassCompleted() override {}
  void PassOver(const Outcome*) override {}
  void Result(const ResultView&) override {}
  void FailedAt(uint16_t) override {}
  void Failed(FailNote) override {}
  void UserTerminated() override {}
  void EmptySocket(bool) override {}
  void FaultyChip() override {}
  void FirmwareTooOld(const DeviceEntry&) override {}
};

}  // namespace trimlex
