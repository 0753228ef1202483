#pragma once
// The encryption array (F4 with encryption enabled).

#include "ops/outcome.h"

namespace trimlex {

struct OpContext;

Outcome ProgramEncryptionArray(const OpContext& c);

}  // namespace trimlex
