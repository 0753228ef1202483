#pragma once
// What a front end is told while a chip operation runs, and the questions it answers. The
// operation keeps every command, wait, reply rule and state change; the front end shows what it
// is told and asks what it is asked, and nothing it does reaches the programmer.

#include <cstdint>
#include <string_view>

namespace trimlex {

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

// The note beside the result panel that says why an operation failed.
enum class FailNote { Secured, ChipFault, Encryption };

// What a status reply said of the chip in the socket (noted for the outcome).
enum class SocketWord { Empty, Faulty };

// The questions an operation asks its front end, and what each is given (the rest is left).
enum class Question {
  SureToProgram,     // "Are you sure ?" before programming; asked when `Asked`
  SureOfSecurity,    // the same before a security step; `AutoSequence`: without the question
  StreamAbort,       // a key waits between records of `Stage`: yes when the user ends the stream
                     // (ESC, and while programming a yes to the abort question)
  KeyWaiting,        // yes when a key of the user waits
  ReadKey,           // the key waiting during a read: Help, Abort or None
  HelpThenReadKey,   // after the help it asked for, the key that closed it: the same
  EscapeWaiting,     // yes when the key waiting before programming is ESC (it is taken anyway)
  ForeignPart,       // go on with a foreign part? NotAsked when the question could not be shown
  FlushPartialRead,  // a partial read up to `Address` is in the buffer: yes to flush it
  AutoStart,         // the start question of a pass: yes or quit; `ClearRows` after a pass
                     // that failed nothing
  SecurityOption,    // the automatic sequence's security step: yes, no or quit
  SecureEncryption,  // the automatic sequence's lock of the encryption array: yes, no or quit
};

struct Query {
  Question Is;
  bool Asked = true;
  bool AutoSequence = false;
  bool Encrypting = false;  // the encryption array is in use (the help topics say so)
  bool Eeprom = false;
  bool ClearRows = false;
  bool UserTerminated = false;
  OpStage Stage = OpStage::Programming;
  int32_t Address = 0;
};

// The answer to a question; Help and Abort are what the user wants of a key during a read, None
// that no key asks anything.
enum class Answer { Yes, No, Quit, Help, Abort, None, NotAsked };

// The notices an operation has shown at the moment it tells them, and what each is given.
enum class NoticeOf {
  NoFile,          // no file in the buffer, shown for a moment
  NoFileError,     // the same with the error pause of `PauseStepMs` steps
  ArrayToProgram,  // the encryption array will be programmed after the ROM
  FailedAt,        // the failing `Address` beside the result panel
  FailNote,        // the `Note` beside the result panel
  UserTerminated,  // the user (or a signal) ended the operation
  EmptySocket,     // no chip in the socket (`Eeprom`: a secured chip is no cause)
  FaultyChip,      // the chip in the socket may be faulty or put in wrongly
};

struct Notice {
  NoticeOf Is;
  uint16_t Address = 0;
  FailNote Note = FailNote::Secured;
  bool Eeprom = false;
  int PauseStepMs = 0;
};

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
  virtual void Tell(const Notice& notice) = 0;

  // Questions. Keys typed before a question are dropped first where the front end drops them.
  virtual void DropTypedKeys() = 0;
  virtual Answer Ask(const Query& question) = 0;

  // The automatic sequence's step line, as its options make it.
  virtual void StepLineIs(bool eeprom, bool securityStep) = 0;
  virtual void Step(AutoStep step, bool eeprom, StepMark mark) = 0;
  virtual void PassEnded() = 0;
  virtual void PassCompleted() = 0;
  // A pass is over: its outcome, none for the pass that only ended the sequence.
  virtual void PassOver(const Outcome* pass) = 0;

  // The result panel.
  virtual void Result(const ResultView& view) = 0;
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
  void Tell(const Notice&) override {}
  void DropTypedKeys() override {}
  void StepLineIs(bool, bool) override {}
  void Step(AutoStep, bool, StepMark) override {}
  void PassEnded() override {}
  void PassCompleted() override {}
  void PassOver(const Outcome*) override {}
  void Result(const ResultView&) override {}
};

}  // namespace trimlex
