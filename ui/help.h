#pragma once
// Context help: numbered topics shown in a framed pop-up. ShowHelp waits until a key is pressed
// and leaves that key unread for its caller.

namespace trimlex {

struct Program;

void ShowHelp(Program& p, int topic);
// Help whose closing key must not act: shows the topic, sets the text colour, then reads and
// drops the key that closed it (both codes of an extended key).
void ShowHelpAndDropKey(Program& p, int topic, int colour);
// Writes the text of one topic into the current console window from its top-left corner.
void WriteHelpTopic(Program& p, int topic);

}  // namespace trimlex
