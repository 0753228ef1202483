#pragma once
// Programming and verifying (F2, F3): the buffer streamed as records, the programmer's status
// collected, the foreign-part dialog.

#include "buffers/hex_records.h"

#include "ops/outcome.h"

namespace trimlex {

struct OpContext;

enum class StreamMode { Programming, Verifying };
// Sends the buffer as records and collects the programmer's status. Programming sends the
// defined runs; verifying sends `bytes`.
void RecordStream(const OpContext& c, StreamMode mode, RecordBytes bytes);
void ProgramDevice(const OpContext& c);
void ProgramDeviceWithEncryption(const OpContext& c);
// Programming as the settings ask for it: the encryption array after the ROM when encryption is
// in use, the ROM alone otherwise.
Outcome ProgramChip(const OpContext& c);
Outcome VerifyDevice(const OpContext& c);
// The frame of either verify. The start: the operation begun, typed keys dropped, the panel
// reset; with no image in the buffer the error says so and no chip work is done. True when the
// chip is to be compared.
bool VerifyBegins(const OpContext& c);
// A verify the user ended: noted and told; outside the automatic sequence the mark goes.
void NoteVerifyAbort(const OpContext& c);
// The verify's outcome, the socket's words cleared for the next operation.
Outcome VerifyOutcome(const OpContext& c);
void ForeignPartDialog(const OpContext& c);
void IdentifyOffRetry(const OpContext& c);

}  // namespace trimlex
