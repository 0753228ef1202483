#pragma once
// What one chip operation works with: the programmer, the link status, the operations' own
// flags, the buffers, the chosen device, the settings that steer it and the front end that is
// told what happens, and the notes of the outcome. The owner at the top builds one for each
// operation.

#include <cstdint>
#include <string_view>

#include "buffers/buffer_state.h"
#include "devices/device_table.h"
#include "link/link_status.h"
#include "link/programmer.h"
#include "ops/op_observer.h"
#include "ops/ops_state.h"
#include "ops/outcome.h"

namespace trimlex {

// The settings an operation follows.
struct OpSettings {
  bool ConfirmProgram = true;   // programming asks "Are you sure ?"
  bool ConfirmSecurity = true;  // the security steps ask "Are you sure ?"
  bool VerifyAll = true;        // verify compares every byte, not only the defined runs
  bool Encrypting = false;      // the encryption array is in use
  // The verify step reads the chip back and compares it (ops/verify_read_back.h), not the
  // programmer's VERIFY; a gang programmer gets the VERIFY all the same.
  bool VerifyByReadBack = false;
  // A single programmer is greeted (TERM READY) before each chip command, which clears its last
  // result: a command it never heard then leaves no result standing for the status query.
  bool ClearResultFirst = false;
};

struct OpContext {
  trimlex::Programmer& Programmer;
  LinkStatus& Link;
  OpsState& Ops;
  BufferState& Buf;
  int Device;  // the chosen device's number in the device table
  const DeviceEntry& Entry;
  std::string_view PackageSuffix;
  OpSettings Settings;
  OpObserver& Front;
  OperationNotes& Notes;  // what the operation notes of its outcome
};

// The programmer can be sent a command: it has answered and the link works.
bool LinkUsable(const OpContext& c);
// LinkState Working, its lamp lit.
void StartWorking(const OpContext& c);
// A new operation: the notes beside the result panel may go, and the mark of a result that was
// an abort.
void ClearKeepMessages(const OpContext& c);
// The start of a stage of progress: noted as where a chip failure happens, and told.
void BeginStage(const OpContext& c, OpStage stage, bool autoSequence);
// The start of a chip operation: ClearKeepMessages, and outside the automatic sequence the
// message rows too.
void BeginOperation(const OpContext& c);

}  // namespace trimlex
