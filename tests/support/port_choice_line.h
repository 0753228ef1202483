#pragma once
// A serial line for port-choice tests: only the ports it is told about open. It records every
// open and close so a test can see which port the program ended up on.

#include <initializer_list>
#include <set>
#include <vector>

#include "host/receive_ring.h"
#include "host/serial_line.h"

namespace trimlex::test {

class PortChoiceLine : public SerialLine {
 public:
  PortChoiceLine(std::initializer_list<int> working) : working_(working) {}
  bool Open(int port, uint8_t settings) override {
    Attempts.push_back(port);
    if (working_.count(port) == 0) return false;
    OpenPort = port;
    Settings = settings;
    return true;
  }
  void Close() override {
    if (OpenPort != 0) ++Closes;
    OpenPort = 0;
  }
  bool SendByte(uint8_t) override { return OpenPort != 0; }
  void LeaveConfigured(int, uint8_t) override {}
  ReceiveRing& Ring() override { return ring_; }

  std::vector<int> Attempts;  // every port Open was asked for, in order
  int OpenPort = 0;           // 0 while closed
  uint8_t Settings = 0;
  int Closes = 0;

 private:
  std::set<int> working_;
  ReceiveRing ring_;
};

}  // namespace trimlex::test
