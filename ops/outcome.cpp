/*
 * Collects what happens during an operation and reduces it, together with the link status, to one
 * outcome with a result, a reason and a cause. Steps and socket words are noted as they occur;
 * OutcomeOf then judges them once, at the end. The judgement is a chain of tests in order of
 * precedence, so moving one changes which cause is reported when several apply.
 */
#include "ops/outcome.h"

#include <utility>

#include "link/link_status.h"
#include "ops/causes.h"

namespace trimlex {

// Running opens a new entry; any other mark closes the latest one, whose step and eeprom values
// stand whatever this call passes. A closing mark with no entry is dropped.
void OperationNotes::Step(AutoStep step, bool eeprom, StepMark mark) {
  if (mark == StepMark::Running) {
    Steps.push_back({step, eeprom, mark});
  } else if (!Steps.empty() && !(mark == StepMark::Failed && UserTerminated)) {
    // A failure after the user ended the operation is not written, so the entry stays Running and
    // StepResult later calls it "interrupted" instead of "fail".
    Steps.back().Mark = mark;
  }
}

// The flags are only ever raised here, so a later word does not take back an earlier one.
void OperationNotes::Said(SocketWord word) {
  if (word == SocketWord::Empty) EmptySocket = true;
  if (word == SocketWord::Faulty) FaultyChip = true;
}

namespace {

namespace cause = prodlog::cause;

std::string_view CauseOfStep(const StepNote& s) {
  switch (s.Step) {
    case AutoStep::Blank:
      return s.Eeprom ? cause::kErase : cause::kBlankCheck;
    case AutoStep::Program:
      return cause::kProgram;
    case AutoStep::Verify:
      return cause::kVerifyMismatch;
    case AutoStep::Security:
      return cause::kSecurity;
  }
  return cause::kProgram;
}

std::string_view CauseOfStage(OpStage stage, std::string_view operation) {
  switch (stage) {
    case OpStage::Programming:
      return cause::kProgram;
    case OpStage::Verifying:
      return cause::kVerifyMismatch;
    case OpStage::Reading:
      return cause::kRead;
    case OpStage::Erasing:
    case OpStage::BlankCheck:
      return operation == "erase" ? cause::kErase : cause::kBlankCheck;
    case OpStage::SecurityBit:
    case OpStage::SecureEncryption:
      return cause::kSecurity;
    case OpStage::EncryptionArray:
      return cause::kEncryption;
  }
  return cause::kProgram;
}

// Where a chip failed: the failed step of a pass, else the stage begun last, else the operation.
std::string_view ChipFailure(const OperationNotes& n, std::string_view operation) {
  // The first failed step decides, ahead of the stage: with Blank passed and Verify failed, the
  // cause is kVerifyMismatch even if another stage was begun afterwards.
  for (const StepNote& s : n.Steps)
    if (s.Mark == StepMark::Failed) return CauseOfStep(s);
  if (n.Stage) return CauseOfStage(*n.Stage, operation);
  if (operation == "verify") return cause::kVerifyMismatch;
  if (operation == "read") return cause::kRead;
  if (operation == "security") return cause::kSecurity;
  if (operation == "encryption") return cause::kEncryption;
  // Here "erase" gives kErase, and every name not tested above gives kBlankCheck.
  return CauseOfStage(OpStage::BlankCheck, operation);
}

// The result, the reason and the cause of an outcome.
struct Judgement {
  std::string_view Result = "pass";
  std::string Reason;
  std::string_view Cause;
};

// What the link status and the notes say.
Judgement Judged(const LinkStatus& l, const OperationNotes& n, std::string_view operation) {
  // Tested before the link state, so a reset turns even a Complete operation into a link failure.
  if (l.ResetSeen) return {"link", "programmer reset during the operation", cause::kLinkFault};
  switch (l.LinkState) {
    case Link::Complete:
    case Link::Ready:
      return {};
    case Link::Fail:
      // Notes and link flags are both consulted because ProgramEncryptionArray clears the link's
      // two flags before it asks for the outcome; a word kept in the notes still counts then.
      if (n.EmptySocket || l.SocketEmpty) return {"socket", "EMPTY SOCKET", cause::kEmptySocket};
      if (n.FaultyChip || l.ChipFaulty) return {"socket", "FAULTY DEVICE", cause::kFaulty};
      if (n.ForeignDeclined) return {"socket", "foreign part refused", cause::kForeignPart};
      // The programmer's note beside the panel: a secured chip or a chip fault is the socket's.
      if (n.Note == FailNote::ChipFault) return {"socket", "FAULTY DEVICE", cause::kFaulty};
      if (l.DeviceSecured || n.Note == FailNote::Secured)
        return {"socket", "SECURED", cause::kSecured};
      if (n.Note == FailNote::Encryption) return {"chip failed", "ENCRYPTION", cause::kEncryption};
      // Comes after the socket and encryption causes, so an abort is reported only when none of
      // them applies, but before the plain chip failure, so that an aborted transfer is not blamed
      // on the chip.
      if (n.UserTerminated) return {"interrupted", "USER TERMINATED", cause::kInterrupted};
      return {"chip failed", "FAIL", ChipFailure(n, operation)};
    case Link::CommsError:
      if (n.NoResultWord)
        return {"link", "no result in the programmer's status", cause::kLinkFault};
      return {"link", "COMMS ERROR", cause::kLinkFault};
    case Link::PcCommsError:
      return {"link", "PC comms error", cause::kLinkFault};
    // Takes NoResponse and also Working, so an operation that ends with its link state still
    // Working is reported as unanswered.
    default:
      return {"link", "No Response", cause::kLinkFault};
  }
}

}  // namespace

Outcome OutcomeOf(const LinkStatus& l, const OperationNotes& n, std::string_view operation) {
  Judgement j = Judged(l, n, operation);
  // The values are matched to the members of Outcome by position, so their order matters;
  // NoChipWork is passed inverted.
  return {j.Result, std::move(j.Reason), j.Cause,       n.FailAddress,
          n.Steps,  !n.NoChipWork,       n.PassStarted, n.ChipByte};
}

std::string_view StepName(const StepNote& s) {
  switch (s.Step) {
    case AutoStep::Blank:
      return s.Eeprom ? "erase" : "blank";
    case AutoStep::Program:
      return "program";
    case AutoStep::Verify:
      return "verify";
    case AutoStep::Security:
      return "security";
  }
  return "";
}

std::string_view StepResult(const StepNote& s) {
  // A step still marked Running was never closed as passed or failed, hence the third word.
  return s.Mark == StepMark::Passed ? "pass" : s.Mark == StepMark::Failed ? "fail" : "interrupted";
}

}  // namespace trimlex
