#include "host/signals.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>

#include "host/serial_line.h"
#include "host/terminal.h"

namespace trimlex {

namespace {

constexpr std::array<int, 3> kLeaveSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::array<int, 3> kOtherSignals = {SIGTSTP, SIGCONT, SIGWINCH};

// The state the handlers share with the program.
struct SignalRecord {
  Terminal* terminal = nullptr;
  SerialLine* line = nullptr;
  TerminalReset reset;
  int wakeFd = -1;
  std::atomic<int> leaveSignal{0};
  std::atomic<bool> suspend{false};
  std::atomic<bool> resumed{false};
  std::array<struct sigaction, NSIG> previous{};
};

SignalRecord& Record() {
  static SignalRecord record;
  return record;
}

void Wake() {
  const int saved = errno;
  const uint64_t one = 1;
  if (Record().wakeFd >= 0) (void)!write(Record().wakeFd, &one, sizeof one);
  errno = saved;
}

// Async-signal-safe: only tcsetattr and write.
void RestoreFromHandler() {
  const TerminalReset& r = Record().reset;
  if (r.fd < 0) return;
  tcsetattr(r.fd, TCSANOW, &r.saved);
  (void)!write(r.fd, r.bytes.data(), r.length);
}

void OnLeave(int sig) {
  int none = 0;
  if (!Record().leaveSignal.compare_exchange_strong(none, sig)) {
    // The program did not get to the first one: it may be stuck. `none` now holds the first.
    RestoreFromHandler();
    _exit(128 + none);
  }
  Wake();
}

void OnSuspend(int) {
  Record().suspend = true;
  Wake();
}

void OnContinue(int) {
  Record().resumed = true;
  Wake();
}

// The size change is the terminal library's to handle; the wake lets a waiting program see it.
void OnResize(int sig) {
  const struct sigaction& before = Record().previous[static_cast<size_t>(sig)];
  if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL &&
      before.sa_handler != SIG_IGN)
    before.sa_handler(sig);
  Wake();
}

void OnCrash(int sig) {
  RestoreFromHandler();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, &Record().previous[static_cast<size_t>(sig)]);
}

void Suspend(SignalRecord& r) {
  r.terminal->Restore();
  std::fflush(stdout);
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // stops here until SIGCONT
  Install(SIGTSTP, OnSuspend, SA_RESTART);
  r.resumed = true;
}

}  // namespace

SignalHandling::SignalHandling(Terminal& terminal, int wakeFd) {
  SignalRecord& r = Record();
  r.terminal = &terminal;
  r.reset = terminal.Reset();
  r.wakeFd = wakeFd;
  for (int sig : kLeaveSignals)
    Install(sig, OnLeave, SA_RESTART);
  for (int sig : kCrashSignals)
    Install(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
  Install(SIGTSTP, OnSuspend, SA_RESTART);
  Install(SIGCONT, OnContinue, SA_RESTART);
  Install(SIGWINCH, OnResize, SA_RESTART);
}

SignalHandling::~SignalHandling() {
  SignalRecord& r = Record();
  auto restore = [&r](int sig) { sigaction(sig, &r.previous[static_cast<size_t>(sig)], nullptr); };
  for (int sig : kLeaveSignals)
    restore(sig);
  for (int sig : kCrashSignals)
    restore(sig);
  for (int sig : kOtherSignals)
    restore(sig);
  r.terminal = nullptr;
  r.line = nullptr;
  r.wakeFd = -1;
  r.reset = TerminalReset{};
}

void SignalHandling::CloseOnLeave(SerialLine* line) {
  Record().line = line;
}

void ServiceSignals() {
  SignalRecord& r = Record();
  if (r.terminal == nullptr) return;
  if (const int sig = r.leaveSignal.load(); sig != 0) LeaveOnSignal(sig);
  if (r.suspend.exchange(false)) Suspend(r);
  if (r.resumed.exchange(false)) r.terminal->Resume();
}

void LeaveOnSignal(int sig) {
  if (SerialLine* line = Record().line; line != nullptr) line->Close();
  if (Terminal* t = Record().terminal; t != nullptr) t->Restore();
  std::fflush(stdout);
  _exit(128 + sig);
}

}  // namespace trimlex
