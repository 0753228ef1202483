#pragma once
// Time for the whole program: every pause and every time-out. The real clock sleeps to absolute
// deadlines on the monotonic clock; the virtual clock (tests) jumps straight to the next event.

#include <cstdint>
#include <ctime>
#include <limits>

namespace trimlex {

inline constexpr int64_t kForever = std::numeric_limits<int64_t>::max();

// What may end a wait before its deadline.
struct Wake {
  bool Key = false;   // a key code is waiting
  bool Data = false;  // a received byte is waiting in the serial receive ring
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in microseconds.
  virtual int64_t NowUs() = 0;
  // Blocks until the deadline, or earlier when an event named in `wake` is ready (it may already
  // be ready on entry). Never spins.
  virtual void WaitUntil(int64_t deadlineUs, Wake wake) = 0;
  // The local date and time of day (for the header of saved files).
  virtual std::tm LocalTime() = 0;
};

}  // namespace trimlex
