// trimlex8-sim: the simulated TRIMLEX8 on a pseudo-terminal. It prints the device path (one
// line) and serves until SIGINT or SIGTERM; SIGUSR1 makes the programmer announce a reset.

#include <signal.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "app/sim_command_line.h"
#include "app/sim_socket.h"
#include "host/pty_server.h"
#include "sim/chip_file.h"
#include "sim/line_noise.h"
#include "sim/programmer_sim.h"

int main(int argc, char** argv) {
  using namespace trimlex;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (IsSocketCommand(args)) {
    std::string error;
    const int code = RunSocketCommand(args, error);
    std::fputs(error.c_str(), stderr);
    return code;
  }
  const SimCommandLine line = ParseSimCommandLine(args);
  if (!line.Error.empty()) {
    std::fputs(SimOptionMessage(line.Error).c_str(), stderr);
    return 2;
  }
  if (line.Help) {
    std::fwrite(kSimUsage.data(), 1, kSimUsage.size(), stdout);
    return 0;
  }

  // The signals are taken by sigwait below; every thread started from here on blocks them.
  sigset_t signals;
  sigemptyset(&signals);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
    sigaddset(&signals, sig);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  ProgrammerSim sim(line.Sim);
  // The simulator made a missing chip file; one it cannot read or that holds no chip is said.
  if (const std::string problem = ChipFileProblem(line.Sim.ChipFile); !problem.empty()) {
    std::fprintf(stderr, "trimlex8-sim: %s\n", problem.c_str());
    return 1;
  }
  LineNoise noise(sim, line.Noise);
  const auto server = PtyServer::Create(noise);
  if (!server) {
    std::perror("trimlex8-sim: no pseudo-terminal");
    return 1;
  }
  if (!line.LinkPath.empty() && !server->LinkAt(line.LinkPath)) {
    std::fputs(SimLinkMessage(line.LinkPath).c_str(), stderr);
    return 1;
  }
  server->Start();
  std::printf("%s\n", server->SlavePath().c_str());
  std::fflush(stdout);

  for (;;) {
    int sig = 0;
    if (sigwait(&signals, &sig) != 0) continue;
    if (sig != SIGUSR1) break;
    server->Post([&sim](int64_t nowUs) { sim.AnnounceReset(nowUs); });
  }
  server->Stop();
  return 0;
}
