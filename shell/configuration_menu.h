#pragma once
// The configuration window of the setup menu.

namespace trimlex {

struct Program;

void ConfigurationMenu(Program& p);

}  // namespace trimlex
