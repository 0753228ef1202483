#pragma once
// A fresh headless program for one fuzz input, with the device and codec modes taken from the
// input's first byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devices/device_table.h"
#include "tests/support/test_program.h"

namespace trimlex::fuzz {

inline void ApplyModes(Program& p, uint8_t modes) {
  p.shell.CurrentDevice = static_cast<int16_t>(modes % kDeviceCount + 1);
  p.buf.DecryptOnRead = (modes & 0x20) != 0;
  p.shell.Config.EncryptionEnabled = (modes & 0x40) != 0 ? 1 : 0;
  p.buf.SendAllBytes = (modes & 0x80) != 0;
}

// Stops the run when the buffers changed size: the codec must only ever write inside them.
inline void CheckBuffers(const Program& p) {
  if (p.buf.RomBuffer.size() != static_cast<size_t>(kRomBufferSize)) std::abort();
}

}  // namespace trimlex::fuzz
