#pragma once
// `devices`: the devices the programmer serves, as a table or as one JSON array.

#include <CLI/CLI.hpp>

#include "batch/command_line.h"

namespace trimlex::batch {

void AddDevicesCommand(CLI::App& app, BatchCommands& commands);

}  // namespace trimlex::batch
