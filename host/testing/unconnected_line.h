#pragma once
// A serial line with nothing behind it: no port opens. The program runs on it as on a PC whose
// ports have no programmer attached.

#include "host/receive_ring.h"
#include "host/serial_line.h"

namespace trimlex {

class UnconnectedLine : public SerialLine {
 public:
  explicit UnconnectedLine(ReceiveRing& ring) : ring_(ring) {}
  OpenResult Open(int, uint8_t) override { return {OpenFault::kMissing, ""}; }
  void Close() override {}
  bool SendByte(uint8_t) override { return false; }
  void LeaveConfigured(int, uint8_t) override {}
  ReceiveRing& Ring() override { return ring_; }

 private:
  ReceiveRing& ring_;
};

}  // namespace trimlex
