/*
 * Boils the link status and the notes of an operation down to one result and reason, and puts the
 * noted steps into the log's words. Several causes can be set at once, so the order of the tests
 * in `OutcomeOf` decides which one is logged.
 */
#include "log/operation_notes.h"

#include "link/link_status.h"

namespace trimlex::prodlog {

// A mark goes to the latest entry whatever `step` it names, so it must follow the running call of
// its own step. Running then Passed leaves one entry, passed; a mark with no step begun is
// dropped.
void OperationNotes::Step(AutoStep step, bool eeprom, StepMark mark) {
  if (mark == StepMark::Running) {
    Steps.push_back({step, eeprom, mark});
  } else if (!Steps.empty()) {
    Steps.back().Mark = mark;
  }
}

Outcome OutcomeOf(const LinkStatus& l, const OperationNotes& n) {
  // A reset outranks even a link state of Complete, which would otherwise be logged as a pass.
  if (l.ResetSeen) return {"link", "programmer reset during the operation"};
  switch (l.LinkState) {
    case Link::Complete:
    case Link::Ready:
      return {};
    case Link::Fail:
      // The first match wins: an empty socket noted together with a user's stop is logged as
      // "EMPTY SOCKET", not as interrupted.
      if (n.EmptySocket || l.SocketEmpty) return {"socket", "EMPTY SOCKET"};
      if (n.FaultyChip || l.ChipFaulty) return {"socket", "FAULTY DEVICE"};
      if (n.ForeignDeclined) return {"socket", "foreign part refused"};
      // The programmer's note beside the panel: a secured chip or a chip fault is the socket's.
      if (l.DeviceSecured || (n.Note && *n.Note != FailNote::Encryption))
        return {"socket", "SECURED"};
      // Any other note has returned above, and an absent one compares unequal, so it falls through
      // to the tests below.
      if (n.Note == FailNote::Encryption) return {"chip failed", "ENCRYPTION"};
      if (n.UserTerminated) return {"interrupted", "USER TERMINATED"};
      return {"chip failed", "FAIL"};
    case Link::CommsError:
      if (n.NoResultWord) return {"link", "no result in the programmer's status"};
      return {"link", "COMMS ERROR"};
    case Link::PcCommsError:
      return {"link", "PC comms error"};
    default:
      return {"link", "No Response"};
  }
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
  // A step still at Running, with no mark after it, reads as interrupted.
  return s.Mark == StepMark::Passed ? "pass" : s.Mark == StepMark::Failed ? "fail" : "interrupted";
}

std::vector<LogStep> LogSteps(const std::vector<StepNote>& steps) {
  std::vector<LogStep> all;
  for (const StepNote& s : steps)
    all.push_back({std::string(StepName(s)), std::string(StepResult(s))});
  return all;
}

}  // namespace trimlex::prodlog
