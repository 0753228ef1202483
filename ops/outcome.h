#pragma once
// The outcome of a chip operation: its result, one of the log's results (pass, chip failed, link,
// socket, interrupted), the reason in the programmer's and the screens' own words, the cause
// (ops/causes.h), the failing address, the steps of a pass and whether chip work was done. The
// operations note what happens beside the link status as they go (OperationNotes, in their
// context), and each one that a front end runs returns what the link status and the notes say.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ops/op_observer.h"

namespace trimlex {

struct LinkStatus;

// A step of the automatic sequence as the step line marks it.
struct StepNote {
  AutoStep Step;
  bool Eeprom = false;  // the first step is an erase, not a blank check
  StepMark Mark = StepMark::Running;
};

// What an operation notes of its outcome beside the link status. The owner of the operations
// clears it before an operation; the automatic sequence clears it after each pass it hands over.
struct OperationNotes {
  std::optional<uint16_t> FailAddress;
  std::optional<uint8_t> ChipByte;  // the byte read back at the fail address
  std::optional<FailNote> Note;
  bool UserTerminated = false;
  bool EmptySocket = false;  // the programmer said so, with a notice or without
  bool FaultyChip = false;
  bool ForeignDeclined = false;
  // The status reply after the chip work named the programmer and no result, as it does when
  // the programmer never heard the command.
  bool NoResultWord = false;
  // The operation did no chip work: there was no file in the buffer, or the user said no.
  bool NoChipWork = false;
  std::optional<OpStage> Stage;  // the stage begun last: where a chip failure happened
  std::vector<StepNote> Steps;   // the steps of the pass in hand
  std::chrono::system_clock::time_point PassStarted;  // when the pass in hand was begun

  // Notes a step: a running one begins, a mark ends the latest. A step the user (or a signal)
  // cut off stays running: it was interrupted, not failed.
  void Step(AutoStep step, bool eeprom, StepMark mark);
  void Said(SocketWord word);
};

struct Outcome {
  std::string_view Result = "pass";
  std::string Reason;      // empty for a pass
  std::string_view Cause;  // empty for a pass
  std::optional<uint16_t> FailAddress;
  std::vector<StepNote> Steps;  // of a pass of the automatic sequence
  bool ChipWork = true;
  std::chrono::system_clock::time_point Started;  // of a pass of the automatic sequence
  std::optional<uint8_t> ChipByte;                // the byte read back at the fail address
};

// What the link status after the operation and the notes say; `operation` is the log's name of
// it (blank, erase, program, ..., auto), which names a chip failure no stage or step placed.
Outcome OutcomeOf(const LinkStatus& link, const OperationNotes& notes, std::string_view operation);

// The steps as the log names them: blank or erase, program, verify, security; pass, fail or
// interrupted (a step that a signal cut off).
std::string_view StepName(const StepNote& s);
std::string_view StepResult(const StepNote& s);

}  // namespace trimlex
