#pragma once
// The production log of the full-screen program: the record of each chip operation the main
// menu and the encryption security menu run, written when the operation has ended and before
// the next key is read. Without a log (a test's program) nothing is written. A record the log
// cannot take changes nothing on the screen; the program names it on standard error at its end.

#include <functional>
#include <string_view>

#include "ops/outcome.h"

namespace trimlex {

struct Program;

// Runs `operation` and writes the record of its outcome as `name` (blank, erase, program,
// verify, read, security, encryption), unless it did no chip work.
void RecordedOperation(Program& p, std::string_view name,
                       const std::function<Outcome()>& operation);
// Runs the automatic sequence `run` with a record written at the end of each of its passes.
void RecordedPasses(Program& p, const std::function<void()>& run);

}  // namespace trimlex
