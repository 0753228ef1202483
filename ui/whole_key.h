#pragma once
// A key as the screens read it: a plain character, or an extended key with its scan code (both
// codes taken from the keyboard, so a function key never leaves its scan code behind to act as a
// letter).

#include <cstdint>

#include "host/console.h"
#include "host/keys.h"

namespace trimlex {

struct WholeKey {
  bool Extended = false;
  uint8_t Code = 0;
  bool Is(uint8_t plain) const { return !Extended && Code == plain; }
  bool IsScan(uint8_t scan) const { return Extended && Code == scan; }
  // Esc, Q, q, X, x and F10: the keys that leave a menu.
  bool Leaves() const {
    return Is(key::kEsc) || Is('Q') || Is('q') || Is('X') || Is('x') || IsScan(key::kF10);
  }
  // Y or y: an extended key is never a yes.
  bool IsYes() const { return Is('y') || Is('Y'); }
};

inline WholeKey ReadWholeKey(Console& con) {
  const uint8_t first = con.ReadKey();
  if (first != key::kExtended) return WholeKey{false, first};
  return WholeKey{true, con.ReadKey()};
}

}  // namespace trimlex
