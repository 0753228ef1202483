#pragma once
// Small helpers shared by the buffer tests.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/hex_text.h"
#include "shell/program.h"
#include "tests/support/test_program.h"

namespace trimlex::test {

// Puts `bytes` into the ROM buffer from `address`.
inline void Poke(Program& p, int address, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    p.Buf.RomBuffer[static_cast<size_t>(address) + i] = bytes[i];
}

// A record in the standard form, from its address, bytes and type (a data record by default).
inline std::string Record(int address, const std::vector<uint8_t>& bytes, uint8_t type = 0) {
  int sum = static_cast<int>(bytes.size()) + (address >> 8) + (address & 0xFF) + type;
  std::string data;
  for (uint8_t b : bytes) {
    sum += b;
    data += HexText(b, 2);
  }
  return ":" + HexText(static_cast<uint16_t>(bytes.size()), 2) +
         HexText(static_cast<uint16_t>(address), 4) + HexText(type, 2) + data +
         HexText(static_cast<uint16_t>((256 - (sum & 0xFF)) & 0xFF), 2);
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
// cleared before the program returns), sampled every 20 ms of virtual time for a minute. The
// samples live as long as the program's clock may still call for them.
class RowWatch {
 public:
  RowWatch(TestProgram& t, int row) : seen_(std::make_shared<std::vector<std::string>>()) {
    Sample(t, row, seen_);
  }
  const std::vector<std::string>& Seen() const { return *seen_; }

 private:
  static void Sample(TestProgram& t, int row,
                     const std::shared_ptr<std::vector<std::string>>& seen) {
    std::string text = t.Row(row);
    const size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? ""
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (!text.empty() && (seen->empty() || seen->back() != text)) seen->push_back(text);
    const int64_t now = t.Host.Clock.NowUs();
    if (now < kWatchUs)
      t.Host.Clock.Schedule(now + 20000, [&t, row, seen] { Sample(t, row, seen); });
  }
  static constexpr int64_t kWatchUs = 60'000'000;
  std::shared_ptr<std::vector<std::string>> seen_;
};

}  // namespace trimlex::test
