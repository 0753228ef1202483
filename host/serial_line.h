#pragma once
// A serial line to the programmer, as the serial driver uses it. The line format is passed as a
// settings byte in the layout of the PC BIOS serial initialisation byte:
//   bits 7-5 rate code (0x00 110, 0x20 150, 0x40 300, 0x60 600, 0x80 1200, 0xA0 2400,
//            0xC0 4800, 0xE0 9600 baud), bits 4-3 parity (0x00 none, 0x08 odd, 0x18 even),
//   bit 2 stop bits (0 one, 0x04 two), bits 1-0 word length (0..3 = 5..8 data bits).
// Received bytes go into the ring the line was built with.

#include <cstdint>
#include <string>
#include <string_view>

namespace trimlex {

class ReceiveRing;

// Why a line did not open.
enum class OpenFault : uint8_t {
  kNone,         // it opened
  kNoDevice,     // no device is named for the port
  kMissing,      // nothing is at that path, or the device is not present
  kNoAccess,     // the user may not read and write the device
  kInUse,        // another program holds the line
  kNotSerial,    // a file, a folder or a device that is no terminal
  kOwnTerminal,  // the terminal the program itself runs in
  kUnusable,     // the device cannot be set up as a serial line
  // A port on a terminal server (net_line.h):
  kNoHost,       // the server's name does not resolve, or the port's name is not HOST:PORT
  kRefused,      // the server refused the connection
  kNoAnswer,     // no answer from the server in time
  kUntrusted,    // the server's TLS certificate did not pass the check
  kSlowNetwork,  // the round trip is too long or too uneven to keep the protocol's pauses
};

// What came of opening a line: true when it opened; otherwise the fault says why. `device` names
// what was tried (the device path; empty for a line that has none).
// Why a line did not open, in a few words (after "COM1 PATH: ").
constexpr std::string_view OpenFaultText(OpenFault fault) {
  switch (fault) {
    case OpenFault::kNone:
      break;
    case OpenFault::kNoDevice:
      return "no device is named for it";
    case OpenFault::kMissing:
      return "no such device";
    case OpenFault::kNoAccess:
      return "no permission to read and write it";
    case OpenFault::kInUse:
      return "in use by another program";
    case OpenFault::kNotSerial:
      return "not a serial device";
    case OpenFault::kOwnTerminal:
      return "the terminal this program runs in";
    case OpenFault::kUnusable:
      return "cannot be set up as a serial line";
    case OpenFault::kNoHost:
      return "no such host";
    case OpenFault::kRefused:
      return "the server refused the connection";
    case OpenFault::kNoAnswer:
      return "no answer from the server";
    case OpenFault::kUntrusted:
      return "the server's certificate is not trusted";
    case OpenFault::kSlowNetwork:
      return "the network is too slow to keep the protocol's pauses";
  }
  return "";
}

struct OpenResult {
  OpenFault Fault = OpenFault::kNone;
  std::string Device;
  explicit operator bool() const { return Fault == OpenFault::kNone; }
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // Opens COM`port` (1 or 2) in the given format. False when there is no usable line there,
  // with the reason.
  virtual OpenResult Open(int port, uint8_t settings) = 0;
  // Closes the open line (DTR and RTS drop); nothing when none is open.
  virtual void Close() = 0;
  // Drops DTR and RTS and gives up exclusive use of the open line, from a signal handler as the
  // program ends at once (the descriptor is left to the end of the process). Async-signal-safe;
  // nothing for a line without a device.
  virtual void ReleaseOnSignal() {}
  // Sends one byte, waiting a bounded time for the transmitter. False when it was not sent.
  // The first byte after Open raises DTR and RTS.
  virtual bool SendByte(uint8_t b) = 0;
  // Microseconds from now until SendByte would take another byte without first waiting for the
  // line to carry the one before it; 0 for a line that never waits so.
  virtual int64_t UsUntilNextByte() const { return 0; }
  // Leaves COM`port` configured in the given format after the program has closed it (the exit
  // parameters). Failures are silent.
  virtual void LeaveConfigured(int port, uint8_t settings) = 0;
  virtual ReceiveRing& Ring() = 0;
};

}  // namespace trimlex
