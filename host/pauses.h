#pragma once
// The pauses of the protocol: the one clock of every pause the programmer's commands and
// records need, so a paced transfer keeps its chained deadlines. The console's pauses flush the
// screen first; a program without a screen pauses on a PauseClock of its own.

#include <cstdint>
#include <functional>
#include <utility>

#include "host/clock.h"

namespace trimlex {

class Pauses {
 public:
  virtual ~Pauses() = default;
  virtual void DelayMs(int ms) = 0;
};

// Pauses on `clock`, `beforeEach` called before each one (none: nothing is). Consecutive pauses
// with only a moment of work between them are chained to the previous deadline, so the wake-up
// latency of each sleep does not add up.
class PauseClock : public Pauses {
 public:
  explicit PauseClock(Clock& clock, std::function<void()> beforeEach = {})
      : clock_(clock), beforeEach_(std::move(beforeEach)) {}
  void DelayMs(int ms) override;

 private:
  static constexpr int64_t kChainWindowUs = 500;
  Clock& clock_;
  std::function<void()> beforeEach_;
  int64_t lastDeadlineUs_ = -kChainWindowUs - 1;
};

}  // namespace trimlex
