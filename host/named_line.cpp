/*
 * Turns the names given for COM1 and COM2 into one SerialLine. Two device paths share a single
 * PosixSerialLine, and one network name given twice becomes a single NetLine. Other pairs get a
 * wrapper that owns a line per port, fills one ring from both and forwards each call to the line
 * now open.
 */
#include "host/named_line.h"

#include <array>
#include <atomic>

#include "host/net_line.h"
#include "host/net_port_name.h"
#include "host/posix_serial_line.h"

namespace trimlex {

namespace {

std::unique_ptr<SerialLine> OnePort(ReceiveRing& ring, const std::string& name) {
  if (IsNetPortName(name)) return std::make_unique<NetLine>(ring, name);
  return std::make_unique<PosixSerialLine>(ring, name, name);
}

// COM1 and COM2 of different kinds: each port its own line, the one last opened in use.
class TwoKindLine : public SerialLine {
 public:
  TwoKindLine(ReceiveRing& ring, const std::string& com1, const std::string& com2)
      : ring_(ring), ports_{OnePort(ring, com1), OnePort(ring, com2)} {}
  OpenResult Open(int port, uint8_t settings) override {
    // The old line closes first, so even a failed open leaves no line in use: sends then return
    // false and the wait is 0.
    Close();
    SerialLine& line = Port(port);
    OpenResult opened = line.Open(port, settings);
    if (opened) open_ = &line;
    return opened;
  }
  void Close() override {
    // The exchange empties open_ before closing, so a second Close finds null and does nothing.
    if (SerialLine* line = open_.exchange(nullptr)) line->Close();
  }
  void ReleaseOnSignal() override {
    if (SerialLine* line = open_.load()) line->ReleaseOnSignal();
  }
  bool SendByte(uint8_t b) override {
    SerialLine* line = open_.load();
    return line != nullptr && line->SendByte(b);
  }
  int64_t UsUntilNextByte() const override {
    const SerialLine* line = open_.load();
    return line != nullptr ? line->UsUntilNextByte() : 0;
  }
  void LeaveConfigured(int port, uint8_t settings) override {
    Port(port).LeaveConfigured(port, settings);
  }
  ReceiveRing& Ring() override { return ring_; }

 private:
  // Port 2 picks the second line; any other number falls to the first.
  SerialLine& Port(int port) { return *ports_[port == 2 ? 1 : 0]; }

  ReceiveRing& ring_;
  std::array<std::unique_ptr<SerialLine>, 2> ports_;
  std::atomic<SerialLine*> open_{nullptr};  // atomic, as ReleaseOnSignal may read it on any thread
};

}  // namespace

std::unique_ptr<SerialLine> MakeNamedLine(ReceiveRing& ring, const std::string& com1,
                                          const std::string& com2) {
  // PosixSerialLine takes both paths itself, so no wrapper is needed.
  if (!IsNetPortName(com1) && !IsNetPortName(com2))
    return std::make_unique<PosixSerialLine>(ring, com1, com2);
  if (com1 == com2) return std::make_unique<NetLine>(ring, com1);
  return std::make_unique<TwoKindLine>(ring, com1, com2);
}

}  // namespace trimlex
