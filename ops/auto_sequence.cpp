// The automatic production sequence: two questions once, then blank check (or erase),
// program, verify and the chosen security step on chip after chip, each step marked on the
// step line.
#include "ops/auto_sequence.h"

#include <chrono>

#include "ops/blank_security.h"
#include "ops/chip_status.h"
#include "ops/op_context.h"
#include "ops/program_verify.h"
#include "ops/result.h"
#include "ops/verify_read_back.h"

namespace trimlex {

namespace {

// The end of a step: a failure is marked and held; in gang mode the remaining steps still run
// for the sockets that passed. An aborted program or verify fails its step too, but the
// programmer has no failed socket to hold for it.
void MarkStep(const OpContext& c, AutoStep step, StepMark mark) {
  c.Notes.Step(step, c.Entry.IsEeprom, mark);
  c.Front.Step(step, c.Entry.IsEeprom, mark);
}

void FinishStep(const OpContext& c, AutoStep step) {
  LinkStatus& l = c.Link;
  if (l.LinkState == Link::Fail) {
    c.Ops.StepFailed = true;
    if (l.GangMode) l.LinkState = Link::Complete;
    if (!c.Ops.AbortFailed) c.Programmer.HoldFail();
    MarkStep(c, step, StepMark::Failed);
  } else {
    MarkStep(c, step, StepMark::Passed);
  }
}

template <typename Operation>
void RunStep(const OpContext& c, AutoStep step, Operation operation) {
  if (c.Link.ProgrammerPresent) c.Programmer.Pause(1000);
  c.Front.ResetPanel();
  MarkStep(c, step, StepMark::Running);
  operation();
  FinishStep(c, step);
}

void BlankStep(const OpContext& c) {
  MarkStep(c, AutoStep::Blank, StepMark::Running);
  CollectStatus(c);
  if (LinkUsable(c)) {
    c.Ops.StepFailed = false;
    BlankOrErase(c);
  }
  FinishStep(c, AutoStep::Blank);
}

bool NextStepRuns(const OpContext& c) {
  return c.Link.LinkState == Link::Complete && c.Ops.AutoSequenceActive && !c.Ops.UserTerminated;
}

// One chip: the start question, the steps, the result; the pass's outcome to the front end and
// its notes cleared for the next.
Outcome RunPass(const OpContext& c) {
  LinkStatus& l = c.Link;
  OpsState& o = c.Ops;
  bool quit = false;
  // After a failed pass the red labels stay.
  if (c.Front.Ask({.Is = Question::AutoStart, .ClearRows = !o.StepFailed}) == Answer::Quit) {
    o.AutoSequenceActive = false;
    quit = true;
  }
  c.Notes.PassStarted = std::chrono::system_clock::now();

  if (o.AutoSequenceActive) BlankStep(c);
  if (l.LinkState == Link::Complete && o.AutoSequenceActive) {
    RunStep(c, AutoStep::Program, [&c] { ProgramChip(c); });
  }
  if (NextStepRuns(c)) RunStep(c, AutoStep::Verify, [&c] { VerifyChip(c); });
  if (o.SecureEncryptionOption && NextStepRuns(c)) {
    RunStep(c, AutoStep::Security, [&c] { SecureEncryptionArray(c); });
  }
  if (o.SecurityOption && NextStepRuns(c)) {
    RunStep(c, AutoStep::Security, [&c] { ProgramSecurity(c); });
  }
  if (l.LinkState == Link::Complete && o.StepFailed) l.LinkState = Link::Fail;

  c.Front.PassEnded();
  if (quit) {
    ShowResult(c, true);
  } else {
    ShowOperationResult(c);
  }
  c.Programmer.ReleaseFail();
  o.UserTerminated = false;
  if (o.AutoSequenceActive && l.LinkState == Link::Complete) c.Front.PassCompleted();
  const Outcome pass = OutcomeOf(l, c.Notes, "auto");
  c.Front.PassOver(quit ? nullptr : &pass);
  if (!quit) c.Notes = {};
  return pass;
}

}  // namespace

void AutoOptions(const OpContext& c) {
  OpsState& o = c.Ops;
  const bool eeprom = c.Entry.IsEeprom;
  const bool encrypting = c.Settings.Encrypting;
  o.SecurityOption = false;
  o.SecureEncryptionOption = false;
  const Answer security =
      c.Front.Ask({.Is = Question::SecurityOption, .Encrypting = encrypting, .Eeprom = eeprom});
  if (security == Answer::Yes) o.SecurityOption = true;
  if (security == Answer::Quit) o.AutoSequenceActive = false;
  if (o.AutoSequenceActive && !o.SecurityOption && encrypting) {
    const Answer lock = c.Front.Ask({.Is = Question::SecureEncryption, .Encrypting = encrypting});
    if (lock == Answer::Yes) o.SecureEncryptionOption = true;
    if (lock == Answer::Quit) o.AutoSequenceActive = false;
  }
  c.Front.StepLineIs(eeprom, o.SecurityOption || o.SecureEncryptionOption);
}

Outcome AutoSequence(const OpContext& c) {
  OpsState& o = c.Ops;
  c.Front.ClearMessages();
  o.AutoSequenceActive = true;
  c.Front.DropTypedKeys();
  if (!c.Buf.BufferHasData) {
    c.Notes.NoChipWork = true;
    c.Front.Tell({.Is = NoticeOf::NoFileError, .PauseStepMs = 200});
    o.AutoSequenceActive = false;
  } else {
    AutoOptions(c);
  }
  Outcome last = OutcomeOf(c.Link, c.Notes, "auto");
  while (o.AutoSequenceActive)
    last = RunPass(c);
  o.StepFailed = false;
  return last;
}

}  // namespace trimlex
