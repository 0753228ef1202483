// A station of many slots against as many trimlex8-sim processes, for a while in real time: no
// slot waits for another. Every pause of the protocol on every slot's line (a wait that nothing
// but its deadline ends) is timed against its deadline; the longest overrun on any slot is the
// figure (goal: under 2 ms). The slots program a 32-byte image on the QM310 round after round.
// Usage: station_pauses PATH-TO-trimlex8-sim [SLOTS] [SECONDS]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fstream>
#include "batch/chip_options.h"
#include "batch/ending.h"
#include "batch/station.h"
#include "host/clock.h"
#include "host/serial_line.h"

namespace trimlex {
namespace {

constexpr std::string_view kImage =
    ":200000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20D0\r\n"
    ":00000001FF\r\n";

// The longest overrun of a pause, and how many pauses were timed, over every slot.
struct Overruns {
  std::mutex Mutex;
  int64_t LongestUs = 0;
  int64_t Pauses = 0;
  int64_t Over2Ms = 0;  // pauses that overran by 2 ms or more
  void Add(int64_t us) {
    const std::lock_guard lock(Mutex);
    LongestUs = std::max(LongestUs, us);
    ++Pauses;
    Over2Ms += us >= 2000 ? 1 : 0;
  }
};

// The slot's clock, timing each pause against its deadline.
class TimedClock : public Clock {
 public:
  TimedClock(Clock& inner, Overruns& overruns) : inner_(inner), overruns_(overruns) {}
  int64_t NowUs() override { return inner_.NowUs(); }
  void WaitUntil(int64_t deadlineUs, Wake wake) override {
    inner_.WaitUntil(deadlineUs, wake);
    if (!wake.Key && !wake.Data && deadlineUs != kForever)
      overruns_.Add(std::max<int64_t>(0, inner_.NowUs() - deadlineUs));
  }
  std::tm LocalTime() override { return inner_.LocalTime(); }

 private:
  Clock& inner_;
  Overruns& overruns_;
};

class TimedWire : public batch::ProgrammerWire {
 public:
  TimedWire(std::unique_ptr<batch::ProgrammerWire> inner, Overruns& overruns)
      : inner_(std::move(inner)), clock_(inner_->clock(), overruns) {}
  Clock& clock() override { return clock_; }
  SerialLine& line() override { return inner_->line(); }

 private:
  std::unique_ptr<batch::ProgrammerWire> inner_;
  TimedClock clock_;
};

// A trimlex8-sim process and the pseudo-terminal it serves.
struct Sim {
  pid_t Pid = -1;
  std::string Path;
};

Sim StartSim(const char* binary) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* args[] = {const_cast<char*>(binary), nullptr};
  Sim sim;
  if (posix_spawn(&sim.Pid, binary, &actions, nullptr, args, environ) != 0) sim.Pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  for (char ch = 0; read(out[0], &ch, 1) == 1 && ch != '\n';)
    sim.Path += ch;
  close(out[0]);
  return sim;
}

int Main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: station_pauses PATH-TO-trimlex8-sim [SLOTS] [SECONDS]\n");
    return 2;
  }
  const size_t slots = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 16;
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
  std::vector<Sim> sims;
  batch::StationPlan plan;
  for (size_t i = 0; i < slots; ++i) {
    sims.push_back(StartSim(argv[1]));
    plan.Slots.push_back({"", sims.back().Path, ""});
  }
  char folder[] = "/tmp/station-pauses-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  std::ofstream("A.HEX") << kImage;
  batch::ChipOptions o;
  o.Device = "QM310";
  o.File = "A.HEX";
  o.Quiet = true;
  o.Log.Off = true;
  batch::ChipCommand c;
  if (batch::Compose("program", o, {}, batch::Ending("program", false), c) != 0) return 1;
  Overruns overruns;
  const batch::WireMaker host = batch::HostWire({});
  const batch::WireMaker timed =
      [&](const batch::ChipCommand& slot,
          std::string& problem) -> std::unique_ptr<batch::ProgrammerWire> {
    auto inner = host(slot, problem);
    if (!inner) return nullptr;
    return std::make_unique<TimedWire>(std::move(inner), overruns);
  };
  const int devNull = open("/dev/null", O_RDONLY);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int rounds = 0, failed = 0;
  while (std::chrono::steady_clock::now() < end) {
    failed += batch::RunStation(c, plan, timed, devNull) != 0 ? 1 : 0;
    ++rounds;
  }
  for (const Sim& sim : sims) {
    kill(sim.Pid, SIGTERM);
    waitpid(sim.Pid, nullptr, 0);
  }
  std::remove("A.HEX");
  if (chdir("/") == 0) rmdir(folder);
  std::printf("%-58s %14s   goal %s\n",
              (std::to_string(slots) + " slots, " + std::to_string(seconds) +
               " s: longest pause overrun, any slot")
                  .c_str(),
              (std::to_string(overruns.LongestUs / 1000.0).substr(0, 5) + " ms").c_str(), "< 2 ms");
  std::printf("%-58s %14lld   (%d rounds, %d failed)\n", "pauses timed",
              static_cast<long long>(overruns.Pauses), rounds, failed);
  std::printf("%-58s %14lld\n", "pauses that overran by 2 ms or more",
              static_cast<long long>(overruns.Over2Ms));
  return 0;
}

}  // namespace
}  // namespace trimlex

int main(int argc, char** argv) {
  return trimlex::Main(argc, argv);
}
