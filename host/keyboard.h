#pragma once
// The keyboard as the program sees it: a queue of PC key codes (see keys.h).

#include <cstdint>

namespace trimlex {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a key code is waiting. Never blocks; may take input the terminal already has.
  virtual bool KeyPressed() = 0;
  // Takes the oldest waiting key code; 0 when none is waiting. Never blocks.
  virtual uint8_t TakeKey() = 0;
};

}  // namespace trimlex
