#pragma once
// The serial line of the running program: the ports --com1= and --com2= name (device paths or
// ports on terminal servers, host/named_line.h), or, with --simulate, the built-in simulated
// programmer on COM1.

#include <memory>
#include <string>

#include "host/host_options.h"

namespace trimlex {

class ReceiveRing;
class SerialLine;

// What is wrong with the simulator's options, control bytes escaped: a --sim-deaf that names no
// chip commands, or the chip file of --sim-chip ("FILE: reason"). Empty when all is well; a
// missing chip file is made first, with a blank chip.
std::string SimOptionsProblem(const HostSerialOptions& options);

std::unique_ptr<SerialLine> MakeHostSerialLine(const HostSerialOptions& options, ReceiveRing& ring);

}  // namespace trimlex
