/*
 * Feeds chip after chip through the automatic sequence of one rig, counting passes, failures and
 * wrong chips. RunSoak hangs two callbacks on the rig before Run starts: PassEnded counts and
 * checks a finished chip, and NextChip loads blanks until the count `chips`, which both share,
 * reaches the target.
 */
#include "bench/rig/soak.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "bench/rig/chip_rig.h"

namespace trimlex::rig {

long ResidentKb() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  // The file counts in pages: 500 resident pages of 4096 bytes give 2000 KB.
  return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

int OpenFds() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int n = 0;
  while (readdir(dir) != nullptr)
    ++n;
  closedir(dir);
  return n - 3;  // ".", ".." and the descriptor of the listing itself
}

namespace {

// A small program of a few records, the same for every chip.
std::vector<uint8_t> SoakImage(uint64_t seed, int romSize) {
  NoiseRandom r(seed);
  std::vector<uint8_t> image(static_cast<size_t>(romSize), 0xFF);
  for (int run = 0; run < 4; ++run) {
    const int at = static_cast<int>(r.Next() % static_cast<uint64_t>(romSize - 64));
    // The modulus 0xFF yields 0 to 254, so no byte of a run looks unprogrammed.
    for (int k = 0; k < 48; ++k)
      image[static_cast<size_t>(at + k)] = static_cast<uint8_t>(r.Next() % 0xFF);
  }
  return image;
}

}  // namespace

SoakResult RunSoak(const SoakConfig& config, const std::function<void(const SoakSample&)>& sample) {
  RigSetup setup;
  setup.Device = config.Device;
  setup.Sim.GangMode = config.Gang;
  setup.VerifyAll = config.VerifyAll;
  Rig rig(setup);
  const std::vector<uint8_t> image = SoakImage(config.Seed, rig.RomSize());
  rig.LoadBuffer(image);
  rig.Greet();

  SoakResult result;
  int chips = 0;
  const std::vector<uint8_t> blank(image.size(), 0xFF);
  auto takeSample = [&] {
    SoakSample s;
    s.Chips = chips;
    s.RssKb = ResidentKb();
    s.Fds = OpenFds();
    s.ClockEvents = rig.Host.Clock.PendingEvents();
    s.SimQueued = rig.Sim.Queued();
    s.RingBytes = static_cast<size_t>(std::max(0, rig.Line.Ring().Count()));
    s.Transcript = rig.Line.Transcript().size();
    s.VirtualSeconds = rig.Host.Clock.NowUs() / 1000000;
    sample(s);
  };
  rig.Front.PassEnded = [&](bool completed) {
    ++chips;
    if (completed) {
      ++result.Passed;
      for (int socket = 0; socket < rig.Sim.Sockets(); ++socket) {
        const auto& rom = rig.Sim.Chip(socket).Rom;
        // Counts sockets, not passes, so one gang pass can add several.
        if (!std::equal(image.begin(), image.end(), rom.begin())) ++result.Wrong;
      }
    } else {
      ++result.Failed;
    }
    rig.Line.ClearTranscript();  // the test line's own record, not a queue of the station
    // 10000 chips sampled every 1000 give 11 samples, as the last chip meets two of the tests but
    // is sampled once. SampleEvery must not be zero.
    if (chips == 1 || chips % config.SampleEvery == 0 || chips == config.Chips) takeSample();
  };
  rig.Front.NextChip = [&] {
    if (chips >= config.Chips) return false;
    for (int socket = 0; socket < rig.Sim.Sockets(); ++socket)
      rig.LoadChip(blank, socket);
    return true;
  };
  // Allows 600 virtual seconds a chip and one chip to spare. The product is formed in 64 bits, as
  // 10001 chips already make about 6e12 microseconds.
  const OpOutcome out = rig.Run(OpKind::Auto, int64_t{config.Chips + 1} * 600 * 1000000);
  result.Hung = out.Hang || out.Crash;
  return result;
}

}  // namespace trimlex::rig
