#pragma once
// The result of an operation as the link status calls for it, told to the front end: a
// programmer that has just announced itself gets the lamp test and counts as completed, and a
// programmer that does not answer ends the automatic sequence.

namespace trimlex {

struct OpContext;

// A quiet result shows the same panel without the alert of a failure or of no response.
void ShowResult(const OpContext& c, bool quiet = false);
// The result of chip work. A status reply that only announced the programmer says nothing of the
// chip (a command garbled on the line, or a programmer that restarted, gets just that reply):
// it is shown as the communication error it is, never as COMPLETE after the lamp test.
void ShowOperationResult(const OpContext& c, bool quiet = false);

}  // namespace trimlex
