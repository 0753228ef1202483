#pragma once
// Reading a chip's ROM into the buffer (F7): READ DEV and its 64-byte records, throttled with
// XON/XOFF, with ESC to abort.

#include <cstdint>

#include "buffers/hex_records.h"
#include "ops/outcome.h"

namespace trimlex {

struct OpContext;

Outcome ReadDevice(const OpContext& c);

// What a read of the chip brought: whether every address came whole, whether any record was
// stored, and the address after the last byte stored.
struct ReadBack {
  bool Complete = false;
  bool Stored = false;
  int32_t Address = 0;
};
// READ DEV and its stream into `target` (the ROM buffer when `intoRomBuffer`, whose checksum
// text then names a record that fails its checksum), `stage` shown for its progress. A stream
// that stopped, was garbled or left an address out sets TransferFailed.
ReadBack ReadChipInto(const OpContext& c, const RomTarget& target, bool intoRomBuffer,
                      OpStage stage);
// How long the programmer takes after READ DEV before it streams: the devices whose firmware
// starts at once, and the others, which need a second.
int ReadStartWaitMs(int device);

}  // namespace trimlex
