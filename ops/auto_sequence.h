#pragma once
// The automatic production sequence (F5).

namespace trimlex {

struct OpContext;

void AutoSequence(const OpContext& c);
void AutoOptions(const OpContext& c);

}  // namespace trimlex
