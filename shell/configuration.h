#pragma once
// Loading the settings at start-up: resets the program's state, reads TRIMLEX9.CFG (or takes the
// defaults), turns the record's start-up choices into presets and applies the command line.

#include "shell/config_record.h"

namespace trimlex {

struct Program;

// The configuration file's first record, or the default record when there is no file (or
// something other than a regular file has its name).
ConfigRecord ReadConfigFile();

void LoadConfiguration(Program& p);

}  // namespace trimlex
