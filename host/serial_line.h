#pragma once
// A serial line to the programmer, as the serial driver uses it. The line format is passed as a
// settings byte in the layout of the PC BIOS serial initialisation byte:
//   bits 7-5 rate code (0x00 110, 0x20 150, 0x40 300, 0x60 600, 0x80 1200, 0xA0 2400,
//            0xC0 4800, 0xE0 9600 baud), bits 4-3 parity (0x00 none, 0x08 odd, 0x18 even),
//   bit 2 stop bits (0 one, 0x04 two), bits 1-0 word length (0..3 = 5..8 data bits).
// Received bytes go into the ring the line was built with.

#include <cstdint>

namespace trimlex {

class ReceiveRing;

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // Opens COM`port` (1 or 2) in the given format. False when there is no usable line there.
  virtual bool Open(int port, uint8_t settings) = 0;
  // Closes the open line (DTR and RTS drop); nothing when none is open.
  virtual void Close() = 0;
  // Sends one byte, waiting a bounded time for the transmitter. False when it was not sent.
  // The first byte after Open raises DTR and RTS.
  virtual bool SendByte(uint8_t b) = 0;
  // Leaves COM`port` configured in the given format after the program has closed it (the exit
  // parameters). Failures are silent.
  virtual void LeaveConfigured(int port, uint8_t settings) = 0;
  virtual ReceiveRing& Ring() = 0;
};

}  // namespace trimlex
