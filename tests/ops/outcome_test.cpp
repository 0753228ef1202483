// The result an operation's outcome gets in the log: always one of the names the log and its
// reports know, whatever the link status and the notes.

#include "ops/outcome.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "link/link_status.h"
#include "log/schema.h"

namespace trimlex {

using prodlog::kResults;
namespace {

TEST(OutcomeOf, EveryOutcomeIsAResultTheLogKnowsAndOnlyAPassHasNoReason) {
  for (int state = 0; state <= static_cast<int>(Link::PcCommsError); ++state) {
    for (int flags = 0; flags < 1 << 9; ++flags) {
      LinkStatus link;
      link.LinkState = static_cast<Link>(state);
      link.ResetSeen = (flags & 1) != 0;
      link.SocketEmpty = (flags & 2) != 0;
      link.DeviceSecured = (flags & 4) != 0;
      OperationNotes notes;
      notes.FaultyChip = (flags & 8) != 0;
      notes.ForeignDeclined = (flags & 16) != 0;
      notes.UserTerminated = (flags & 32) != 0;
      if ((flags & 64) != 0) notes.Note = FailNote::Encryption;
      if ((flags & 128) != 0) notes.Note = FailNote::ChipFault;
      notes.NoResultWord = (flags & 256) != 0;
      const Outcome o = OutcomeOf(link, notes, "program");
      EXPECT_NE(std::find(kResults.begin(), kResults.end(), o.Result), kResults.end()) << o.Result;
      EXPECT_EQ(o.Result == "pass", o.Reason.empty()) << state << " " << flags;
    }
  }
}

// A status reply that only announced the programmer says nothing of the chip: it is named so.
TEST(OutcomeOf, AStatusWithoutAResultWordIsNamed) {
  LinkStatus link;
  link.LinkState = Link::CommsError;
  OperationNotes notes;
  EXPECT_EQ(OutcomeOf(link, notes, "program").Reason, "COMMS ERROR");
  notes.NoResultWord = true;
  const Outcome o = OutcomeOf(link, notes, "program");
  EXPECT_EQ(o.Result, "link");
  EXPECT_EQ(o.Reason, "no result in the programmer's status");
}

// A step a signal cut off is logged as interrupted, not as failed, and the steps before it keep
// their marks.
TEST(OperationNotes, AnInterruptedStepIsNotAFailedOne) {
  OperationNotes notes;
  notes.Stage = OpStage::BlankCheck;
  notes.Step(AutoStep::Blank, false, StepMark::Running);
  notes.Step(AutoStep::Blank, false, StepMark::Passed);
  notes.Step(AutoStep::Program, false, StepMark::Running);
  notes.UserTerminated = true;
  notes.Step(AutoStep::Program, false, StepMark::Failed);
  ASSERT_EQ(notes.Steps.size(), 2u);
  EXPECT_EQ(StepResult(notes.Steps[0]), "pass");
  EXPECT_EQ(StepResult(notes.Steps[1]), "interrupted");
}

}  // namespace
}  // namespace trimlex
