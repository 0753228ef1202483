#pragma once
// The serial receive ring: 8192 bytes, filled by the receiving side (the I/O thread of the
// device line, or the simulated programmer) and emptied by the program. One slot always stays
// free: a byte that arrives while 8191 are unread is lost. Every update holds the lock.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

namespace trimlex {

class ReceiveRing {
 public:
  static constexpr int kSize = 8192;

  // Receiving side. Returns false when the ring was full and the byte was lost.
  bool Push(uint8_t b);
  // Called (outside the lock) after every Push that stored a byte; the real host uses it to
  // wake the program's wait.
  void SetOnPush(std::function<void()> onPush);
  // Called (inside the lock, on the receiving side's thread) with every byte that reaches the
  // ring, stored or lost; the wire trace reads the received bytes here. Nothing when empty.
  void SetTap(std::function<void(uint8_t)> tap);

  // Program side.
  bool DataWaiting() const;
  bool ReadByte(uint8_t& b);  // false and b = 0 when empty
  void Flush();               // discards every unread byte, count := 0
  void ResetCounters();       // count := 0
  int Count() const;          // unread bytes as counted (see ResetCounters)

 private:
  mutable std::mutex mutex_;
  std::array<uint8_t, kSize> ring_{};
  int head_ = 0;
  int tail_ = 0;
  int count_ = 0;
  std::function<void()> onPush_;
  std::function<void(uint8_t)> tap_;
};

}  // namespace trimlex
