#include "ui/error_pause.h"

#include "shell/program.h"

namespace trimlex {

namespace {
uint8_t TakeWholeKey(Console& con) {
  const uint8_t key = con.ReadKey();
  if (key == 0) con.ReadKey();
  return key;
}
}  // namespace

uint8_t ErrorPause(Program& p, int stepMs) {
  const int steps = p.shell.Config.ErrorDisplayTime;
  if (steps == 0) return TakeWholeKey(p.con);
  for (int step = 0; step <= steps; ++step) {
    p.con.DelayMs(stepMs);
    if (p.con.KeyPressed()) return TakeWholeKey(p.con);
  }
  return 0;
}

}  // namespace trimlex
