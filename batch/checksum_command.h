#pragma once
// `checksum`: the buffer checksum of each file as the status line shows it, and its SHA-256.

#include <CLI/CLI.hpp>

#include "batch/command_line.h"

namespace trimlex::batch {

void AddChecksumCommand(CLI::App& app, BatchCommands& commands);

}  // namespace trimlex::batch
