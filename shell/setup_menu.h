#pragma once
// The setup menu (F9) and its key bar.

namespace trimlex {

struct Program;

void DrawSetupBar(Program& p);
void SetupMenu(Program& p);

}  // namespace trimlex
