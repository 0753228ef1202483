#pragma once
// Options of the Linux host: every argument that begins with "--" is one, taken out before the
// program reads its own command line, which keeps the other arguments in their order.

#include <string>
#include <vector>

#include "host/host_serial.h"

namespace trimlex {

struct HostOptions {
  HostSerialOptions serial;
  bool help = false;
  bool version = false;
  std::string unknown;              // the first unknown "--" option, empty when none
  std::vector<std::string> others;  // the program's own arguments, in order
};

HostOptions ParseHostOptions(const std::vector<std::string>& args);

// The texts printed for --help and --version.
std::string HostUsage();
std::string HostVersion();

}  // namespace trimlex
