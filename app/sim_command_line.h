#pragma once
// The command line of the standalone simulated programmer: the conditions it starts in and
// where to link its pseudo-terminal.

#include <string>
#include <string_view>
#include <vector>

#include "sim/line_noise.h"
#include "sim/programmer_sim.h"

namespace trimlex {

struct SimCommandLine {
  SimOptions Sim;
  NoiseOptions Noise;    // the faults of the line in front of the simulator
  std::string LinkPath;  // empty: no link
  bool Help = false;
  std::string Error;  // the argument that was not understood; empty when all were
};

// Applies a noise description to `direction`: comma-separated items flip=RATE, loss=RATE,
// double=RATE (rates per bit for flips, per byte otherwise, from 0 to 1), stall=RATE:MS and
// burst=COUNT:BYTES. False, and `direction` partly changed, when an item is not understood.
bool ParseNoiseSpec(std::string_view spec, NoiseDirection& direction);

SimCommandLine ParseSimCommandLine(const std::vector<std::string_view>& args);

// The one-line messages for an argument that was not understood and for a link that could not
// be made, their control bytes escaped.
std::string SimOptionMessage(std::string_view arg);
std::string SimLinkMessage(std::string_view path);

// The text of --help.
extern const std::string_view kSimUsage;

}  // namespace trimlex
