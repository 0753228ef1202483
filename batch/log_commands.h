#pragma once
// The batch commands of the production log: `log list`, `log summary`, `log export` and
// `log report`, which read the log and never write it, `log serials`, the serial numbers'
// counters (which burns the numbers of programs that are gone), and `log sync`, which sends
// what waits for the floor's server and writes only what the sender writes.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "host/host_options.h"

namespace trimlex::batch {

// What the log commands' options say.
struct LogOptions {
  std::string Log;  // the log file; the one the settings name when empty
  std::string Since, Until, Device, File, Lot, Bench, Result, Operation, Serial;
  std::string By = "day", Shifts = "06:00,14:00,22:00", Html;
  bool Json = false, Csv = false;
  std::optional<std::string> Drain;  // log sync --log-drain
  HostLogOptions Host;               // the host options' log settings, below the command's own
};

// Adds the log's subcommands under `log`, their options into `options`.
void AddLogCommands(CLI::App& log, LogOptions& options);

// Runs the log subcommand that was parsed under `log` and returns the exit status.
int RunLogCommand(const CLI::App& log, LogOptions options);

}  // namespace trimlex::batch
