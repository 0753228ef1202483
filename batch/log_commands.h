#pragma once
// The batch commands of the production log: `log list`, `log summary`, `log export` and
// `log report`, which read the log and never write it.

#include <CLI/CLI.hpp>
#include <string>

namespace trimlex::batch {

// What the log commands' options say.
struct LogOptions {
  std::string Log;  // the log file; the one the settings name when empty
  std::string Since, Until, Device, File, Lot, Bench, Result, Operation;
  std::string By = "day", Shifts = "06:00,14:00,22:00", Html;
  bool Json = false, Csv = false;
};

// Adds the log's subcommands under `log`, their options into `options`.
void AddLogCommands(CLI::App& log, LogOptions& options);

// Runs the log subcommand that was parsed under `log` and returns the exit status.
int RunLogCommand(const CLI::App& log, const LogOptions& options);

}  // namespace trimlex::batch
