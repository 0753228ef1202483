#include "host/real_clock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

#include "host/receive_ring.h"
#include "host/signals.h"
#include "host/terminal.h"

namespace trimlex {

namespace {

timespec ToTimespec(int64_t us) {
  return timespec{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
}

}  // namespace

RealClock::RealClock() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  // The default slack of 50 us lets a 1 ms pacing step drift; paced transfers need it exact.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

RealClock::~RealClock() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void RealClock::Notify() {
  const uint64_t one = 1;
  (void)!write(wakeFd_, &one, sizeof one);
}

int64_t RealClock::NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::tm RealClock::LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

void RealClock::DrainWake() {
  uint64_t count = 0;
  (void)!read(wakeFd_, &count, sizeof count);
}

bool RealClock::Ready(Wake wake) {
  return (wake.Key && terminal_ != nullptr && terminal_->KeyPressed()) ||
         (wake.Data && ring_ != nullptr && ring_->DataWaiting());
}

void RealClock::WaitUntil(int64_t deadlineUs, Wake wake) {
  const bool watchKeys = wake.Key && terminal_ != nullptr;
  const bool pause = !watchKeys && !wake.Data;
  for (;;) {
    // Drained before the signals are served and the sources tested, so a signal or a byte
    // that comes after them still wakes the poll below. A pause watches no event, so it leaves
    // the event to the next wait that does. A signal ends a sleep or a poll early and is
    // served in the next round.
    if (!pause) DrainWake();
    ServiceSignals();
    if (Ready(wake)) return;
    const int64_t now = NowUs();
    if (now >= deadlineUs) return;
    if (pause) {
      // A pure pause: sleep to the absolute deadline, so consecutive pauses do not drift.
      const timespec at = ToTimespec(deadlineUs);
      const ServicedWait serviced;
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
      continue;
    }
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {watchKeys ? terminal_->InputFd() : -1, POLLIN, 0}};
    const timespec left = ToTimespec(deadlineUs - now);
    const int n = [&] {
      const ServicedWait serviced;
      return ppoll(fds, 2, deadlineUs == kForever ? nullptr : &left, nullptr);
    }();
    if (n > 0 && watchKeys && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
      LeaveOnSignal(SIGHUP);  // the terminal went away
  }
}

}  // namespace trimlex
