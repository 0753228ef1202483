#pragma once
// Small helpers shared by the buffer tests.

#include <cstdint>
#include <string>
#include <vector>

#include "shell/program.h"

namespace trimlex::test {

// Puts `bytes` into the ROM buffer from `address`.
inline void Poke(Program& p, int address, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    p.buf.RomBuffer[static_cast<size_t>(address) + i] = bytes[i];
}

// A device number with the given ROM size.
inline int16_t DeviceWithRom(int romSize) {
  switch (romSize) {
    case 4096:
      return 1;
    case 8192:
      return 2;
    case 16384:
      return 6;
    case 32768:
      return 3;
    default:
      return 10;
  }
}

}  // namespace trimlex::test
