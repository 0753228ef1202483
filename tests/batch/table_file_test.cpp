// The encryption table a script gives: whole, or refused with the fault in the screen's words.

#include "batch/table_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "devices/device_table.h"
#include "host/hex_text.h"
#include "tests/buffers/buffers_test_support.h"

namespace trimlex {
namespace {

using test::TempCurrentDir;

// A data record of `count` bytes of `value` at `address`, with its line end.
std::string Record(int address, int count, uint8_t value) {
  // A record's bytes, checksum included, must add up to 0 modulo 256. The type byte is 00, so it
  // is left out of the sum. For 32 bytes of 0x5A at address 0 the sum is 32 + 2880 = 0xB60, which
  // gives checksum A0.
  int sum = count + (address >> 8) + (address & 0xFF) + count * value;
  std::string text = ":" + HexText(static_cast<uint16_t>(count), 2) +
                     HexText(static_cast<uint16_t>(address), 4) + "00";
  for (int i = 0; i < count; ++i)
    text += HexText(value, 2);
  // The outer mask matters when the low byte of the sum is 0: 32 bytes of 0xFF add up to 0x2000,
  // and 256 has to become 00 to fit two digits.
  return text + HexText(static_cast<uint16_t>((256 - (sum & 0xFF)) & 0xFF), 2) + "\r\n";
}

const std::string kEnd = ":00000001FF\r\n";

TEST(LoadTableFile, TakesAWholeTableAndNamesEveryFault) {
  struct Case {
    const char* What;
    int Device;
    // False leaves T.ENC unwritten, which is a different case from an empty file.
    bool File;  // there is a file
    std::string Text;
    std::string Error;
  };
  const Case cases[] = {
      {"32-byte table", 1, true, Record(0, 32, 0x5A) + kEnd, ""},
      {"64-byte table", 3, true, Record(0, 32, 0x5A) + Record(32, 32, 0x5A) + kEnd, ""},
      {"64 bytes for a 32-byte table", 1, true, Record(0, 32, 0x5A) + Record(32, 32, 0x5A) + kEnd,
       "File Exceeds 32 bytes."},
      {"65 bytes for a 64-byte table", 3, true,
       Record(0, 32, 0x5A) + Record(32, 32, 0x5A) + Record(64, 1, 0x5A) + kEnd,
       "File Exceeds 64 bytes."},
      {"no end record", 1, true, Record(0, 32, 0x5A), "No Terminator Record Found"},
      {"checksum error", 1, true, ":10000000" + std::string(32, '1') + "00\r\n" + kEnd,
       "Encryption File Checksum Error"},
      {"bad digit", 1, true, ":0200000011:1ED\r\n" + kEnd, "Bad record"},
      {"nothing but 0xFF", 1, true, Record(0, 32, 0xFF) + kEnd, "Encryption Buffer Empty"},
      {"no file", 1, false, "", "File not found"},
  };
  for (const Case& c : cases) {
    // Each case gets a new directory, so the "no file" case can't find a T.ENC left by an earlier
    // one.
    TempCurrentDir dir;
    if (c.File) dir.WriteFile("T.ENC", c.Text);
    const batch::TableFile t = batch::LoadTableFile("T.ENC", c.Device);
    EXPECT_EQ(t.Error, c.Error) << c.What;
    // A refused file must leave none of its bytes behind: keeping the first 32 of 64 bytes for
    // device 1 would count 32 here, not 0.
    const int loaded = c.Error.empty() ? EncryptionTableSize(c.Device) : 0;
    EXPECT_EQ(std::count(t.Table.begin(), t.Table.end(), 0x5A), loaded) << c.What;
  }
}

}  // namespace
}  // namespace trimlex
