/*
 * State changes and a link test shared by chip operations; those that also report to the front end
 * set their state first.
 */
#include "ops/op_context.h"

namespace trimlex {

bool LinkUsable(const OpContext& c) {
  // Only these two states bar a command; after Fail or CommsError the next one may still go out.
  return c.Link.LinkState != Link::NoResponse && c.Link.LinkState != Link::PcCommsError;
}

void StartWorking(const OpContext& c) {
  c.Link.LinkState = Link::Working;
  c.Front.Lamp(true);
}

void ClearKeepMessages(const OpContext& c) {
  c.Link.KeepSocketMessage = false;
  c.Link.KeepPartMessage = false;
  c.Ops.AbortFailed = false;
}

void BeginStage(const OpContext& c, OpStage stage, bool autoSequence) {
  c.Notes.Stage = stage;
  c.Front.Begin(stage, autoSequence);
}

void BeginOperation(const OpContext& c) {
  ClearKeepMessages(c);
  if (!c.Ops.AutoSequenceActive) c.Front.ClearMessages();
}

}  // namespace trimlex
