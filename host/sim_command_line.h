#pragma once
// The command line of the standalone simulated programmer: the conditions it starts in and
// where to link its pseudo-terminal.

#include <string>
#include <string_view>
#include <vector>

#include "sim/programmer_sim.h"

namespace trimlex {

struct SimCommandLine {
  SimOptions sim;
  std::string linkPath;  // empty: no link
  bool help = false;
  std::string error;  // the argument that was not understood; empty when all were
};

SimCommandLine ParseSimCommandLine(const std::vector<std::string_view>& args);

// The text of --help.
extern const std::string_view kSimUsage;

}  // namespace trimlex
