/*
 * Turns each pause into an absolute deadline, chained to the previous one.
 */
#include "host/pauses.h"

#include <algorithm>

namespace trimlex {

void PauseClock::DelayMs(int ms, int64_t atLeastUs) {
  if (ms <= 0) return;
  if (beforeEach_) beforeEach_();
  const int64_t now = clock_.NowUs();
  const bool chained = now >= lastDeadlineUs_ && now - lastDeadlineUs_ < kChainWindowUs;
  // Last deadline 5000, now 5200: a 1 ms pause ends at 6000, not 6200.
  const int64_t deadline = (chained ? lastDeadlineUs_ : now) + static_cast<int64_t>(ms) * 1000;
  clock_.WaitUntil(std::max(deadline, now + atLeastUs), Wake{});
  lastDeadlineUs_ = deadline;
}

}  // namespace trimlex
