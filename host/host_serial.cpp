/*
 * Builds the closed serial line over the configured device paths.
 */
#include "host/host_serial.h"

#include "host/posix_serial_line.h"

namespace trimlex {

// `ring` must outlive the returned line, which keeps a reference to it.
std::unique_ptr<SerialLine> MakeHostSerialLine(const HostSerialOptions& options,
                                               ReceiveRing& ring) {
  return std::make_unique<PosixSerialLine>(ring, options.com1, options.com2);
}

}  // namespace trimlex
