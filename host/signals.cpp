/*
 * Notes signals in one static SignalRecord and leaves the longer work to ServiceSignals. A handler
 * sets an atomic flag and writes to the wake descriptor; the wait then ends, and ServiceSignals
 * takes the flags and calls the Terminal. Under SignalHandling, crashes and termination signals
 * outside a ServicedWait are dealt with in the handler itself, from the reset data copied in by
 * the constructor.
 */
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
  trimlex::Terminal* Terminal = nullptr;
  std::atomic<SerialLine*> Line{nullptr};
  std::atomic<bool> InServicedWait{false};
  TerminalReset Reset;
  int WakeFd = -1;
  std::atomic<int> LeaveSignal{0};
  std::atomic<bool> Suspend{false};
  std::atomic<bool> Resumed{false};
  std::atomic<bool> Resized{false};
  std::atomic<std::atomic<int>*> Noted{nullptr};  // of SignalNotes
  std::array<struct sigaction, NSIG> Previous{};
};

// Both installing constructors call this before their first handler is in place, so the static is
// not first built inside a handler.
SignalRecord& Record() {
  static SignalRecord record;
  return record;
}

void Wake() {
  // A handler can run between a failed call and the check of errno, so the write must not change
  // it.
  const int saved = errno;
  const uint64_t one = 1;
  if (Record().WakeFd >= 0) (void)!write(Record().WakeFd, &one, sizeof one);
  errno = saved;
}

// Async-signal-safe: only tcsetattr and write.
void RestoreFromHandler() {
  const TerminalReset& r = Record().Reset;
  if (r.Fd < 0) return;
  tcsetattr(r.Fd, TCSANOW, &r.Saved);
  (void)!write(r.Fd, r.Bytes.data(), r.Length);
}

[[noreturn]] void LeaveFromHandler(int sig) {
  if (SerialLine* line = Record().Line.load(); line != nullptr) line->ReleaseOnSignal();
  RestoreFromHandler();
  _exit(128 + sig);
}

void OnLeave(int sig) {
  SignalRecord& r = Record();
  int first = 0;
  // On failure `first` receives the signal already stored, so SIGINT followed by SIGTERM exits
  // with 130, not 143.
  if (!r.LeaveSignal.compare_exchange_strong(first, sig)) {
    LeaveFromHandler(first);  // the program did not get to the first one: it may be stuck
  }
  // Outside a serviced wait the program may be inside a call that does not return.
  if (!r.InServicedWait) LeaveFromHandler(sig);
  Wake();
}

void OnSuspend(int) {
  Record().Suspend = true;
  Wake();
}

void OnContinue(int) {
  Record().Resumed = true;
  Wake();
}

// The terminal library takes the new size in its own handler; the note and the wake let the
// program redraw at once, whatever it is waiting for.
void OnResize(int sig) {
  const struct sigaction& before = Record().Previous[static_cast<size_t>(sig)];
  if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL &&
      before.sa_handler != SIG_IGN)
    before.sa_handler(sig);
  Record().Resized = true;
  Wake();
}

void OnNote(int sig) {
  if (std::atomic<int>* noted = Record().Noted.load(); noted != nullptr) *noted = sig;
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
  sigaction(sig, &sa, &Record().Previous[static_cast<size_t>(sig)]);
}

void Suspend(SignalRecord& r) {
  r.Terminal->Restore();
  std::fflush(stdout);
  // With OnSuspend still installed, raise would only set the flag again and the program would not
  // stop.
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // stops here until SIGCONT
  Install(SIGTSTP, OnSuspend, SA_RESTART);
  r.Resumed = true;
}

}  // namespace

SignalHandling::SignalHandling(Terminal& terminal, int wakeFd) {
  SignalRecord& r = Record();
  r.Terminal = &terminal;
  r.Reset = terminal.Reset();
  r.WakeFd = wakeFd;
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
  auto restore = [&r](int sig) { sigaction(sig, &r.Previous[static_cast<size_t>(sig)], nullptr); };
  for (int sig : kLeaveSignals)
    restore(sig);
  for (int sig : kCrashSignals)
    restore(sig);
  for (int sig : kOtherSignals)
    restore(sig);
  r.Terminal = nullptr;
  r.Line = nullptr;
  r.WakeFd = -1;
  r.Resized = false;
  r.Reset = TerminalReset{};
}

// Shares the Previous entries with SignalHandling, so building it while that lives would overwrite
// the handlers to put back.
SignalNotes::SignalNotes(std::atomic<int>& noted) {
  Record().Noted = &noted;
  for (int sig : kLeaveSignals)
    Install(sig, OnNote, 0);
}

SignalNotes::~SignalNotes() {
  SignalRecord& r = Record();
  for (int sig : kLeaveSignals)
    sigaction(sig, &r.Previous[static_cast<size_t>(sig)], nullptr);
  r.Noted = nullptr;
}

void SignalHandling::CloseOnLeave(SerialLine* line) {
  Record().Line = line;
}

// A flag, not a count: the end of an inner wait would also clear the mark of the outer one, so
// waits must not nest.
ServicedWait::ServicedWait() {
  Record().InServicedWait = true;
}

ServicedWait::~ServicedWait() {
  Record().InServicedWait = false;
}

void ServiceSignals() {
  SignalRecord& r = Record();
  if (r.Terminal == nullptr) return;
  if (const int sig = r.LeaveSignal.load(); sig != 0) LeaveOnSignal(sig);
  // The exchange clears a flag before it is acted on, so a signal that comes during the work is
  // not lost. Suspend sets Resumed, so the terminal is taken back in this same call.
  if (r.Suspend.exchange(false)) Suspend(r);
  if (r.Resumed.exchange(false)) r.Terminal->Resume();
  if (TakeResize()) r.Terminal->Redraw();
}

// Whoever asks first gets the change: Terminal::Flush calls this too, and a resize it has taken is
// not seen by ServiceSignals.
bool TakeResize() {
  return Record().Resized.exchange(false);
}

void LeaveOnSignal(int sig) {
  if (SerialLine* line = Record().Line.load(); line != nullptr) line->Close();
  if (Terminal* t = Record().Terminal; t != nullptr) t->Restore();
  // _exit does not flush stdio, so pending output is written here.
  std::fflush(stdout);
  _exit(128 + sig);
}

}  // namespace trimlex
