#pragma once
// Options of the Linux host: every argument that begins with "--" is one, taken out before the
// program reads its own command line, which keeps the other arguments in their order.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trimlex {

// The serial line of the running program: the device paths behind COM1 and COM2, or, with
// --simulate, the built-in simulated programmer on COM1; and the file of the wire trace when
// --trace= asks for one.
struct HostSerialOptions {
  std::string Com1 = "/dev/ttyS0";
  std::string Com2 = "/dev/ttyS1";
  bool Simulate = false;
  std::optional<std::string> Trace;
  std::string SimChip;  // --sim-chip=FILE: the simulated chip lasts in FILE; none when empty
  // --sim-deaf=WORDS: the chip commands the simulated programmer does not hear, as the
  // simulator reads them (ParseDeafSpec); none when empty.
  std::string SimDeaf = {};
};

// The production log as the command line sets it: --log=PATH, --no-log, --bench, --operator,
// --lot and --log-drain. What is not given comes from the log's settings file and the environment.
struct HostLogOptions {
  std::optional<std::string> Path;
  bool Off = false;
  std::optional<std::string> Bench;
  std::optional<std::string> Operator;
  std::optional<std::string> Lot;
  std::optional<std::string> Drain = {};  // --log-drain=SECONDS
};

struct HostOptions {
  HostSerialOptions Serial;
  HostLogOptions Log;
  bool Help = false;
  bool Version = false;
  std::string Unknown;              // the first unknown "--" option, empty when none
  std::vector<std::string> Others;  // the program's own arguments, in order
  // A batch command line: the command word that came first after the host options and every
  // argument after it, which the host does not read. Empty for the full-screen program.
  std::vector<std::string> Batch;
};

// `isCommandWord` tells the words that select batch mode when one comes first after the host
// options.
HostOptions ParseHostOptions(const std::vector<std::string>& args,
                             bool (*isCommandWord)(std::string_view) = nullptr);

// The one-line message for an unknown option, its control bytes escaped.
std::string UnknownOptionMessage(std::string_view option);

// The texts printed for --help and --version.
std::string HostUsage();
std::string HostVersion();

}  // namespace trimlex
