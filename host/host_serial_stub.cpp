// Placeholder until the device line lands: no port answers.
#include "host/host_serial.h"
#include "host/unconnected_line.h"

namespace trimlex {
std::unique_ptr<SerialLine> MakeHostSerialLine(const HostSerialOptions&, ReceiveRing& ring) {
  return std::make_unique<UnconnectedLine>(ring);
}
}  // namespace trimlex
