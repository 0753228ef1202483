#pragma once
// The program's spine: start-up, the main key loop, the firmware guard, the quit prompt and the
// orderly shut-down.

#include "ui/help_topic.h"

namespace trimlex {

struct Program;
struct LinkStatus;

// The help topic of "?" in the main menu: it explains the note beside the result panel when one
// is on screen.
HelpTopic MainMenuHelpTopic(const LinkStatus& link);

// Runs the whole program: start-up, MainLoop, ShutDown. Returns the exit code.
int Main(Program& p);
bool AllocateRomBuffer(Program& p);
void InitialiseProgrammer(Program& p);
// What the firmware guard ended with: `fit` when the programmer's revision suited the chosen
// device at once; `quit` the answer of the quit prompt shown for a revision too old, else
// `quitting` as passed in.
struct FirmwareCheck {
  bool Fit = true;
  bool Quit = false;
};
FirmwareCheck CheckFirmware(Program& p, bool quitting = false);
// Waits while the programmer does not answer, for F9 (another port), "?" or any other key (the
// quit prompt). True when the program is to end.
bool IdleWait(Program& p);
// Asks whether to leave; true when the program is to end: Y ends it, N keeps it running (the
// programmer is greeted again), and a PC comms error ends it in any case. Help leaves the prompt
// with `quitting`, what was decided before it, unchanged: the prompt after a PC comms error may
// follow a Y.
bool QuitPrompt(Program& p, bool quitting = false);
void MainLoop(Program& p);
void ShutDown(Program& p);

}  // namespace trimlex
