#pragma once
// Blank check, erase and security (F1, F4).

#include <string_view>

#include "ops/outcome.h"

namespace trimlex {

struct OpContext;

void TimedCommand(const OpContext& c, std::string_view verb);
Outcome BlankOrErase(const OpContext& c);
Outcome ProgramSecurity(const OpContext& c);
Outcome SecureEncryptionArray(const OpContext& c);
void SecurityByteWrite(const OpContext& c);

}  // namespace trimlex
