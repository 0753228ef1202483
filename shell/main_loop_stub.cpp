// Placeholder until the main loop lands.
#include "shell/main_loop.h"
#include "shell/program.h"

namespace trimlex {
int Main(Program&) {
  return 0;
}
// A failed allocation is not caught: std::bad_alloc goes to the caller, so false is never
// returned.
bool AllocateRomBuffer(Program& p) {
  p.buf.RomBuffer.assign(kRomBufferSize, 0xFF);
  return true;
}
void InitialiseProgrammer(Program&) {}
void CheckFirmware(Program&, bool&, bool& firmwareOk) {
  firmwareOk = true;
}
// Answers quit at once, without waiting.
void IdleWait(Program&, bool& quit, bool&) {
  quit = true;
}
void QuitPrompt(Program&, bool& quit) {
  quit = true;
}
void MainLoop(Program&) {}
void ShutDown(Program&) {}
}  // namespace trimlex
