#pragma once
// Reading a chip's ROM into the buffer (F7): READ DEV and its 64-byte records, throttled with
// XON/XOFF, with ESC to abort.

#include "ops/outcome.h"

namespace trimlex {

struct OpContext;

Outcome ReadDevice(const OpContext& c);
// How long the programmer takes after READ DEV before it streams: the devices whose firmware
// starts at once, and the others, which need a second.
int ReadStartWaitMs(int device);

}  // namespace trimlex
