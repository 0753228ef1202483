#pragma once
// The serial line of the running program: the device paths behind COM1 and COM2, or, with
// --simulate, the built-in simulated programmer on COM1.

#include <memory>
#include <string>

#include "host/host_options.h"

namespace trimlex {

class ReceiveRing;
class SerialLine;

std::unique_ptr<SerialLine> MakeHostSerialLine(const HostSerialOptions& options, ReceiveRing& ring);

}  // namespace trimlex
