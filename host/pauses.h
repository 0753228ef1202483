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
  // A pause of `ms` that lasts at least `atLeastUs` as well: a pause before a send covers the
  // time the line would make that send wait, in one sleep; the next pause chains to the end of
  // `ms` all the same.
  virtual void DelayMs(int ms, int64_t atLeastUs = 0) = 0;
};

// Pauses on `clock`, `beforeEach` called before each one (none: nothing is). Consecutive pauses
// with only a moment of work between them are chained to the previous deadline, so the wake-up
// latency of each sleep does not add up.
class PauseClock : public Pauses {
 public:
  explicit PauseClock(Clock& clock, std::function<void()> beforeEach = {})
      : clock_(clock), beforeEach_(std::move(beforeEach)) {}
  void DelayMs(int ms, int64_t atLeastUs = 0) override;

 private:
  static constexpr int64_t kChainWindowUs = 500;
  Clock& clock_;
  std::function<void()> beforeEach_;
  int64_t lastDeadlineUs_ = -kChainWindowUs - 1;
};

}  // namespace trimlex
