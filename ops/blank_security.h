#pragma once
// Blank check, erase and security (F1, F4).

#include <string_view>

namespace trimlex {

struct OpContext;

void TimedCommand(const OpContext& c, std::string_view verb);
void BlankOrErase(const OpContext& c);
void ProgramSecurity(const OpContext& c);
void SecureEncryptionArray(const OpContext& c);
void SecurityByteWrite(const OpContext& c);

}  // namespace trimlex
