#pragma once
// The pause after an error message: ErrorDisplayTime + 1 steps of `stepMs` (180 ms, 200 ms in
// the automatic sequence), ended after the step in which a key is pressed; or, when
// ErrorDisplayTime is 0, a wait for one key. Returns the key read (both codes of an extended
// key are taken; the result is then 0), or 0 when the pause ran out.

#include <cstdint>

#include "ui/windows.h"

namespace trimlex {

uint8_t ErrorPause(const Ui& ui, int stepMs = 180);

}  // namespace trimlex
