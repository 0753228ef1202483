#pragma once
// Signals of the running program.
//  - SIGINT, SIGTERM, SIGHUP end the program with 128 + the signal. One that arrives while the
//    program waits for events (inside a ServicedWait) only notes itself and wakes the wait; when
//    the wait returns, ServiceSignals closes the serial line named by CloseOnLeave (so that the
//    device is left as a normal close leaves it, not in exclusive use), gives the terminal back
//    and ends the program. One that arrives anywhere else, where the program may be inside a
//    call that does not return (a system call the signal interrupts is restarted, so nothing
//    would ever act on it), and a second one before the program got to the first, end the
//    program from the handler: the line is released (SerialLine::ReleaseOnSignal), the saved
//    terminal settings and the terminal's reset bytes are written, and the process ends.
//  - SIGTSTP: the terminal is given back and the program stops; on SIGCONT it takes the
//    terminal again and redraws it. Both are acted on at the program's next wait.
//  - SIGWINCH: the terminal draws the Screen again in full (or its notice to enlarge the
//    terminal) for the new size.
//  - SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT: the handler restores the saved terminal settings
//    and writes the terminal's reset bytes, then the signal's default action runs.
//  A program without a screen (a batch command) takes SignalNotes instead: SIGINT, SIGTERM and
//  SIGHUP only note themselves, and the system call they interrupt returns, so that a wait for
//  the operator's line ends at once.
// Signal handlers can only reach state of static duration, so this file keeps the one record
// they share; it is filled by SignalHandling and cleared when that goes.

#include <atomic>

namespace trimlex {

class SerialLine;
class Terminal;

class SignalHandling {
 public:
  // Installs the handlers. `wakeFd` is an eventfd the program's waits watch (RealClock).
  SignalHandling(Terminal& terminal, int wakeFd);
  ~SignalHandling();
  // The line to close when a signal ends the program; nullptr for none. It must stay alive
  // until it is replaced or this goes.
  void CloseOnLeave(SerialLine* line);
  SignalHandling(const SignalHandling&) = delete;
  SignalHandling& operator=(const SignalHandling&) = delete;
};

// The termination signals noted for the work in hand, which stops at its next check of `noted`
// (0 while no signal arrived; the last one to arrive otherwise). The handlers before are put
// back when this goes. Not together with SignalHandling.
class SignalNotes {
 public:
  explicit SignalNotes(std::atomic<int>& noted);
  ~SignalNotes();
  SignalNotes(const SignalNotes&) = delete;
  SignalNotes& operator=(const SignalNotes&) = delete;
};

// Marks a wait for events that is followed by ServiceSignals, and that a signal ends early
// (through the wake-up event or by interrupting it). A termination signal during one is left to
// ServiceSignals.
class ServicedWait {
 public:
  ServicedWait();
  ~ServicedWait();
  ServicedWait(const ServicedWait&) = delete;
  ServicedWait& operator=(const ServicedWait&) = delete;
};

// Acts on the signals noted since the last call. Nothing when none arrived or no
// SignalHandling is installed.
void ServiceSignals();

// True once after each change of the terminal's size noted since the last call.
bool TakeResize();

// Gives the terminal back and ends the program as if `sig` had arrived (the terminal hung up).
[[noreturn]] void LeaveOnSignal(int sig);

}  // namespace trimlex
