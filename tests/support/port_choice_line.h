#pragma once
// A serial line with nothing answering behind it, for port-choice and start-up tests: only the
// ports it is told about open. It records every open and close, the bytes sent and the format
// left on the port at shut-down, so a test can see what the program did with the line.

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/receive_ring.h"
#include "host/serial_line.h"

namespace trimlex::test {

class PortChoiceLine : public SerialLine {
 public:
  PortChoiceLine(std::initializer_list<int> working) : working_(working) {}
  OpenResult Open(int port, uint8_t settings) override {
    Attempts.push_back(port);
    if (working_.count(port) == 0) return RefusalOf(port);
    OpenPort = port;
    Settings = settings;
    return {};
  }
  void Close() override {
    if (OpenPort != 0) ++Closes;
    OpenPort = 0;
  }
  bool SendByte(uint8_t b) override {
    if (OpenPort == 0) return false;
    Sent.push_back(static_cast<char>(b));
    return true;
  }
  void LeaveConfigured(int port, uint8_t settings) override {
    LeftPort = port;
    LeftSettings = settings;
  }
  ReceiveRing& Ring() override { return ring_; }

  // What Open gives for a port that does not work; a port not listed is no device.
  std::map<int, OpenResult> Refusals;
  std::vector<int> Attempts;  // every port Open was asked for, in order
  int OpenPort = 0;           // 0 while closed
  uint8_t Settings = 0;
  int Closes = 0;
  std::string Sent;
  int LeftPort = 0;  // the port and format left configured at shut-down
  uint8_t LeftSettings = 0;

 private:
  OpenResult RefusalOf(int port) const {
    const auto it = Refusals.find(port);
    return it != Refusals.end() ? it->second : OpenResult{OpenFault::kMissing, ""};
  }

  std::set<int> working_;
  ReceiveRing ring_;
};

}  // namespace trimlex::test
