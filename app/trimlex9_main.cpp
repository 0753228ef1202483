// The program on a Linux terminal: host options, the real terminal, clock, speaker and serial
// line, the signal handling, then the program itself.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/host_serial.h"
#include "batch/batch.h"
#include "host/console.h"
#include "host/host_options.h"
#include "host/real_clock.h"
#include "host/receive_ring.h"
#include "host/screen.h"
#include "host/serial_line.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "host/wire_trace.h"
#include "shell/main_loop.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  using namespace trimlex;
  const HostOptions options =
      ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), batch::IsCommandWord);
  if (!options.Unknown.empty()) {
    std::fputs(UnknownOptionMessage(options.Unknown).c_str(), stderr);
    return 2;
  }
  if (!options.Batch.empty() && !options.Help && !options.Version)
    return batch::Run(options.Batch, options.Serial, options.Log, [&options](ReceiveRing& ring) {
      return MakeHostSerialLine(options.Serial, ring);
    });
  if (options.Help || options.Version) {
    std::fputs((options.Help ? HostUsage() : HostVersion()).c_str(), stdout);
    return 0;
  }

  RealClock clock;
  ReceiveRing ring;
  ring.SetOnPush([&clock] { clock.Notify(); });
  std::string problem;
  std::unique_ptr<WireTrace> trace;
  if (options.Serial.Trace && !(trace = WireTrace::Open(*options.Serial.Trace, clock, problem))) {
    std::fprintf(stderr, "trimlex9: %s\n", problem.c_str());
    return 2;
  }
  std::unique_ptr<Terminal> terminal =
      Terminal::Start(STDIN_FILENO, STDOUT_FILENO, nullptr, &problem);
  if (terminal == nullptr) {
    std::fprintf(stderr, "trimlex9: %s\n", problem.c_str());
    return 1;
  }
  clock.Attach(terminal.get(), &ring);
  int code = 0;
  {
    SignalHandling signals(*terminal, clock.WakeFd());
    Screen screen;
    TerminalSpeaker speaker;
    Console console(screen, *terminal, *terminal, clock, speaker);
    std::unique_ptr<SerialLine> line =
        WithTrace(MakeHostSerialLine(options.Serial, ring), std::move(trace));
    signals.CloseOnLeave(line.get());
    Program p(console, *line);
    p.Shell.Arguments = options.Others;
    code = Main(p);
    signals.CloseOnLeave(nullptr);
    terminal->Restore();
  }
  return code;
}
