#pragma once
// Context help: numbered topics shown in a framed pop-up. ShowHelp waits until a key is pressed
// and leaves that key unread for its caller.

namespace trimlex {

struct Program;

void ShowHelp(Program& p, int topic);
// Writes the text of one topic into the current console window from its top-left corner.
void WriteHelpTopic(Program& p, int topic);

}  // namespace trimlex
