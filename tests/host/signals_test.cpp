#include "host/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

#include "host/real_clock.h"
#include "host/receive_ring.h"
#include "host/screen.h"
#include "host/serial_line.h"
#include "host/terminal.h"

namespace trimlex {
namespace {

// A line that tells through a pipe how the program let go of it: "C" for a close, "R" for a
// release from a signal handler (a write to a pipe is async-signal-safe).
class TellingLine : public SerialLine {
 public:
  TellingLine(ReceiveRing& ring, int tellFd) : ring_(ring), tellFd_(tellFd) {}
  OpenResult Open(int, uint8_t) override { return {OpenFault::kNoDevice, ""}; }
  void Close() override { Tell('C'); }
  void ReleaseOnSignal() override { Tell('R'); }
  bool SendByte(uint8_t) override { return false; }
  void LeaveConfigured(int, uint8_t) override {}
  ReceiveRing& Ring() override { return ring_; }

 private:
  void Tell(char c) const { (void)!::write(tellFd_, &c, 1); }
  ReceiveRing& ring_;
  int tellFd_;
};

// The scheduling state of a process: 'S' while it sleeps in a system call, 'Z' once it ended.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 'Z' : text[close + 2];
}

std::string Drained(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<size_t>(n));
  return out;
}

struct Ending {
  int Status = 0;
  std::string Told;      // what the line was told
  std::string Terminal;  // what the program wrote to its terminal
};

// Runs the program's signal handling in a child on a pseudo-terminal of 80 x 25; `block` is
// where the child then sleeps, until SIGTERM arrives there.
Ending TerminatedWhile(void (*block)(RealClock&, int)) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_GE(master, 0);
  grantpt(master);
  unlockpt(master);
  int tell[2];
  int never[2];  // nothing is ever written to never[1]
  EXPECT_EQ(::pipe2(tell, O_NONBLOCK), 0);
  EXPECT_EQ(::pipe(never), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(20);  // a child the signal does not end dies of SIGALRM instead
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    winsize size{};
    size.ws_col = kScreenCols;
    size.ws_row = kScreenRows;
    ::ioctl(slave, TIOCSWINSZ, &size);
    std::unique_ptr<Terminal> terminal = Terminal::Start(slave, slave, "xterm-256color");
    if (terminal == nullptr) ::_exit(2);
    RealClock clock;
    ReceiveRing ring;
    clock.Attach(nullptr, &ring);
    TellingLine line(ring, tell[1]);
    SignalHandling signals(*terminal, clock.WakeFd());
    signals.CloseOnLeave(&line);
    block(clock, never[0]);
    ::_exit(0);
  }
  while (ProcessState(child) != 'S' && ProcessState(child) != 'Z')
    ::usleep(1000);
  ::kill(child, SIGTERM);
  Ending e;
  ::waitpid(child, &e.Status, 0);
  e.Told = Drained(tell[0]);
  e.Terminal = Drained(master);
  for (int fd : {master, tell[0], tell[1], never[0], never[1]})
    ::close(fd);
  return e;
}

TEST(Signals, TheFirstTerminationSignalEndsTheProgramWhereverItWaits) {
  const struct {
    const char* Where;
    void (*Block)(RealClock&, int);
    std::string Told;
  } cases[] = {
      // Acted on as the wait returns: the line is closed as usual.
      {"in a wait for events",
       [](RealClock& clock, int) { clock.WaitUntil(kForever, Wake{.Key = false, .Data = true}); },
       "C"},
      // A call that is restarted after the handler and never returns: the handler ends it.
      {"in a call that never returns",
       [](RealClock&, int fd) {
         char c;
         (void)!::read(fd, &c, 1);
       },
       "R"},
  };
  for (const auto& c : cases) {
    const Ending e = TerminatedWhile(c.Block);
    ASSERT_TRUE(WIFEXITED(e.Status)) << c.Where << ": ended by signal " << WTERMSIG(e.Status);
    EXPECT_EQ(WEXITSTATUS(e.Status), 128 + SIGTERM) << c.Where;
    EXPECT_EQ(e.Told, c.Told) << c.Where;
    EXPECT_NE(e.Terminal.rfind("\x1b[?1049l"), std::string::npos)
        << c.Where << ": the alternate screen is left";
  }
}

}  // namespace
}  // namespace trimlex
