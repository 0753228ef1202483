#pragma once
// What a front end is told of an operation's outcome beside the link status (the failing
// address, the note beside the result panel, a refused foreign part, the steps of a pass), and
// the result and reason the log and the batch exit status take from both.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_record.h"
#include "ops/op_observer.h"

namespace trimlex {
struct LinkStatus;
}

namespace trimlex::prodlog {

// A step of the automatic sequence as the step line marks it.
struct StepNote {
  AutoStep Step;
  bool Eeprom = false;  // the first step is an erase, not a blank check
  StepMark Mark = StepMark::Running;
};

struct OperationNotes {
  std::optional<uint16_t> FailAddress;
  std::optional<FailNote> Note;
  bool UserTerminated = false;
  bool EmptySocket = false;  // the programmer said so, with a notice or without
  bool FaultyChip = false;
  bool ForeignDeclined = false;
  // The status reply after the chip work named the programmer and no result, as it does when
  // the programmer never heard the command.
  bool NoResultWord = false;
  std::optional<OpStage> Stage;  // the stage begun last: where a chip failure happened
  std::vector<StepNote> Steps;   // the steps of the pass in hand

  // Notes a step: a running one begins, a mark ends the latest. A step the user (or a signal)
  // cut off stays running: it was interrupted, not failed.
  void Step(AutoStep step, bool eeprom, StepMark mark);
  void Said(SocketWord word);
};

// An operation's result, one of kResults, its reason in the programmer's and the screens' own
// words, and its cause, one of log/causes.h (both empty for a pass).
struct Outcome {
  std::string_view Result = "pass";
  std::string Reason;
  std::string_view Cause;
};

// What the link status after the operation and the notes say; `operation` is the log's name of
// it (blank, erase, program, ..., auto), which names a chip failure no stage or step placed.
Outcome OutcomeOf(const LinkStatus& link, const OperationNotes& notes, std::string_view operation);

// The steps as the log names them: blank or erase, program, verify, security; pass, fail or
// running (a step that a signal cut off).
std::string_view StepName(const StepNote& s);
std::string_view StepResult(const StepNote& s);
std::vector<LogStep> LogSteps(const std::vector<StepNote>& steps);

}  // namespace trimlex::prodlog
