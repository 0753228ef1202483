/*
 * Lets an error message stand until time or a key ends it, taking extended keys whole so no second
 * code reaches the next reader.
 */
#include "ui/error_pause.h"

namespace trimlex {

namespace {
uint8_t TakeWholeKey(Console& con) {
  const uint8_t key = con.ReadKey();
  if (key == 0) con.ReadKey();
  return key;
}
}  // namespace

uint8_t ErrorPause(const Ui& ui, int stepMs) {
  const int steps = ui.ErrorDisplayTime;
  if (steps == 0) return TakeWholeKey(ui.Con);
  // The bound is inclusive: ErrorDisplayTime 10 at 180 ms gives 11 steps, 1980 ms.
  for (int step = 0; step <= steps; ++step) {
    ui.Con.DelayMs(stepMs);
    if (ui.Con.KeyPressed()) return TakeWholeKey(ui.Con);
  }
  return 0;
}

}  // namespace trimlex
