/*
 * Gathers one line byte by byte with the termination signals blocked, rechecking the noted signal
 * before each wait and keeping that hold until return.
 */
#include "host/operator_line.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace trimlex {

namespace {

// Holds SIGINT, SIGTERM and SIGHUP back while it lives; Open() is the mask that lets them in.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
      sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  const sigset_t* Open() const { return &before_; }

 private:
  sigset_t before_{};
};

}  // namespace

LineRead ReadOperatorLine(int fd, const std::atomic<int>& noted, std::string& line) {
  line.clear();
  const HeldSignals held;
  while (noted == 0) {
    pollfd in{fd, POLLIN, 0};
    // The earlier mask is swapped in atomically with the wait, so a signal pending since the check
    // of noted interrupts it and the loop checks again.
    if (ppoll(&in, 1, nullptr, held.Open()) < 0) {
      if (errno == EINTR) continue;
      return LineRead::End;
    }
    char ch = 0;
    const ssize_t got = read(fd, &ch, 1);
    if (got < 0 && errno == EINTR) continue;
    // End of input or a read error after "ab" still yields Line; with nothing gathered it yields
    // End.
    if (got <= 0) return line.empty() ? LineRead::End : LineRead::Line;
    if (ch == '\n') return LineRead::Line;
    line += ch;
  }
  return LineRead::Signal;
}

}  // namespace trimlex
