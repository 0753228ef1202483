#pragma once
// The pace of a line's transmitter, like the UART's holding register: the next byte is taken once
// the line has at most the character before it still to carry. A line keeps to it so the program
// never runs ahead of the wire, even where the device (a pseudo-terminal, a terminal server's
// socket) keeps what it is given to itself.

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace trimlex {

inline int64_t MonotonicUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

class LinePace {
 public:
  // A line just opened whose characters last `charUs`.
  void Start(int64_t charUs) {
    charUs_ = charUs;
    lineFreeUs_ = 0;
  }
  // Waits until the holding register is free.
  void WaitForHoldingRegister() const {
    const int64_t takeAtUs = TakesNextAtUs();
    if (MonotonicUs() >= takeAtUs) return;
    const timespec at{static_cast<time_t>(takeAtUs / 1'000'000),
                      static_cast<long>(takeAtUs % 1'000'000 * 1000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }
  // A byte was handed to the device now.
  void Sent() { lineFreeUs_ = std::max(MonotonicUs(), lineFreeUs_) + charUs_; }
  // Microseconds from now until the holding register is free.
  int64_t UsUntilNextByte() const { return std::max<int64_t>(TakesNextAtUs() - MonotonicUs(), 0); }

 private:
  // When the holding register is free again: the byte before it has begun to go.
  int64_t TakesNextAtUs() const { return lineFreeUs_ - charUs_; }

  int64_t charUs_ = 0;
  int64_t lineFreeUs_ = 0;  // when the line has carried the last byte written (monotonic us)
};

}  // namespace trimlex
