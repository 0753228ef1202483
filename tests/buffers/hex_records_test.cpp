#include "buffers/hex_records.h"

#include <gtest/gtest.h>

#include "tests/buffers/buffers_test_support.h"
#include "tests/support/test_program.h"

namespace trimlex {
namespace {

using test::DeviceWithRom;
using test::Poke;
using test::TestProgram;

std::vector<std::string> AllRecords(Program& p, int maxBytes, bool encrypt) {
  std::vector<std::string> records;
  p.buf.CurrentAddress = 0;
  for (std::string r; r != kEndRecord;) {
    r = BuildRecord(p, maxBytes, encrypt);
    records.push_back(r);
    if (records.size() > 5000) break;
  }
  return records;
}

TEST(HexNumbers, HexTextPadsAndKeepsLowDigits) {
  EXPECT_EQ(HexText(0x3A, 2), "3A");
  EXPECT_EQ(HexText(0x3A, 4), "003A");
  EXPECT_EQ(HexText(0xBEEF, 2), "EF");
  EXPECT_EQ(HexText(0, 1), "0");
  EXPECT_EQ(HexText(0xC000, 8), "0000C000");
}

TEST(HexNumbers, HexValueAcceptsUpToFourDigitsAndFlagsAnythingElse) {
  struct Case {
    std::string_view text;
    uint16_t value;
    bool fails;
  };
  const Case cases[] = {
      {"00", 0, false},    {"FF", 255, false},     {"7", 7, false}, {"C000", 0xC000, false},
      {"ab", 0xAB, false}, {"G1", 0, true},        {"", 0, true},   {"1 ", 0, true},
      {":0", 0, true},     {"FFFF", 65535, false},
  };
  for (const Case& c : cases) {
    TestProgram t;
    EXPECT_EQ(HexValue(t.p(), c.text), c.value) << c.text;
    EXPECT_EQ(t.p().link.TransferFailed, c.fails) << c.text;
  }
}

TEST(HexNumbers, LengthAndAddressFields) {
  TestProgram t;
  EXPECT_EQ(RecordLength(t.p(), ":10C0F000"), 16);
  EXPECT_EQ(RecordAddress(t.p(), ":10C0F000"), 0xC0F0);
  EXPECT_FALSE(t.p().link.TransferFailed);
  EXPECT_EQ(RecordLength(t.p(), ":"), 0);
  EXPECT_TRUE(t.p().link.TransferFailed);
}

TEST(RecordFilter, KeepsOnlyUpperCaseDigitsAndColons) {
  EXPECT_EQ(FilterRecordLine(" :02 0100 00\t0203F8\r"), ":020100000203F8");
  EXPECT_EQ(FilterRecordLine(":0201000002ab00f8"), ":0201000002008");
  EXPECT_EQ(FilterRecordLine("GHIJ\x01\xFF"), "");
}

TEST(EncryptionTransform, IsTheExclusiveNorWithTheMaskedTableEntry) {
  TestProgram t;
  Program& p = t.p();
  p.shell.CurrentDevice = 1;  // 32-byte table
  p.buf.EncryptionBuffer.fill(0xFF);
  EXPECT_EQ(EncryptionTransform(p, 0x5A, 7), 0x5A);  // an all-0xFF table changes nothing
  p.buf.EncryptionBuffer.fill(0x00);
  EXPECT_EQ(EncryptionTransform(p, 0x5A, 7), 0xA5);  // an all-0x00 table inverts
  p.buf.EncryptionBuffer[5] = 0x3C;
  p.buf.EncryptionBuffer[37] = 0x99;
  EXPECT_EQ(EncryptionTransform(p, 0xFF, 5), 0x3C);         // empty byte becomes the entry
  EXPECT_EQ(EncryptionTransform(p, 0xFF, 0x20 + 5), 0x3C);  // address masked with 0x1F
  p.shell.CurrentDevice = 3;                                // 64-byte table
  EXPECT_EQ(EncryptionTransform(p, 0xFF, 37), 0x99);
  EXPECT_EQ(EncryptionTransform(p, EncryptionTransform(p, 0x12, 37), 37), 0x12);
}

TEST(BuildRecord, SparseRecordsFollowTheDefinedRuns) {
  struct Case {
    const char* what;
    int address;
    std::vector<uint8_t> bytes;
    std::vector<std::string> records;
  };
  std::vector<uint8_t> twenty(20);
  for (size_t i = 0; i < twenty.size(); ++i)
    twenty[i] = static_cast<uint8_t>(i);
  const Case cases[] = {
      {"two bytes", 0x0100, {0x02, 0x03}, {":020100000203F8", ":00000001FF"}},
      {"empty", 0, {}, {":00000001FF"}},
      {"twenty bytes",
       0,
       twenty,
       {":10000000000102030405060708090A0B0C0D0E0F78", ":0400100010111213A6", ":00000001FF"}},
      {"a gap splits", 0x10, {0x01, 0xFF, 0x02}, {":0100100001EE", ":0100120002EB", ":00000001FF"}},
      {"last byte of the ROM", 0x0FFF, {0xAA}, {":010FFF00AA47", ":00000001FF"}},
  };
  for (const Case& c : cases) {
    TestProgram t;
    Program& p = t.p();
    p.shell.CurrentDevice = 1;
    Poke(p, c.address, c.bytes);
    p.buf.RomBuffer[4096] = 0x55;  // beyond the ROM: never sent
    EXPECT_EQ(AllRecords(p, 16, false), c.records) << c.what;
    EXPECT_EQ(p.buf.CurrentAddress, 4096) << c.what;
  }
}

TEST(BuildRecord, DenseRecordsCoverTheWholeRom) {
  for (int romSize : {4096, 8192, 16384, 32768, 49152}) {
    for (int maxBytes : {32, 64}) {
      TestProgram t;
      Program& p = t.p();
      p.shell.CurrentDevice = DeviceWithRom(romSize);
      p.buf.SendAllBytes = true;
      const auto records = AllRecords(p, maxBytes, false);
      ASSERT_EQ(records.size(), static_cast<size_t>(romSize / maxBytes + 1)) << romSize;
      EXPECT_EQ(records.back(), kEndRecord);
      const std::string last = records[records.size() - 2];
      EXPECT_EQ(last.substr(1, 2), HexText(static_cast<uint16_t>(maxBytes), 2));
      EXPECT_EQ(last.substr(3, 4), HexText(static_cast<uint16_t>(romSize - maxBytes), 4));
      EXPECT_EQ(last.size(), static_cast<size_t>(11 + 2 * maxBytes));
    }
  }
}

TEST(BuildRecord, EncryptedRecordsAreDenseAndTransformed) {
  TestProgram t;
  Program& p = t.p();
  p.shell.CurrentDevice = 1;
  p.buf.EncryptionBuffer.fill(0x00);
  p.buf.EncryptionBuffer[1] = 0xF0;
  Poke(p, 0, {0x0F, 0xFF});
  p.buf.CurrentAddress = 0;
  // 0x0F XNOR 0x00 = 0xF0, 0xFF XNOR 0xF0 = 0xF0, then 0xFF XNOR 0x00 = 0x00.
  EXPECT_EQ(BuildRecord(p, 3, true), ":03000000F0F0001D");
  EXPECT_EQ(p.buf.CurrentAddress, 3);
}

// Parses one line on a 4096-byte device.
struct Parsed {
  bool failed;
  bool checksumError;
  int32_t address;
};
Parsed ParseOn4k(TestProgram& t, std::string_view line) {
  Program& p = t.p();
  p.shell.CurrentDevice = 1;
  ParseDataRecord(p, line);
  return {p.link.TransferFailed, p.buf.ChecksumError, p.buf.CurrentAddress};
}

TEST(ParseDataRecord, StoresTheBytesAndChecksTheRecord) {
  struct Case {
    const char* line;
    bool failed;
    bool checksumError;
    int32_t address;  // CurrentAddress afterwards
    int at;           // where to look
    std::vector<uint8_t> stored;
  };
  const Case cases[] = {
      {":020100000203F8", false, false, 0x102, 0x100, {0x02, 0x03, 0xFF}},
      // Digits between the data and the last two characters are not read.
      {":02010000020300F8", false, false, 0x102, 0x100, {0x02, 0x03, 0xFF}},
      {":02010000020300F8\r\n", false, false, 0x102, 0x100, {0x02, 0x03}},
      {" : 0201 0000 0203 00F8", false, false, 0x102, 0x100, {0x02, 0x03}},
      // A wrong checksum keeps the bytes.
      {":02010000020300F7", true, true, 0x102, 0x100, {0x02, 0x03}},
      // Lower-case digits are filtered away: the record no longer adds up.
      {":0201000002ab00f8", true, true, 0x102, 0x100, {0x02, 0x00, 0xFF}},
      // Type characters are not summed: an extended-address record fails its checksum.
      {":020000040000FA", true, true, 0x0002, 0, {0x00, 0x00}},
      // The last byte of the ROM is accepted; the byte at RomSize is stored and then flagged.
      {":010FFF00AA47", false, false, 0x1000, 0xFFF, {0xAA}},
      {":01100000AA45", true, false, 0x1001, 0x1000, {0xAA}},
      // A malformed pair counts as 0, is stored and ends the record.
      {":03000000 11 :1 22 CC", true, true, 2, 0, {0x11, 0x00, 0xFF}},
      // A record shorter than its length field runs out of digits.
      {":0400000011", true, true, 2, 0, {0x11, 0x00, 0xFF}},
  };
  for (const Case& c : cases) {
    TestProgram t;
    const Parsed r = ParseOn4k(t, c.line);
    EXPECT_EQ(r.failed, c.failed) << c.line;
    EXPECT_EQ(r.checksumError, c.checksumError) << c.line;
    EXPECT_EQ(r.address, c.address) << c.line;
    for (size_t i = 0; i < c.stored.size(); ++i)
      EXPECT_EQ(t.p().buf.RomBuffer[static_cast<size_t>(c.at) + i], c.stored[i])
          << c.line << " byte " << i;
  }
}

TEST(ParseDataRecord, ChecksumErrorNamesTheAddressFieldAsWritten) {
  TestProgram t;
  ParseOn4k(t, ":02 0A10 00 0203 00");
  EXPECT_EQ(t.p().buf.ChecksumText, "ERROR @ $0A10");
}

TEST(ParseDataRecord, NeverWritesBeyondTheBuffer) {
  TestProgram t;
  Program& p = t.p();
  p.shell.CurrentDevice = 10;  // 49152 bytes: index 49152 is the last in the buffer
  ParseDataRecord(p, ":04BFFF000102030434");
  EXPECT_TRUE(p.link.TransferFailed);
  EXPECT_EQ(p.buf.RomBuffer[0xBFFF], 0x01);
  EXPECT_EQ(p.buf.RomBuffer[0xC000], 0x02);  // the spare byte after the largest ROM
  EXPECT_EQ(p.buf.CurrentAddress, 0xC001);   // the record stops at the first failure
  t.p().link.TransferFailed = false;
  ParseDataRecord(p, ":02FFFE001234BB");  // far beyond: nothing stored
  EXPECT_TRUE(p.link.TransferFailed);
  EXPECT_EQ(p.buf.RomBuffer.size(), static_cast<size_t>(kRomBufferSize));
}

TEST(ParseDataRecord, DecryptsOnlyWhileReadingWithEncryptionOn) {
  for (const bool decrypt : {false, true}) {
    for (const uint8_t enabled : {uint8_t{0}, uint8_t{1}}) {
      TestProgram t;
      Program& p = t.p();
      p.shell.CurrentDevice = 1;
      p.buf.EncryptionBuffer.fill(0x00);
      p.buf.DecryptOnRead = decrypt;
      p.shell.Config.EncryptionEnabled = enabled;
      ParseDataRecord(p, ":02010000020300F8");
      const bool applied = decrypt && enabled != 0;
      EXPECT_FALSE(p.link.TransferFailed);  // the sum is of the received bytes
      EXPECT_EQ(p.buf.RomBuffer[0x100], applied ? 0xFD : 0x02);
      EXPECT_EQ(p.buf.RomBuffer[0x101], applied ? 0xFC : 0x03);
    }
  }
}

TEST(ParseDataRecord, ReadsBackWhatBuildRecordWrote) {
  TestProgram t;
  Program& p = t.p();
  p.shell.CurrentDevice = 10;
  for (int a = 0; a < 49152; ++a)
    p.buf.RomBuffer[static_cast<size_t>(a)] = static_cast<uint8_t>((a * 7) % 255);
  const std::vector<uint8_t> image = p.buf.RomBuffer;
  const auto records = AllRecords(p, 16, false);
  std::fill(p.buf.RomBuffer.begin(), p.buf.RomBuffer.end(), 0xFF);
  for (const std::string& r : records)
    if (r != kEndRecord) ParseDataRecord(p, r);
  EXPECT_FALSE(p.link.TransferFailed);
  EXPECT_EQ(p.buf.RomBuffer, image);
}

TEST(ParseEncryptionRecord, FillsTheTableWithinItsSize) {
  struct Case {
    int device;
    const char* line;
    int32_t lastIndex;
    bool checksumError;
    bool failed;
    std::vector<uint8_t> table;  // the first bytes afterwards
  };
  const Case cases[] = {
      {1, ":0400000001020304F2", 4, false, false, {1, 2, 3, 4, 0xFF}},
      // The record ends exactly at the table's end: index m + 1.
      {1, ":02001E00AABB7B", 0x20, false, false, {0xFF}},
      // Past the table: bytes that do not fit are neither stored nor summed.
      {1, ":03001E00AABBCCAE", 0x21, true, false, {0xFF}},
      {3, ":03001E00AABBCCAE", 0x21, false, false, {0xFF}},
      // A wrong checksum clears the whole table but does not stop the reader.
      {1, ":0400000001020304F3", 4, true, false, {0xFF, 0xFF, 0xFF, 0xFF}},
      // A malformed pair stores 0 and flags the transfer.
      {1, ":02000000:1FF00", 2, true, true, {0xFF}},
      // Devices without a table keep index 0 only.
      {9, ":020000001122CB", 2, true, false, {0xFF}},
      {1, ":00000000", 0, false, false, {0xFF}},
  };
  for (const Case& c : cases) {
    TestProgram t;
    Program& p = t.p();
    p.shell.CurrentDevice = static_cast<int16_t>(c.device);
    p.buf.EncBufferEmpty = false;
    ParseEncryptionRecord(p, c.line);
    EXPECT_EQ(p.buf.EncLastIndex, c.lastIndex) << c.line;
    EXPECT_EQ(p.buf.ChecksumError, c.checksumError) << c.line;
    EXPECT_EQ(p.buf.EncBufferEmpty, c.checksumError) << c.line;
    EXPECT_EQ(p.link.TransferFailed, c.failed) << c.line;
    for (size_t i = 0; i < c.table.size(); ++i)
      EXPECT_EQ(p.buf.EncryptionBuffer[i], c.table[i]) << c.line << " index " << i;
  }
}

TEST(ParseEncryptionRecord, TableEndsAreStoredForBothSizes) {
  TestProgram t;
  Program& p = t.p();
  p.shell.CurrentDevice = 3;  // 64-byte table
  ParseEncryptionRecord(p, ":02003E00AABB5B");
  EXPECT_FALSE(p.buf.ChecksumError);
  EXPECT_EQ(p.buf.EncryptionBuffer[62], 0xAA);
  EXPECT_EQ(p.buf.EncryptionBuffer[63], 0xBB);
  EXPECT_EQ(p.buf.EncLastIndex, 64);
}

}  // namespace
}  // namespace trimlex
