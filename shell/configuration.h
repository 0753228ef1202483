#pragma once
// Loading the settings at start-up: resets the program's state, reads TRIMLEX9.CFG (or takes the
// defaults), turns the record's start-up choices into presets and applies the command line.

namespace trimlex {

struct Program;

void LoadConfiguration(Program& p);

}  // namespace trimlex
