#pragma once
// The soak: chip after chip through the automatic sequence on one station in virtual time, with
// the process's resident memory, its open file descriptors and the length of every queue of the
// station sampled as it goes.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace trimlex::rig {

struct SoakConfig {
  int Chips = 10000;
  bool Gang = false;
  int Device = 1;
  int SampleEvery = 1000;  // chips
  uint64_t Seed = 1;
  bool VerifyAll = true;  // the batch command's default; false verifies the defined bytes only
};

struct SoakSample {
  int Chips = 0;           // chips through so far
  long RssKb = 0;          // resident memory of the process
  int Fds = 0;             // open file descriptors of the process
  size_t ClockEvents = 0;  // events waiting on the virtual clock
  size_t SimQueued = 0;    // bytes the programmer has yet to send
  size_t RingBytes = 0;    // bytes waiting in the receive ring
  size_t Transcript = 0;   // bytes in the line's transcript (cleared after every chip)
  int64_t VirtualSeconds = 0;
};

struct SoakResult {
  int Passed = 0;
  int Failed = 0;
  int Wrong = 0;  // passed with a chip that does not hold the image
  bool Hung = false;
};

// Runs the soak; `sample` is called after the first chip, every SampleEvery chips and at the end.
SoakResult RunSoak(const SoakConfig& config, const std::function<void(const SoakSample&)>& sample);

long ResidentKb();
int OpenFds();

}  // namespace trimlex::rig
