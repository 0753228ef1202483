#pragma once
// The command line, the setup menu (F9) and the configuration window.

namespace trimlex {

struct Program;

void ParseCommandLine(Program& p);
void DrawSetupBar(Program& p);
void SetupMenu(Program& p);
void ConfigurationMenu(Program& p);

}  // namespace trimlex
