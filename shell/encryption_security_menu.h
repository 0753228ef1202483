#pragma once
// The one-line menu of F4 with encryption enabled: program the encryption array, lock it, or
// secure the ROM.

namespace trimlex {

struct Program;

void EncryptionSecurityMenu(Program& p);

}  // namespace trimlex
