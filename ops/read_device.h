#pragma once
// Reading a chip's ROM into the buffer (F7): READ DEV and its 64-byte records, throttled with
// XON/XOFF, with ESC to abort.

namespace trimlex {

struct OpContext;

void ReadDevice(const OpContext& c);

}  // namespace trimlex
