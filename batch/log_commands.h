#pragma once
// The batch commands of the production log: `log list`, `log summary`, `log export` and
// `log report`, which read the log and never write it, `log serials`, the serial numbers'
// counters (which burns the numbers of programs that are gone), `log sync`, which sends
// what waits for the floor's server and writes only what the sender writes, and `log serve`, the
// live floor page (read-only).

#include <CLI/CLI.hpp>

#include "batch/command_line.h"

namespace trimlex::batch {

// Adds `log` with its sub-commands list, summary, export, report, serials, sync and serve.
void AddLogCommand(CLI::App& app, const HostSide& host, BatchCommands& commands);

}  // namespace trimlex::batch
