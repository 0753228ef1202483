#pragma once
// The chip operations of the function keys: read, program and verify, blank check or erase,
// security, the encryption array, and the automatic production sequence.

#include <string_view>

namespace trimlex {

struct Program;

// Read ROM (F7).
void ReadDevice(Program& p);

// Program and verify (F2, F3).
enum class StreamMode { Programming, Verifying };
void RecordStream(Program& p, StreamMode mode);
void ProgramDevice(Program& p);
void ProgramDeviceWithEncryption(Program& p);
void VerifyDevice(Program& p);
void ForeignPartDialog(Program& p);
void IdentifyOffRetry(Program& p);

// Blank check, erase and security (F1, F4).
void TimedCommand(Program& p, std::string_view verb);
void BlankOrErase(Program& p);
void ProgramSecurity(Program& p);
void SecureEncryptionArray(Program& p);
void SecurityByteWrite(Program& p);

// The encryption array (F4 with encryption enabled).
void ProgramEncryptionArray(Program& p);
void EncryptionSecurityMenu(Program& p);

// The automatic sequence (F5).
void AutoSequence(Program& p);
void AutoOptions(Program& p);

}  // namespace trimlex
