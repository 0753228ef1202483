#pragma once
// The encryption array (F4 with encryption enabled).

namespace trimlex {

struct OpContext;

void ProgramEncryptionArray(const OpContext& c);

}  // namespace trimlex
