#pragma once
// The front end of a batch chip command: it answers the operation's questions as the command
// line says (no person is asked), counts the records for the progress line on standard error,
// and hands each pass of the automatic sequence on when it is over.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ops/op_context.h"
#include "ops/op_observer.h"

namespace trimlex {
struct BufferState;
struct DeviceEntry;
}  // namespace trimlex

namespace trimlex::batch {

struct Progress;

// The bytes a step sends or receives, as the progress line counts them: the records a program
// or verify stream builds from the buffer (only the defined runs where those are sent, so a
// sparse image counts what goes out, not its address range), the whole ROM for a read; 0 for a
// step with nothing to count.
long BytesToSend(const BufferState& buf, const DeviceEntry& device, const OpSettings& settings,
                 OpStage stage);
// The data bytes of a record line (its length field); 0 for a line that is no record.
long RecordLength(std::string_view record);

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

  // Called with the outcome of a pass of the automatic sequence that is over (not for the pass
  // that quits).
  std::function<void(const Outcome&)> passOver;
  // Called before the next pass: true when it is to run (the operator has put in a chip).
  std::function<bool()> NextChip;
  // Called when a chip is in for a pass, before its first step: true when the pass may run.
  std::function<bool()> ChipIn;
  // Called as each step begins, with its name (program, verify...).
  std::function<void(std::string_view step)> StepBegun;
  // The bytes a step is to send or receive (BytesToSend); none: every step shows its time.
  std::function<long(OpStage)> Planned;
  // A record of the image went to the programmer to be burnt since the last pass: the chip in
  // the socket may hold (part of) it, its serial number too.
  bool ImageSent = false;

  // The next pass of the automatic sequence has sent nothing yet.
  void NewPass() { ImageSent = false; }

  void Begin(OpStage stage, bool autoSequence) override;
  void End(OpStage stage, bool autoSequence) override;
  void Record(std::string_view record) override;
  // Yes to every "sure?"; a key waits, ESC and abort when a termination signal arrived; the
  // foreign part, the security step and the lock as the command line says; no flush of a
  // partial read.
  Answer Ask(const Query& question) override;
  void PassOver(const Outcome* pass) override;

 private:
  bool Interrupted() const;
  Answer AutoStart();

  const BatchAnswers& answers_;
  Progress& progress_;
  std::optional<OpStage> stage_;  // the stage begun last
  int passes_ = 0;
};

}  // namespace trimlex::batch
