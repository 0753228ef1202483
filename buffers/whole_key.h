#pragma once
// Keys as the buffer screens read them: a plain character, or an extended key with its scan
// code (both codes taken from the keyboard).

#include <cstdint>

#include "host/keys.h"
#include "shell/program.h"

namespace trimlex {

struct WholeKey {
  bool extended = false;
  uint8_t code = 0;
  bool Is(uint8_t plain) const { return !extended && code == plain; }
  bool IsScan(uint8_t scan) const { return extended && code == scan; }
  // Esc, Q, q, X, x and F10: the keys that leave a menu.
  bool Leaves() const {
    return Is(key::kEsc) || Is('Q') || Is('q') || Is('X') || Is('x') || IsScan(key::kF10);
  }
};

inline WholeKey ReadWholeKey(Program& p) {
  const uint8_t first = p.con.ReadKey();
  if (first != key::kExtended) return WholeKey{false, first};
  return WholeKey{true, p.con.ReadKey()};
}

}  // namespace trimlex
