#pragma once
// The serial line of the running program: the device paths behind COM1 and COM2, or, with
// --simulate, the built-in simulated programmer on COM1.

#include <memory>
#include <string>

#include "host/host_options.h"

namespace trimlex {

class ReceiveRing;
class SerialLine;

// What is wrong with the chip file of --sim-chip ("FILE: reason", control bytes escaped): empty
// when none is named or it holds a chip. A missing file is made first, with a blank chip.
std::string SimChipProblem(const HostSerialOptions& options);

std::unique_ptr<SerialLine> MakeHostSerialLine(const HostSerialOptions& options, ReceiveRing& ring);

}  // namespace trimlex
