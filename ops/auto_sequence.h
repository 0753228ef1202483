#pragma once
// The automatic production sequence (F5).

#include "ops/outcome.h"

namespace trimlex {

struct OpContext;

// Hands each pass's outcome to the front end (PassOver) and returns that of the last one, or of
// a sequence that ran none.
Outcome AutoSequence(const OpContext& c);
void AutoOptions(const OpContext& c);

}  // namespace trimlex
