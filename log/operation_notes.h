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
  bool EmptySocket = false;
  bool FaultyChip = false;
  bool ForeignDeclined = false;
  // The status reply after the chip work named the programmer and no result, as it does when
  // the programmer never heard the command.
  bool NoResultWord = false;
  std::vector<StepNote> Steps;  // the steps of the pass in hand

  // Notes a step: a running one begins, a mark ends the latest.
  void Step(AutoStep step, bool eeprom, StepMark mark);
};

// An operation's result, one of kResults, and its reason in the programmer's and the screens'
// own words (empty for a pass).
struct Outcome {
  std::string_view Result = "pass";
  std::string Reason;
};

// What the link status after the operation and the notes say.
Outcome OutcomeOf(const LinkStatus& link, const OperationNotes& notes);

// The steps as the log names them: blank or erase, program, verify, security; pass, fail or
// running (a step that a signal cut off).
std::string_view StepName(const StepNote& s);
std::string_view StepResult(const StepNote& s);
std::vector<LogStep> LogSteps(const std::vector<StepNote>& steps);

}  // namespace trimlex::prodlog
