// The soak (bench/rig/soak.h): chips through the automatic sequence in virtual time, one
// programmer socket and a gang of four, with the resident memory, the open descriptors and the
// station's queues every 1,000 chips.
//
//   chip_soak [--chips=N]   (default 10000 each)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bench/rig/soak.h"

int main(int argc, char** argv) {
  using namespace trimlex::rig;
  int chips = 10000;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, 8) == "--chips=") {
      chips = std::atoi(argv[i] + 8);
    } else {
      std::fprintf(stderr, "usage: chip_soak [--chips=N]\n");
      return 2;
    }
  }
  for (bool gang : {false, true}) {
    SoakConfig config;
    config.Chips = chips;
    config.Gang = gang;
    std::printf("%s: %d chips through the automatic sequence\n", gang ? "gang of 4" : "one socket",
                chips);
    std::printf("  chips  RSS KB  fds  clock events  sim queue  ring  virtual h\n");
    const auto started = std::chrono::steady_clock::now();
    const SoakResult r = RunSoak(config, [](const SoakSample& s) {
      std::printf("  %5d  %6ld  %3d  %12zu  %9zu  %4zu  %9.1f\n", s.Chips, s.RssKb, s.Fds,
                  s.ClockEvents, s.SimQueued, s.RingBytes,
                  static_cast<double>(s.VirtualSeconds) / 3600);
      std::fflush(stdout);
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("  passed %d, failed %d, passed with a wrong chip %d, hung %s; %.1f s\n\n",
                r.Passed, r.Failed, r.Wrong, r.Hung ? "yes" : "no", seconds);
  }
  return 0;
}
