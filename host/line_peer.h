#pragma once
// The far end of a serial line, as the line drivers see it: bytes from the PC go in with the
// time they arrived; bytes to the PC are pulled one at a time whenever the line is free, so the
// peer can honour flow control between any two bytes.

#include <cstdint>

#include "host/clock.h"

namespace trimlex {

class LinePeer {
 public:
  virtual ~LinePeer() = default;
  // A byte from the PC arrived at nowUs.
  virtual void Receive(uint8_t b, int64_t nowUs) = 0;
  // The next byte to send when the line is free at nowUs; false when nothing is due now.
  virtual bool Transmit(int64_t nowUs, uint8_t& b) = 0;
  // The earliest time at which Transmit may have a byte (kForever when nothing is pending).
  virtual int64_t NextTransmitUs() const = 0;
};

}  // namespace trimlex
