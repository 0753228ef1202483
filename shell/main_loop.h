#pragma once
// The program's spine: start-up, the main key loop, the firmware guard, the quit prompt and the
// orderly shut-down.

namespace trimlex {

struct Program;

// Runs the whole program: start-up, MainLoop, ShutDown. Returns the exit code.
int Main(Program& p);
bool AllocateRomBuffer(Program& p);
void InitialiseProgrammer(Program& p);
void CheckFirmware(Program& p, bool& quit, bool& firmwareOk);
void IdleWait(Program& p, bool& quit, bool& firmwareOk);
void QuitPrompt(Program& p, bool& quit);
void MainLoop(Program& p);
void ShutDown(Program& p);

}  // namespace trimlex
