// Serial schemes: the bytes each form gives a number, and every scheme that is refused.

#include "batch/serial_scheme.h"

#include <gtest/gtest.h>

#include <vector>

namespace trimlex::batch {
namespace {

using Bytes = std::vector<uint8_t>;

SerialScheme Parsed(const char* text) {
  const SchemeParse p = ParseSerialScheme(text);
  EXPECT_TRUE(p.Scheme) << text << ": " << p.Error;
  // A refused text gives a default scheme, so that the test goes on instead of reading an empty
  // optional.
  return p.Scheme.value_or(SerialScheme{});
}

TEST(SerialBytes, EachFormGivesTheNumbersBytes) {
  struct Case {
    const char* Scheme;
    uint64_t Number;
    std::optional<Bytes> Expected;  // none: the number does not fit
  };
  // The binary forms differ in byte order, bcd packs two decimal digits in a byte, and dec and hex
  // put one ASCII character in each. So 3 bytes of bcd hold 123456, while 6 of dec hold 1234
  // padded to 001234. Limits are tried from both sides: 9999 fits 2 bytes of bcd, 10000 does not.
  const Case cases[] = {
      {"0:4:le:0", 0x12345678, Bytes{0x78, 0x56, 0x34, 0x12}},
      {"0:4:be:0", 0x12345678, Bytes{0x12, 0x34, 0x56, 0x78}},
      {"0:1:le:0", 255, Bytes{0xFF}},
      {"0:1:be:0", 256, std::nullopt},
      {"0:3:be:0", 0xFFFFFF, Bytes{0xFF, 0xFF, 0xFF}},
      {"0:3:le:0", 0x1000000, std::nullopt},
      {"0:8:be:0", 0x7FFFFFFFFFFFFFFF, Bytes{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"0:8:le:0", 0x0102030405060708, Bytes{8, 7, 6, 5, 4, 3, 2, 1}},
      {"0:3:bcd:0", 123456, Bytes{0x12, 0x34, 0x56}},
      {"0:3:bcd:0", 1000, Bytes{0x00, 0x10, 0x00}},
      {"0:2:bcd:0", 9999, Bytes{0x99, 0x99}},
      {"0:2:bcd:0", 10000, std::nullopt},
      {"0:8:bcd:0", 9999999999999999, Bytes(8, 0x99)},
      {"0:6:dec:0", 1234, Bytes{'0', '0', '1', '2', '3', '4'}},
      {"0:4:dec:0", 9999, Bytes{'9', '9', '9', '9'}},
      {"0:4:dec:0", 10000, std::nullopt},
      {"0:1:dec:0", 0, Bytes{'0'}},
      {"0:4:hex:0", 0xBEEF, Bytes{'B', 'E', 'E', 'F'}},
      {"0:6:hex:0", 0xABC, Bytes{'0', '0', '0', 'A', 'B', 'C'}},
      {"0:2:hex:0", 0x100, std::nullopt},
      {"0:8:hex:0", 0xFFFFFFFF, Bytes(8, 'F')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SerialBytes(Parsed(c.Scheme), c.Number), c.Expected)
        << c.Scheme << " number " << c.Number;
}

TEST(SerialBytes, ArePutAtTheAddressAndNowhereElse) {
  std::vector<uint8_t> rom(0x1000, 0xFF);
  PutSerial(Parsed("0x0FFC:4:be:0"), 0x01020304, rom);
  EXPECT_EQ(Bytes(rom.end() - 4, rom.end()), (Bytes{1, 2, 3, 4}));
  // None of the four bytes written is 0xFF, so exactly four fewer remain when nothing else was
  // touched.
  EXPECT_EQ(std::count(rom.begin(), rom.end(), 0xFF), 0x1000 - 4);
  EXPECT_EQ(SerialBytesText(Parsed("0x0FFC:4:be:0"), 1000), "00 00 03 E8 at $0FFC");
}

TEST(ParseSerialScheme, ReadsEveryFieldInDecimalOrHex) {
  const SerialScheme s = Parsed("0x0ff0:4:bcd:0x10:3:100");
  EXPECT_EQ(s.Address, 0x0FF0u);
  EXPECT_EQ(s.Length, 4);
  EXPECT_EQ(s.Format, SerialFormat::Bcd);
  EXPECT_EQ(s.First, 16u);
  EXPECT_EQ(s.Step, 3u);
  EXPECT_EQ(s.Last, 100u);
  // 4080 is 0x0FF0 in decimal. With only four fields the step is 1 and there is no last number,
  // rather than a last of 0.
  const SerialScheme plain = Parsed("4080:2:dec:7");
  EXPECT_EQ(plain.Address, 4080u);
  EXPECT_EQ(plain.Step, 1u);
  EXPECT_FALSE(plain.Last);
}

TEST(ParseSerialScheme, RefusesMalformedSchemesSayingWhy) {
  // The error must name the field at fault. 0x100000000 is one past a 32-bit address,
  // 0x8000000000000000 one past the largest signed 64-bit number, and 99999999999999999999 is more
  // than 64 bits hold, so a reader that wraps would take it for a smaller number. The final case
  // shows that a space before a digit is refused as well.
  const std::pair<const char*, const char*> cases[] = {
      {"", "4 to 6 fields"},
      {"0x10:4:be", "4 to 6 fields"},
      {"0x10:4:be:1:1:9:9", "4 to 6 fields"},
      {"0x10:0:be:1", "LEN is 1 to 8"},
      {"0x10:9:be:1", "LEN is 1 to 8"},
      {"0x10:4:BE:1", "FORMAT is"},
      {"0x10:4:base64:1", "FORMAT is"},
      {"0xG0:4:be:1", "ADDR"},
      {"-1:4:be:1", "ADDR"},
      {"0x100000000:4:be:1", "ADDR"},
      {"0x10:4:be:", "FIRST"},
      {"0x10:4:be:1x", "FIRST"},
      {"0x10:4:be:0x8000000000000000", "FIRST"},
      {"0x10:4:be:99999999999999999999", "FIRST"},
      {"0x10:4:be:1:0", "STEP"},
      {"0x10:4:be:1:-1", "STEP"},
      {"0x10:4:be:10:1:9", "LAST is below FIRST"},
      {"0x10:4:be:1: 1", "STEP"},
  };
  for (const auto& [text, why] : cases) {
    const SchemeParse p = ParseSerialScheme(text);
    EXPECT_FALSE(p.Scheme) << text;
    EXPECT_NE(p.Error.find(why), std::string::npos) << text << ": " << p.Error;
  }
}

TEST(SchemeProblem, RefusesWhatDoesNotFitTheDeviceOrTheFile) {
  std::vector<uint8_t> rom(0x1000, 0xFF);
  rom[0x100] = 0x00;  // the file defines this byte
  struct Case {
    const char* Scheme;
    bool Overwrite;
    const char* Problem;  // empty: the scheme may be used
  };
  // Four bytes at 0x0FFD end at 0x1000, one past the ROM. Eight at 0xFFFFFFFF would end at 6 if
  // the sum wrapped in 32 bits, and must still be refused. Four at 0x00FE reach 0x0101 and cross
  // the defined 0x0100, which only Overwrite allows. Two bytes of dec hold at most 99.
  const Case cases[] = {
      {"0x0FFC:4:be:1", false, ""},
      {"0x0FFD:4:be:1", false, "$0FFD..$1000 is outside the device's ROM ($0000..$0FFF)"},
      {"0x1000:1:be:1", false, "outside the device's ROM"},
      {"0xFFFFFFFF:8:be:1", false, "outside the device's ROM"},
      {"0x00FE:4:le:1", false, "defines the byte at $0100"},
      {"0x00FE:4:le:1", true, ""},
      {"0x0101:4:le:1", false, ""},
      {"0x0200:2:dec:100", false, "first serial number 100 does not fit in 2 bytes of dec"},
      {"0x0200:2:dec:1:1:100", false, "last serial number 100 does not fit"},
      {"0x0200:2:dec:1:1:99", false, ""},
      {"0x0200:1:le:0:1:255", false, ""},
  };
  for (const Case& c : cases) {
    const std::string problem = SchemeProblem(Parsed(c.Scheme), rom, c.Overwrite);
    // The empty text is compared whole, because find would report it as present in any problem and
    // the case would pass regardless.
    if (*c.Problem == '\0') {
      EXPECT_EQ(problem, "") << c.Scheme;
    } else {
      EXPECT_NE(problem.find(c.Problem), std::string::npos) << c.Scheme << ": " << problem;
    }
  }
}

}  // namespace
}  // namespace trimlex::batch
