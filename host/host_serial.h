#pragma once
// The serial line of the running program: the device paths behind COM1 and COM2, or, with
// --simulate, the built-in simulated programmer on COM1.

#include <memory>
#include <string>

namespace trimlex {

class ReceiveRing;
class SerialLine;

struct HostSerialOptions {
  std::string com1 = "/dev/ttyS0";
  std::string com2 = "/dev/ttyS1";
  bool simulate = false;
};

std::unique_ptr<SerialLine> MakeHostSerialLine(const HostSerialOptions& options, ReceiveRing& ring);

}  // namespace trimlex
