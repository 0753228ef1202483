#pragma once
// The command lines of the commands that work on the chip in the programmer: info, blank, erase,
// program, verify, read, secure, auto and encrypt, each with the options of batch/chip_options.h
// and those of its own.

#include <CLI/CLI.hpp>

#include "batch/command_line.h"

namespace trimlex::batch {

// Adds the chip commands in the order the help lists them.
void AddProgrammerCommands(CLI::App& app, const HostSide& host, BatchCommands& commands);

}  // namespace trimlex::batch
