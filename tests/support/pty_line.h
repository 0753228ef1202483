#pragma once
// Pieces for tests of the device line over a pseudo-terminal: a scripted far end, the line on
// it, and waiting in real time with a limit.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/clock.h"
#include "host/line_peer.h"
#include "host/posix_serial_line.h"
#include "host/pty_server.h"
#include "host/receive_ring.h"

namespace trimlex::test {

// A far end that records what arrives (with the times the line gave) and sends what the test
// queues, one byte whenever the line is free. XOFF stops its stream until XON, as a
// programmer's does. The server thread and the test both touch it: every access holds the lock.
class ScriptPeer : public LinePeer {
 public:
  static constexpr uint8_t kXon = 0x11;
  static constexpr uint8_t kXoff = 0x13;

  void Receive(uint8_t b, int64_t nowUs) override {
    std::lock_guard lock(mutex_);
    if (b == kXoff) held_ = true;
    if (b == kXon) held_ = false;
    received_.push_back(b);
    receivedAtUs_.push_back(nowUs);
  }
  bool Transmit(int64_t nowUs, uint8_t& b) override {
    std::lock_guard lock(mutex_);
    if (held_ || queue_.empty()) return false;
    b = queue_.front();
    queue_.pop_front();
    transmitAtUs_.push_back(nowUs);
    return true;
  }
  int64_t NextTransmitUs() const override {
    std::lock_guard lock(mutex_);
    return held_ || queue_.empty() ? kForever : 0;
  }

  void Queue(const std::string& bytes) {
    std::lock_guard lock(mutex_);
    queue_.insert(queue_.end(), bytes.begin(), bytes.end());
  }
  std::string Received() const {
    std::lock_guard lock(mutex_);
    return {received_.begin(), received_.end()};
  }
  std::vector<int64_t> ReceivedAtUs() const {
    std::lock_guard lock(mutex_);
    return receivedAtUs_;
  }
  std::vector<int64_t> TransmitAtUs() const {
    std::lock_guard lock(mutex_);
    return transmitAtUs_;
  }
  size_t Unsent() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<uint8_t> queue_;
  bool held_ = false;
  std::vector<uint8_t> received_;
  std::vector<int64_t> receivedAtUs_;
  std::vector<int64_t> transmitAtUs_;
};

// A ScriptPeer served on a pseudo-terminal, and a line with COM1 on it (COM2 leads nowhere).
struct PtyLine {
  explicit PtyLine(int64_t charTimeUs = kCharTime9600Us)
      : Server(PtyServer::Create(Peer, charTimeUs)),
        Line(Ring, Server ? Server->SlavePath() : "", "/nonexistent/com2") {
    if (Server) Server->Start();
  }
  ScriptPeer Peer;
  std::unique_ptr<PtyServer> Server;
  ReceiveRing Ring;
  PosixSerialLine Line;
};

// Polls `done` every millisecond until it holds or `limit` passes; true when it held.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Takes every byte waiting in the ring.
inline std::string Drain(ReceiveRing& ring) {
  std::string got;
  uint8_t b = 0;
  while (ring.ReadByte(b))
    got.push_back(static_cast<char>(b));
  return got;
}

}  // namespace trimlex::test
