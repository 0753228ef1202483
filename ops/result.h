#pragma once
// The result of an operation as the link status calls for it, told to the front end: a
// programmer that has just announced itself gets the lamp test and counts as completed, and a
// programmer that does not answer ends the automatic sequence.

namespace trimlex {

struct OpContext;

// A quiet result shows the same panel without the alert of a failure or of no response.
void ShowResult(const OpContext& c, bool quiet = false);

}  // namespace trimlex
