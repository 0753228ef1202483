#include "buffers/hex_records.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "buffers/buffer_state.h"
#include "host/hex_text.h"

namespace trimlex {
namespace {

using enum RecordError;

constexpr int32_t k4k = 4096;

// A ROM buffer of the program's size and an encryption table, both empty (0xFF).
struct Buffers {
  Buffers() { table.fill(0xFF); }
  std::vector<uint8_t> rom = std::vector<uint8_t>(kRomBufferSize, 0xFF);
  std::array<uint8_t, kEncryptionBufferSize> table{};

  std::span<const uint8_t> Rom(int32_t romSize) const {
    return std::span<const uint8_t>(rom).first(static_cast<size_t>(romSize));
  }
  RomTarget Target(int32_t romSize) { return RomTarget{rom, romSize, {}}; }
  TableTarget Table(int mask) { return TableTarget{table, mask}; }
  void Poke(int address, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), rom.begin() + address);
  }
};

std::vector<std::string> AllRecords(const RecordSource& source, int maxBytes,
                                    int32_t* end = nullptr) {
  std::vector<std::string> records;
  int32_t cursor = 0;
  for (std::string r; r != kEndRecord;) {
    r = BuildRecord(source, cursor, maxBytes);
    records.push_back(r);
    if (records.size() > 5000) break;
  }
  if (end != nullptr) *end = cursor;
  return records;
}

TEST(RecordFilter, KeepsOnlyUpperCaseDigitsAndColons) {
  EXPECT_EQ(FilterRecordLine(" :02 0100 00\t0203F8\r"), ":020100000203F8");
  EXPECT_EQ(FilterRecordLine(":0201000002ab00f8"), ":0201000002008");
  EXPECT_EQ(FilterRecordLine("GHIJ\x01\xFF"), "");
}

TEST(EncryptionTransform, IsTheExclusiveNorWithTheMaskedTableEntry) {
  std::array<uint8_t, kEncryptionBufferSize> table{};
  table.fill(0xFF);
  const EncryptionKey small{table, 0x1F};                // 32-byte table
  const EncryptionKey large{table, 0x3F};                // 64-byte table
  EXPECT_EQ(EncryptionTransform(small, 0x5A, 7), 0x5A);  // an all-0xFF table changes nothing
  table.fill(0x00);
  EXPECT_EQ(EncryptionTransform(small, 0x5A, 7), 0xA5);  // an all-0x00 table inverts
  table[5] = 0x3C;
  table[37] = 0x99;
  EXPECT_EQ(EncryptionTransform(small, 0xFF, 5), 0x3C);         // empty byte becomes the entry
  EXPECT_EQ(EncryptionTransform(small, 0xFF, 0x20 + 5), 0x3C);  // address masked with 0x1F
  EXPECT_EQ(EncryptionTransform(large, 0xFF, 37), 0x99);
  EXPECT_EQ(EncryptionTransform(large, EncryptionTransform(large, 0x12, 37), 37), 0x12);
}

TEST(BuildRecord, SparseRecordsFollowTheDefinedRuns) {
  struct Case {
    const char* What;
    int Address;
    std::vector<uint8_t> Bytes;
    std::vector<std::string> Records;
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
    Buffers b;
    b.Poke(c.Address, c.Bytes);
    b.rom[k4k] = 0x55;  // beyond the ROM: never sent
    int32_t end = 0;
    EXPECT_EQ(AllRecords(RecordSource{b.Rom(k4k), RecordBytes::DefinedRuns, {}}, 16, &end),
              c.Records)
        << c.What;
    EXPECT_EQ(end, k4k) << c.What;
  }
}

TEST(BuildRecord, DenseRecordsCoverTheWholeRom) {
  for (int romSize : {4096, 8192, 16384, 32768, 49152}) {
    for (int maxBytes : {32, 64}) {
      const Buffers b;
      const auto records = AllRecords(RecordSource{b.Rom(romSize), RecordBytes::All, {}}, maxBytes);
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
  Buffers b;
  b.table.fill(0x00);
  b.table[1] = 0xF0;
  b.Poke(0, {0x0F, 0xFF});
  const RecordSource source{b.Rom(k4k), RecordBytes::DefinedRuns, EncryptionKey{b.table, 0x1F}};
  int32_t cursor = 0;
  // 0x0F XNOR 0x00 = 0xF0, 0xFF XNOR 0xF0 = 0xF0, then 0xFF XNOR 0x00 = 0x00.
  EXPECT_EQ(BuildRecord(source, cursor, 3), ":03000000F0F0001D");
  EXPECT_EQ(cursor, 3);
}

TEST(ParseDataRecord, StoresTheBytesAndChecksTheRecord) {
  struct Case {
    const char* Line;
    RecordError Errors;
    int32_t Start;
    int32_t End;
    int At;  // where to look
    std::vector<uint8_t> Stored;
  };
  const Case cases[] = {
      {":020100000203F8", None, 0x100, 0x102, 0x100, {0x02, 0x03, 0xFF}},
      // Digits between the data and the last two characters are not read.
      {":02010000020300F8", None, 0x100, 0x102, 0x100, {0x02, 0x03, 0xFF}},
      {":02010000020300F8\r\n", None, 0x100, 0x102, 0x100, {0x02, 0x03}},
      {" : 0201 0000 0203 00F8", None, 0x100, 0x102, 0x100, {0x02, 0x03}},
      // A wrong checksum keeps the bytes.
      {":02010000020300F7", Checksum, 0x100, 0x102, 0x100, {0x02, 0x03}},
      // The data record parser alone (as the device read uses it) knows neither lower-case
      // digits nor other record types; the file readers handle both before it.
      // Lower-case digits are filtered away: the record no longer adds up.
      {":0201000002ab00f8", Checksum, 0x100, 0x102, 0x100, {0x02, 0x00, 0xFF}},
      // Type characters are not summed: an extended-address record fails its checksum.
      {":020000040000FA", Checksum, 0, 0x0002, 0, {0x00, 0x00}},
      // The last byte of the ROM is accepted; the byte at RomSize is stored and then flagged.
      {":010FFF00AA47", None, 0xFFF, 0x1000, 0xFFF, {0xAA}},
      {":01100000AA45", PastRom, 0x1000, 0x1001, 0x1000, {0xAA}},
      // A malformed pair counts as 0, is stored and ends the record.
      {":03000000 11 :1 22 CC", BadDigit | Checksum, 0, 2, 0, {0x11, 0x00, 0xFF}},
      // A record shorter than its length field runs out of digits.
      {":0400000011", BadDigit | Checksum, 0, 2, 0, {0x11, 0x00, 0xFF}},
      // The length and address fields, and a line that holds none of them.
      {":10C0F000", BadDigit | PastRom | Checksum, 0xC0F0, 0xC0F1, 0, {0xFF}},
      {":", BadDigit, 0, 0, 0, {0xFF}},
  };
  for (const Case& c : cases) {
    Buffers b;
    const RecordResult r = ParseDataRecord(c.Line, 0, b.Target(k4k));
    EXPECT_EQ(r.Errors, c.Errors) << c.Line;
    EXPECT_EQ(r.Start, c.Start) << c.Line;
    EXPECT_EQ(r.End, c.End) << c.Line;
    for (size_t i = 0; i < c.Stored.size(); ++i)
      EXPECT_EQ(b.rom[static_cast<size_t>(c.At) + i], c.Stored[i]) << c.Line << " byte " << i;
  }
}

TEST(ParseDataRecord, NamesTheAddressFieldAsWrittenAndAddsTheBase) {
  Buffers b;
  const RecordResult r = ParseDataRecord(":02 0A10 00 0203 00", 0x20, b.Target(k4k));
  EXPECT_EQ(r.AddressField, "0A10");
  EXPECT_EQ(r.Errors, Checksum);
  EXPECT_EQ(r.Start, 0x0A30);
  EXPECT_EQ(b.rom[0x0A30], 0x02);
}

TEST(ParseDataRecord, NeverWritesBeyondTheBuffer) {
  Buffers b;
  RecordResult r = ParseDataRecord(":04BFFF000102030434", 0, b.Target(49152));
  EXPECT_EQ(r.Errors, PastRom | Checksum);  // the bytes not taken are not summed
  EXPECT_EQ(b.rom[0xBFFF], 0x01);
  EXPECT_EQ(b.rom[0xC000], 0x02);  // the spare byte after the largest ROM
  EXPECT_EQ(r.End, 0xC001);        // the record stops at the first failure
  r = ParseDataRecord(":02FFFE001234BB", 0, b.Target(49152));  // far beyond: nothing stored
  EXPECT_EQ(r.Errors, PastRom | Checksum);
  EXPECT_EQ(b.rom.size(), static_cast<size_t>(kRomBufferSize));
}

TEST(ParseDataRecord, DecryptsWithTheKeyItIsGiven) {
  Buffers b;
  b.table.fill(0x00);
  RomTarget target = b.Target(k4k);
  target.Decrypt = EncryptionKey{b.table, 0x1F};
  // The sum is of the received bytes.
  EXPECT_EQ(ParseDataRecord(":02010000020300F8", 0, target).Errors, None);
  EXPECT_EQ(b.rom[0x100], 0xFD);
  EXPECT_EQ(b.rom[0x101], 0xFC);
}

TEST(ParseDataRecord, ReadsBackWhatBuildRecordWrote) {
  Buffers b;
  for (int a = 0; a < 49152; ++a)
    b.rom[static_cast<size_t>(a)] = static_cast<uint8_t>((a * 7) % 255);
  const std::vector<uint8_t> image = b.rom;
  const auto records = AllRecords(RecordSource{b.Rom(49152), RecordBytes::DefinedRuns, {}}, 16);
  std::fill(b.rom.begin(), b.rom.end(), 0xFF);
  for (const std::string& r : records)
    if (r != kEndRecord) {
      EXPECT_EQ(ParseDataRecord(r, 0, b.Target(49152)).Errors, None) << r;
    }
  EXPECT_EQ(b.rom, image);
}

TEST(ParseEncryptionRecord, FillsTheTableWithinItsSize) {
  struct Case {
    int Mask;
    const char* Line;
    int32_t End;
    RecordError Errors;
    std::vector<uint8_t> Table;  // the first bytes afterwards
  };
  const Case cases[] = {
      {0x1F, ":0400000001020304F2", 4, None, {1, 2, 3, 4, 0xFF}},
      // The record ends exactly at the table's end: index m + 1.
      {0x1F, ":02001E00AABB7B", 0x20, None, {0xFF}},
      // Past the table: bytes that do not fit are neither stored nor summed.
      {0x1F, ":03001E00AABBCCAE", 0x21, Checksum, {0xFF}},
      {0x3F, ":03001E00AABBCCAE", 0x21, None, {0xFF}},
      // A wrong checksum keeps what was stored (the reader empties the table).
      {0x1F, ":0400000001020304F3", 4, Checksum, {1, 2, 3, 4, 0xFF}},
      // A malformed pair stores 0 and the record goes on.
      {0x1F, ":02000000:1FF00", 2, BadDigit | Checksum, {0x00, 0xFF}},
      // Devices without a table keep index 0 only.
      {0x00, ":020000001122CB", 2, Checksum, {0x11, 0xFF}},
      {0x1F, ":00000000", 0, None, {0xFF}},
  };
  for (const Case& c : cases) {
    Buffers b;
    const RecordResult r = ParseEncryptionRecord(c.Line, 0, b.Table(c.Mask));
    EXPECT_EQ(r.End, c.End) << c.Line;
    EXPECT_EQ(r.Errors, c.Errors) << c.Line;
    for (size_t i = 0; i < c.Table.size(); ++i)
      EXPECT_EQ(b.table[i], c.Table[i]) << c.Line << " index " << i;
  }
}

TEST(ParseEncryptionRecord, TableEndsAreStoredForBothSizes) {
  Buffers b;
  const RecordResult r = ParseEncryptionRecord(":02003E00AABB5B", 0, b.Table(0x3F));
  EXPECT_EQ(r.Errors, None);
  EXPECT_EQ(b.table[62], 0xAA);
  EXPECT_EQ(b.table[63], 0xBB);
  EXPECT_EQ(r.End, 64);
}

}  // namespace
}  // namespace trimlex
