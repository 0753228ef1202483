#pragma once
// A far end for pseudo-terminal tests: it records what arrives (with the times the line gave)
// and sends what the test queues, one byte whenever the line is free. XOFF stops its stream
// until XON, as a programmer's does. The server thread and the test both touch it: every access
// holds the lock.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/clock.h"
#include "sim/line_peer.h"

namespace trimlex::test {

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

}  // namespace trimlex::test
