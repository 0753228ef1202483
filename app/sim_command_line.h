#pragma once
// The command line of the standalone simulated programmer: the conditions it starts in and
// where to link its pseudo-terminal.

#include <string>
#include <string_view>
#include <vector>

#include "sim/programmer_sim.h"

namespace trimlex {

struct SimCommandLine {
  SimOptions Sim;
  std::string LinkPath;  // empty: no link
  bool Help = false;
  std::string Error;  // the argument that was not understood; empty when all were
};

SimCommandLine ParseSimCommandLine(const std::vector<std::string_view>& args);

// The one-line messages for an argument that was not understood and for a link that could not
// be made, their control bytes escaped.
std::string SimOptionMessage(std::string_view arg);
std::string SimLinkMessage(std::string_view path);

// The text of --help.
extern const std::string_view kSimUsage;

}  // namespace trimlex
