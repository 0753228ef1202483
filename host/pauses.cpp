#include "host/pauses.h"

namespace trimlex {

void PauseClock::DelayMs(int ms) {
  if (ms <= 0) return;
  if (beforeEach_) beforeEach_();
  const int64_t now = clock_.NowUs();
  const bool chained = now >= lastDeadlineUs_ && now - lastDeadlineUs_ < kChainWindowUs;
  const int64_t deadline = (chained ? lastDeadlineUs_ : now) + static_cast<int64_t>(ms) * 1000;
  clock_.WaitUntil(deadline, Wake{});
  lastDeadlineUs_ = deadline;
}

}  // namespace trimlex
