/*
 * Checks that RealClock never returns before a deadline when nothing else can end the wait, and
 * that a byte pushed by another thread ends a wait without one.
 */
#include "host/real_clock.h"

#include <gtest/gtest.h>

#include <thread>

#include "host/receive_ring.h"

namespace trimlex {
namespace {

TEST(RealClock, APauseLastsUntilItsDeadline) {
  RealClock clock;
  const int64_t deadline = clock.NowUs() + 3000;
  clock.WaitUntil(deadline, Wake{});
  EXPECT_GE(clock.NowUs(), deadline);
}

TEST(RealClock, AByteStoredByAnotherThreadEndsAWaitForData) {
  RealClock clock;
  ReceiveRing ring;
  // Set before the thread starts, so the push cannot miss the callback. The byte may still arrive
  // before the wait begins, and the wait must notice that too.
  ring.SetOnPush([&clock] { clock.Notify(); });
  clock.Attach(nullptr, &ring);
  std::thread receiver([&ring] { ring.Push(0x42); });
  clock.WaitUntil(kForever, Wake{.Key = false, .Data = true});  // returns only on the byte
  receiver.join();
  EXPECT_TRUE(ring.DataWaiting());
}

TEST(RealClock, AWaitForDataEndsAtTheDeadlineWhenNothingArrives) {
  RealClock clock;
  ReceiveRing ring;
  clock.Attach(nullptr, &ring);
  const int64_t deadline = clock.NowUs() + 2000;
  clock.WaitUntil(deadline, Wake{.Key = false, .Data = true});
  EXPECT_GE(clock.NowUs(), deadline);
}

}  // namespace
}  // namespace trimlex
