// The program on a Linux terminal: host options, the real terminal, clock, speaker and serial
// line, the signal handling, then the program itself.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/host_options.h"
#include "host/host_serial.h"
#include "host/real_clock.h"
#include "host/receive_ring.h"
#include "host/screen.h"
#include "host/serial_line.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "shell/main_loop.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  using namespace trimlex;
  const HostOptions options = ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.unknown.empty()) {
    std::fprintf(stderr, "trimlex9: unknown option %s (try --help)\n", options.unknown.c_str());
    return 2;
  }
  if (options.help || options.version) {
    std::fputs((options.help ? HostUsage() : HostVersion()).c_str(), stdout);
    return 0;
  }

  RealClock clock;
  ReceiveRing ring;
  ring.SetOnPush([&clock] { clock.Notify(); });
  std::unique_ptr<Terminal> terminal = Terminal::Start(STDIN_FILENO, STDOUT_FILENO);
  if (terminal == nullptr) {
    std::fputs("trimlex9: needs a terminal for its input and output\n", stderr);
    return 1;
  }
  clock.Attach(terminal.get(), &ring);
  int code = 0;
  {
    SignalHandling signals(*terminal, clock.WakeFd());
    Screen screen;
    TerminalSpeaker speaker;
    Console console(screen, *terminal, *terminal, clock, speaker);
    std::unique_ptr<SerialLine> line = MakeHostSerialLine(options.serial, ring);
    signals.CloseOnLeave(line.get());
    Program p(console, *line);
    p.shell.Arguments = options.others;
    code = Main(p);
    signals.CloseOnLeave(nullptr);
    terminal->Restore();
  }
  return code;
}
