/*
 * Checks the stored form of the configuration record byte by byte, in both directions. Records are
 * encoded to a fixed 271-byte image, compared at literal offsets, and decoded again, also from
 * images that are short, long or damaged. The file tests then show that what lands on disk is that
 * same image, and that a file that does not exist reads as a default record.
 */
#include "ops/config_record.h"

#include <gtest/gtest.h>

#include "tests/support/test_program.h"

namespace trimlex {
namespace {

using test::TempCurrentDir;

// Holds the image in a string so that tests can slice it with substr; the iterator pair keeps the
// zero bytes inside it.
std::string Bytes(const ConfigRecord& r) {
  const auto b = EncodeConfigRecord(r);
  return std::string(b.begin(), b.end());
}

TEST(ConfigRecordLayout, DefaultRecordBytes) {
  const std::string b = Bytes(ConfigRecord{});
  ASSERT_EQ(b.size(), 271u);
  std::string expected(271, '\0');
  expected[264] = 1;   // verify all locations
  expected[265] = 1;   // confirm program
  expected[266] = 1;   // confirm security
  expected[267] = 25;  // error display time, little-endian
  expected[269] = 1;   // prompt on exit
  EXPECT_EQ(b, expected);
}

TEST(ConfigRecordLayout, EveryFieldAtItsOffsetAndBack) {
  ConfigRecord r;
  r.StartPort = 2;
  r.StartDevice = 17;
  r.StartPackage = 2;
  r.ExitParams = 12;
  r.StartHexFile = "C:\\WORK\\PROG.HEX";
  r.VerifyAll = 0;
  r.ConfirmProgram = 0;
  r.ConfirmSecurity = 0;
  // The two bytes differ, so a swapped order would show: 0x0132 is stored as 32 01.
  r.ErrorDisplayTime = 0x0132;
  r.PromptOnExit = 0;
  r.EncryptionEnabled = 1;
  const std::string b = Bytes(r);
  // The explicit length is needed because the literal contains zero bytes, at which a plain C
  // string would end.
  EXPECT_EQ(b.substr(0, 8), std::string("\x02\x00\x11\x00\x02\x00\x0C\x00", 8));
  EXPECT_EQ(static_cast<uint8_t>(b[8]), 16);
  EXPECT_EQ(b.substr(9, 16), "C:\\WORK\\PROG.HEX");
  // The name is a length byte at 8 and up to 255 characters from 9, zero-filled: 9 + 16 = 25, and
  // 25 + 239 = 264, where the flags begin.
  EXPECT_EQ(b.substr(25, 239), std::string(239, '\0'));
  EXPECT_EQ(b.substr(264, 7), std::string("\x00\x00\x00\x32\x01\x00\x01", 7));
  const std::vector<uint8_t> raw(b.begin(), b.end());
  EXPECT_EQ(DecodeConfigRecord(raw), r);
}

TEST(ConfigRecordLayout, ShortLongAndOutOfRangeFiles) {
  ConfigRecord r;
  r.StartDevice = 5;
  r.EncryptionEnabled = 1;
  std::string b = Bytes(r);

  // A longer file: only the first 271 bytes count.
  std::string longer = b + std::string(29, '\x7F');
  EXPECT_EQ(DecodeConfigRecord(std::vector<uint8_t>(longer.begin(), longer.end())), r);

  // A 10-byte file: the fields it holds whole are taken, the rest are defaults.
  const std::string shortFile = b.substr(0, 10);
  ConfigRecord expected;
  // StartDevice at offset 2 lies within the ten bytes; EncryptionEnabled at 270 is cut off and
  // returns to its default.
  expected.StartDevice = 5;
  EXPECT_EQ(DecodeConfigRecord(std::vector<uint8_t>(shortFile.begin(), shortFile.end())), expected);
  EXPECT_EQ(DecodeConfigRecord({}), ConfigRecord{});

  // Out-of-range fields fall back to their defaults, each on its own.
  struct Case {
    size_t Offset;
    uint8_t Lo, Hi;
  };
  // The first four values are each one past the largest accepted; the last two, FF FF and 00 80,
  // are -1 and -32768 as signed little-endian words.
  for (const Case& c : {Case{0, 3, 0}, Case{2, 21, 0}, Case{4, 3, 0}, Case{6, 13, 0},
                        Case{0, 0xFF, 0xFF}, Case{2, 0x00, 0x80}}) {
    std::string bad = b;
    bad[c.Offset] = static_cast<char>(c.Lo);
    bad[c.Offset + 1] = static_cast<char>(c.Hi);
    const ConfigRecord got = DecodeConfigRecord(std::vector<uint8_t>(bad.begin(), bad.end()));
    ConfigRecord want = r;
    if (c.Offset == 0) want.StartPort = 0;
    if (c.Offset == 2) want.StartDevice = 0;
    if (c.Offset == 4) want.StartPackage = 0;
    if (c.Offset == 6) want.ExitParams = 0;
    EXPECT_EQ(got, want) << "offset " << c.Offset;
  }
}

TEST(ConfigRecordLayout, ErrorDisplayTimeFromTheFile) {
  // A negative count would leave no pause at all; any other count is kept, those the menu does
  // not offer included.
  struct Case {
    uint8_t Lo, Hi;
    int16_t Want;
  };
  // For example CE FF is 0xFFCE, or -50, and gives the default 25, while zero and the maximum
  // 32767 are kept.
  const Case cases[] = {
      {0xFF, 0xFF, 25}, {0x00, 0x80, 25},     {0xCE, 0xFF, 25},
      {0x00, 0x00, 0},  {0x0A, 0x00, 10},     {0x32, 0x00, 50},
      {0x07, 0x00, 7},  {0x32, 0x01, 0x0132}, {0xFF, 0x7F, 32767},
  };
  const ConfigRecord r;
  for (const Case& c : cases) {
    std::string b = Bytes(r);
    b[config_offset::kErrorDisplayTime] = static_cast<char>(c.Lo);
    b[config_offset::kErrorDisplayTime + 1] = static_cast<char>(c.Hi);
    const ConfigRecord got = DecodeConfigRecord(std::vector<uint8_t>(b.begin(), b.end()));
    EXPECT_EQ(got.ErrorDisplayTime, c.Want) << int{c.Lo} << " " << int{c.Hi};
  }
}

TEST(ExitParams, IndexZeroAndFiveBothLeave4800N81) {
  EXPECT_EQ(ExitParamTable[0].InitByte, 0xD3);
  EXPECT_EQ(ExitParamTable[5].InitByte, 0xD3);
  EXPECT_EQ(ExitParamTable[0].Text, ExitParamTable[5].Text);
  for (const auto& e : ExitParamTable)
    EXPECT_EQ(e.Text.size(), 10u);
}

TEST(ConfigFile, WrittenAsTheRecordAndReadBack) {
  TempCurrentDir dir;
  ConfigRecord r;
  r.StartDevice = 7;
  r.StartHexFile = "A.HEX";
  // Must come before the write, while the temporary directory still has no configuration file.
  EXPECT_EQ(ReadConfigFile(), ConfigRecord{});
  WriteConfigFile(r);
  EXPECT_EQ(dir.ReadFile("TRIMLEX9.CFG"), Bytes(r));
  EXPECT_EQ(ReadConfigFile(), r);
}

TEST(ConfigFile, ANamedFileElseTheDefaults) {
  TempCurrentDir dir;
  ConfigRecord r;
  r.StartDevice = 7;
  dir.WriteFile("OTHER.CFG", Bytes(r));
  EXPECT_EQ(ReadConfigFile("OTHER.CFG"), r);
  EXPECT_EQ(ReadConfigFile("GONE.CFG"), ConfigRecord{});
}

}  // namespace
}  // namespace trimlex
