// Placeholder until the help system lands: waits for the key like the real pop-up.
#include "shell/program.h"
#include "ui/help.h"

namespace trimlex {
void ShowHelp(Program& p, int) {
  p.con.WaitForKey();
}
void WriteHelpTopic(Program&, int) {}
}  // namespace trimlex
