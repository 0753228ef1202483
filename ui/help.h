#pragma once
// Context help: topics shown in a framed pop-up. ShowHelp waits until a key is pressed
// and leaves that key unread for its caller.

#include "ui/help_topic.h"
#include "ui/windows.h"

namespace trimlex {

void ShowHelp(const Ui& ui, HelpTopic topic);
// Help whose closing key must not act: shows the topic, sets the text colour, then reads and
// drops the key that closed it (both codes of an extended key).
void ShowHelpAndDropKey(const Ui& ui, HelpTopic topic, Colour colour);
// Writes the text of one topic into the current console window from its top-left corner.
void WriteHelpTopic(Console& con, HelpTopic topic);

}  // namespace trimlex
