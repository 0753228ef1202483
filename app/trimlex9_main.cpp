// The program on a Linux terminal: host options, the real terminal, clock, speaker and serial
// line, the signal handling, then the program itself.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/host_serial.h"
#include "batch/batch.h"
#include "batch/job_signature.h"
#include "host/console.h"
#include "host/escape.h"
#include "host/host_options.h"
#include "host/real_clock.h"
#include "host/receive_ring.h"
#include "host/screen.h"
#include "host/serial_line.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "host/wire_trace.h"
#include "log/log_settings.h"
#include "log/production_log.h"
#include "shell/main_loop.h"
#include "shell/program.h"

namespace {

// The records of the session that missed the production log, said once the screen is closed.
void SayUnwrittenRecords(const trimlex::prodlog::ProductionLog& log) {
  if (log.Spooled() > 0)
    std::fprintf(stderr,
                 "trimlex9: %d record(s) not written to the production log %s (%s): kept in %s\n",
                 log.Spooled(), trimlex::EscapeControls(log.Settings().Path).c_str(),
                 trimlex::EscapeControls(log.LastProblem()).c_str(),
                 trimlex::EscapeControls(log.SpoolPath()).c_str());
  if (log.Lost() > 0)
    std::fprintf(
        stderr,
        "trimlex9: %d record(s) lost: neither the production log %s nor its spool took them (%s)\n",
        log.Lost(), trimlex::EscapeControls(log.Settings().Path).c_str(),
        trimlex::EscapeControls(log.LastProblem()).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace trimlex;
  // A file-size limit makes a write that would pass it fail (the log then keeps its record in
  // the spool) instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  const HostOptions options =
      ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), batch::IsCommandWord);
  // A mistyped command word first: the options after it are the command's, not unknown ones.
  if (const std::string typo = batch::MistypedCommand(options); !typo.empty()) {
    std::fprintf(stderr, "trimlex9: %s\n", typo.c_str());
    return 2;
  }
  if (!options.Unknown.empty()) {
    std::fputs(UnknownOptionMessage(options.Unknown).c_str(), stderr);
    return 2;
  }
  if (const std::string problem =
          options.Help || options.Version ? "" : SimOptionsProblem(options.Serial);
      !problem.empty()) {
    std::fprintf(stderr, "trimlex9: %s\n", problem.c_str());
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
  // An operator's station (its trust folder holds a key) runs released jobs only: the full
  // screen, which works on any file, does not start there.
  if (const std::string refused = batch::OutsideJobRefusal(); !refused.empty()) {
    std::fprintf(stderr, "trimlex9: %s\n", refused.c_str());
    return 2;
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
  const prodlog::LogSettings logSettings = prodlog::ResolveLogSettings(options.Log);
  if (const std::string refused = prodlog::ServerSettingsProblem(logSettings); !refused.empty()) {
    std::fprintf(stderr, "trimlex9: %s\n", refused.c_str());
    return 2;
  }
  std::unique_ptr<Terminal> terminal =
      Terminal::Start(STDIN_FILENO, STDOUT_FILENO, nullptr, &problem);
  if (terminal == nullptr) {
    std::fprintf(stderr, "trimlex9: %s\n", problem.c_str());
    return 1;
  }
  clock.Attach(terminal.get(), &ring);
  std::optional<prodlog::ProductionLog> log;
  if (logSettings.Enabled) log.emplace(logSettings);
  // To the floor's server beside the session; its faults are said once the screen is closed.
  if (log) log->SendToFloor(nullptr);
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
    p.Log = log ? &*log : nullptr;
    code = Main(p);
    signals.CloseOnLeave(nullptr);
    terminal->Restore();
  }
  if (log) SayUnwrittenRecords(*log);
  if (log && log->Floor()) {
    const std::string behind = log->BehindMessage(log->EndSending());
    if (!behind.empty()) std::fprintf(stderr, "trimlex9: %s\n", EscapeControls(behind).c_str());
  }
  return code;
}
