#pragma once
// Small helpers shared by the buffer tests.

#include <cstdint>
#include <string>
#include <vector>

#include "shell/program.h"
#include "tests/support/test_program.h"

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

// Records every text that stands on one screen row while the program waits (messages that are
// cleared before the program returns), sampled every 20 ms of virtual time for a minute.
class RowWatch {
 public:
  RowWatch(TestProgram& t, int row) : t_(t), row_(row) { Sample(); }
  const std::vector<std::string>& Seen() const { return seen_; }

 private:
  void Sample() {
    std::string text = t_.Row(row_);
    const size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? ""
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (!text.empty() && (seen_.empty() || seen_.back() != text)) seen_.push_back(text);
    const int64_t now = t_.host.clock.NowUs();
    if (now < kWatchUs) t_.host.clock.Schedule(now + 20000, [this] { Sample(); });
  }
  static constexpr int64_t kWatchUs = 60'000'000;
  TestProgram& t_;
  int row_;
  std::vector<std::string> seen_;
};

}  // namespace trimlex::test
