#pragma once
// The real clock: the monotonic clock, with waits that sleep until the deadline or until a key
// or a received byte arrives. The serial receive side calls Notify after every byte it stores.

#include "host/clock.h"

namespace trimlex {

class ReceiveRing;
class Terminal;

class RealClock : public Clock {
 public:
  RealClock();
  ~RealClock() override;
  RealClock(const RealClock&) = delete;
  RealClock& operator=(const RealClock&) = delete;

  // The sources a wait can be ended by; either may be null.
  void Attach(Terminal* terminal, ReceiveRing* ring) {
    terminal_ = terminal;
    ring_ = ring;
  }
  // Wakes a wait for received data. Safe from any thread and from a signal handler.
  void Notify();
  int WakeFd() const { return wakeFd_; }

  int64_t NowUs() override;
  void WaitUntil(int64_t deadlineUs, Wake wake) override;
  std::tm LocalTime() override;

 private:
  bool Ready(Wake wake);
  void DrainWake();

  int wakeFd_ = -1;
  Terminal* terminal_ = nullptr;
  ReceiveRing* ring_ = nullptr;
};

}  // namespace trimlex
