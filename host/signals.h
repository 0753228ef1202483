#pragma once
// Signals of the running program. A signal handler may only note what arrived (and wake the
// program's wait); the program acts on it at its next wait, through ServiceSignals:
//  - SIGINT, SIGTERM, SIGHUP: the terminal is given back and the program ends with 128 + the
//    signal (the serial line named by CloseOnLeave is closed first, so that the device is
//    left as a normal close leaves it, not in exclusive use). A second such
//    signal before the program got to it restores the terminal from the handler and ends it.
//  - SIGTSTP: the terminal is given back and the program stops; on SIGCONT it takes the
//    terminal again and redraws it.
//  - SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT: the handler restores the saved terminal settings
//    and writes the terminal's reset bytes, then the signal's default action runs.
// Signal handlers can only reach state of static duration, so this file keeps the one record
// they share; it is filled by SignalHandling and cleared when that goes.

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

// Acts on the signals noted since the last call. Nothing when none arrived or no
// SignalHandling is installed.
void ServiceSignals();

// Gives the terminal back and ends the program as if `sig` had arrived (the terminal hung up).
[[noreturn]] void LeaveOnSignal(int sig);

}  // namespace trimlex
