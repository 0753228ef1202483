// Arbitrary terminal input through the key decoder. Each 4 input bytes are one unit of a batch:
// a flag byte (bit 0: a curses key code, bit 1: a negative code) and a 24-bit code. Whatever
// arrives, the program must read well-formed PC key codes: every 0 is followed by a scan code,
// and nothing else is 0.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/key_decoder.h"
#include "host/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<trimlex::TermInput> batch;
  for (size_t at = 0; at + 4 <= size; at += 4) {
    const int flags = data[at];
    int code = data[at + 1] | (data[at + 2] << 8) | (data[at + 3] << 16);
    // Curses key codes are small; keep most of them in the range where the keys are.
    if ((flags & 0x01) != 0 && (flags & 0x04) == 0) code %= 0x400;
    if ((flags & 0x02) != 0) code = -code;
    batch.push_back(trimlex::TermInput{code, (flags & 0x01) != 0});
  }
  const std::vector<uint8_t> codes = trimlex::DecodeKeys(batch);
  if (codes.size() > 2 * batch.size()) std::abort();
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] != trimlex::key::kExtended) continue;
    if (i + 1 == codes.size() || codes[i + 1] == 0) std::abort();
    ++i;
  }
  return 0;
}
