#pragma once
// The command line of the program: a hex file name, "/COM" with a port, the package and device
// keywords and "/C", applied over the settings.

namespace trimlex {

struct Program;

void ParseCommandLine(Program& p);

}  // namespace trimlex
