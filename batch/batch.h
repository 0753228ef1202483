#pragma once
// Batch mode: chip and file commands from a script, with an exit status that says what went
// wrong. A command word as the first argument after the host options selects it; everything
// after the word belongs to the batch command line.

#include <string>
#include <string_view>
#include <vector>

#include "batch/chip_commands.h"
#include "host/host_options.h"

namespace trimlex::batch {

bool IsCommandWord(std::string_view word);

// The message for a mistyped command word (one with no '.' or '/' at most two edits from a
// command word, that is neither a device nor a package) first among the full screen's arguments
// of `options`; empty when there is none.
std::string MistypedCommand(const HostOptions& options);

// Runs the batch command line `args` (the command word first) and returns the exit status.
// `makeLine` makes the serial line of the host options when a command needs the programmer;
// `log` is the production log as the host options set it.
int Run(const std::vector<std::string>& args, const HostSerialOptions& serial,
        const HostLogOptions& log, const LineMaker& makeLine);

}  // namespace trimlex::batch
