// Placeholders until the device operations land.
#include "ops/operations.h"
#include "shell/program.h"

namespace trimlex {
// Each function in this group has an empty body: a caller gets control back at once, with the
// Program's link state, buffers and screen as they were, and a mode or verb passed in has no
// effect.
void ReadDevice(Program&) {}
void RecordStream(Program&, StreamMode) {}
void ProgramDevice(Program&) {}
void ProgramDeviceWithEncryption(Program&) {}
void VerifyDevice(Program&) {}
void ForeignPartDialog(Program&) {}
void IdentifyOffRetry(Program&) {}
void TimedCommand(Program&, std::string_view) {}
void BlankOrErase(Program&) {}
void ProgramSecurity(Program&) {}
void SecureEncryptionArray(Program&) {}
void SecurityByteWrite(Program&) {}
void ProgramEncryptionArray(Program&) {}
void EncryptionSecurityMenu(Program&) {}
void AutoSequence(Program&) {}
void AutoOptions(Program&) {}
}  // namespace trimlex
