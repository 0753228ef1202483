#pragma once
// The line behind a port's name, wherever a port is named (--com1=, --com2=, --port, a
// station's slot): a name of net_port_name.h (rfc2217://, tcp://, rfc2217+tls://, tcp+tls://)
// is a port on a terminal server (NetLine), anything else a host serial device's path
// (PosixSerialLine).

#include <memory>
#include <string>

namespace trimlex {

class ReceiveRing;
class SerialLine;

// The line whose COM1 is `com1` and COM2 `com2`; for a line of one port (a --port, a slot) give
// the same name twice. Received bytes go into `ring`. Nothing is opened yet.
std::unique_ptr<SerialLine> MakeNamedLine(ReceiveRing& ring, const std::string& com1,
                                          const std::string& com2);

}  // namespace trimlex
