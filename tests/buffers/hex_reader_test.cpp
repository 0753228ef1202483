#include <gtest/gtest.h>

#include <filesystem>

#include "buffers/hex_files.h"
#include "buffers/hex_records.h"
#include "tests/buffers/buffers_test_support.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::RowWatch;
using test::TempCurrentDir;
using test::TestProgram;

// A data record in the standard form, from its address and bytes.
std::string Record(int address, const std::vector<uint8_t>& bytes) {
  int sum = static_cast<int>(bytes.size()) + (address >> 8) + (address & 0xFF);
  std::string data;
  for (uint8_t b : bytes) {
    sum += b;
    data += HexText(b, 2);
  }
  return ":" + HexText(static_cast<uint16_t>(bytes.size()), 2) +
         HexText(static_cast<uint16_t>(address), 4) + "00" + data +
         HexText(static_cast<uint16_t>((256 - (sum & 0xFF)) & 0xFF), 2);
}

// `count` records of 16 bytes of value `value` from `address`, each line ended by `end`.
std::string Records(int address, int count, uint8_t value, const std::string& end = "\r\n") {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += Record(address + 16 * i, std::vector<uint8_t>(16, value)) + end;
  return text;
}

const std::string kEnd = ":00000001FF\r\n";

struct HexOutcome {
  std::vector<std::string> messages;
  size_t tones;
  std::string contents;
  std::string checksum;
};

HexOutcome ReadHex(TestProgram& t, int device, const std::string& name) {
  Program& p = t.p();
  p.shell.CurrentDevice = static_cast<int16_t>(device);
  p.shell.HexFileName = name;
  RowWatch watch(t, 23);
  ReadHexFile(p);
  return {watch.Seen(), t.host.speaker.Tones().size(), p.buf.ContentsText, p.buf.ChecksumText};
}

TEST(ReadHexFile, OutcomesOfSmallFiles) {
  struct Case {
    const char* what;
    int device;
    std::string content;
    std::string message;  // "" for none
    bool keepsData;
    std::string checksum;  // when data is kept
  };
  const std::string header = "\r\n\r\n   Hex file from somewhere\r\n\r\n";
  const Case cases[] = {
      {"valid, CR LF", 1, header + Records(0, 2, 0x11) + kEnd, "", true, ""},
      {"valid, LF", 1, Records(0, 2, 0x11, "\n") + ":00000001FF\n", "", true, ""},
      {"valid, last line unterminated", 1, Records(0, 2, 0x11) + ":00000001FF", "", true, ""},
      {"no terminator", 1, header + Records(0, 2, 0x11), "No Terminator Record Found", false, ""},
      {"empty file", 1, "", "No Terminator Record Found", false, ""},
      {"16k file on a 4k device", 1, Records(0x0F00, 32, 0x22) + kEnd, "File Exceeds ROM size.",
       false, ""},
      {"the last byte of the ROM", 1, Records(0x0FF0, 1, 0x22) + kEnd, "", true, ""},
      {"checksum error within the ROM", 1,
       Records(0, 1, 0x11) + ":10001000" + std::string(32, '3') + "00\r\n" +
           Records(0x20, 1, 0x44) + kEnd,
       "Checksum Error", true, "ERROR @ $0010"},
      {"header line with 01 at 8-9 ends the file", 1, "Header 01 text\r\n" + Records(0, 1, 0x11),
       "", true, ""},
      {"type 01 is never loaded", 1, ":10000001" + std::string(32, '5') + "5F\r\n", "", false, ""},
      {"records after the end are loaded", 1, kEnd + Records(0, 1, 0x11), "", true, ""},
      {"lower-case digits fail the checksum", 1,
       ":1000000011111111111111111111111111111111ef\r\n" + kEnd, "Checksum Error", true,
       "ERROR @ $0000"},
      // Taken as two data bytes 00 00 at 0000 whose type is not summed.
      {"extended address record", 1, ":020000040000FA\r\n" + Records(0, 1, 0x11) + kEnd,
       "Checksum Error", true, "ERROR @ $0000"},
      {"malformed pair that still adds up", 1, ":0200000011:1ED\r\n" + kEnd, "", false, ""},
      {"only 0xFF bytes", 1, Records(0, 4, 0xFF) + kEnd, "", false, ""},
      {"long line cut at 255", 1,
       std::string(260, 'x') + Record(0, {0x55}) + "\r\n" + ":0100000055" + std::string(244, ' ') +
           "AA\r\n" + kEnd,
       "Checksum Error", true, "ERROR @ $0000"},
      {"record padded to 255 characters", 1,
       Record(0, {0x55}) + std::string(255 - 13, ' ') + "\r\n" + kEnd, "", true, ""},
  };
  for (const Case& c : cases) {
    TempCurrentDir dir;
    dir.WriteFile("TEST.HEX", c.content);
    TestProgram t;
    const HexOutcome r = ReadHex(t, c.device, "TEST.HEX");
    if (c.message.empty()) {
      EXPECT_TRUE(r.messages.empty()) << c.what << ": " << r.messages.front();
      EXPECT_EQ(r.tones, 0u) << c.what;
    } else {
      EXPECT_EQ(r.messages, std::vector<std::string>{c.message}) << c.what;
      EXPECT_EQ(r.tones, 1u) << c.what;
    }
    EXPECT_EQ(r.contents, c.keepsData ? "TEST.HEX" : kEmptyContents) << c.what;
    EXPECT_EQ(t.p().buf.BufferHasData, c.keepsData) << c.what;
    if (!c.keepsData) {
      EXPECT_EQ(r.checksum, kNoChecksum) << c.what;
      EXPECT_EQ(std::count(t.p().buf.RomBuffer.begin(), t.p().buf.RomBuffer.end(), 0xFF),
                kRomBufferSize)
          << c.what;
    } else if (!c.checksum.empty()) {
      EXPECT_EQ(r.checksum, c.checksum) << c.what;
    } else {
      EXPECT_EQ(r.checksum.substr(0, 1), "$") << c.what;
    }
    EXPECT_FALSE(t.p().link.TransferFailed) << c.what;
    EXPECT_FALSE(t.p().buf.ChecksumError) << c.what;
    EXPECT_EQ(t.Row(23), std::string(80, ' ')) << c.what;
    EXPECT_EQ(t.Text(20, 25, r.contents.size()), r.contents) << c.what;
  }
}

TEST(ReadHexFile, ChecksumErrorKeepsEverythingUpToTheFailingRecord) {
  TempCurrentDir dir;
  dir.WriteFile("PART.HEX", Record(0, {1, 2}) + "\r\n" + ":0200100003040000\r\n" +
                                Record(0x20, {5}) + "\r\n" + kEnd);
  TestProgram t;
  ReadHex(t, 1, "PART.HEX");
  const auto& rom = t.p().buf.RomBuffer;
  EXPECT_EQ(rom[0], 1);
  EXPECT_EQ(rom[1], 2);
  EXPECT_EQ(rom[0x10], 3);  // the failing record's bytes stay
  EXPECT_EQ(rom[0x11], 4);
  EXPECT_EQ(rom[0x20], 0xFF);  // reading stopped at the failing record
  EXPECT_EQ(t.Text(20, 25, 8), "PART.HEX");
  EXPECT_EQ(t.Text(56, 25, 13), "ERROR @ $0010");
}

TEST(ReadHexFile, MessagesAreHighlightedAndTheNoticeIsYellow) {
  TempCurrentDir dir;
  dir.WriteFile("A.HEX", Records(0, 1, 0x11));
  TestProgram t;
  Program& p = t.p();
  p.shell.HexFileName = "a.hex";  // names are found in any case
  std::vector<uint8_t> attrs;
  t.host.clock.Schedule(100000, [&] {
    attrs = {t.AttrAt(16, 23), t.AttrAt(45, 23)};
    EXPECT_EQ(t.Text(16, 23, 30), "  No Terminator Record Found  ");
  });
  ReadHexFile(p);
  EXPECT_EQ(attrs, (std::vector<uint8_t>{Attr(Black, LightGrey), Attr(Black, LightGrey)}));
  ASSERT_EQ(t.host.speaker.Tones().size(), 1u);
  EXPECT_EQ(t.host.speaker.Tones()[0].hz, 1000);
  EXPECT_EQ(t.host.speaker.Tones()[0].DurationMs(), 200);
  // The tone, then ErrorDisplayTime + 1 steps of 180 ms.
  EXPECT_EQ(t.host.clock.NowUs(), (200 + 26 * 180) * 1000);
  EXPECT_EQ(p.con.TextAttr() & 0x0F, LightGrey);
}

TEST(ReadHexFile, AFileThatVanishedReadsAsEmpty) {
  TempCurrentDir dir;
  std::filesystem::create_directory("DIR.HEX");
  for (const char* name : {"GONE.HEX", "DIR.HEX"}) {
    TestProgram t;
    const HexOutcome r = ReadHex(t, 1, name);
    EXPECT_EQ(r.messages, std::vector<std::string>{"No Terminator Record Found"}) << name;
    EXPECT_EQ(r.contents, kEmptyContents) << name;
  }
}

struct EncOutcome {
  std::vector<std::string> messages;
  bool empty;
};

EncOutcome ReadEnc(TestProgram& t, int device, const std::string& content) {
  TempCurrentDir dir;
  dir.WriteFile("TABLE.ENC", content);
  Program& p = t.p();
  p.shell.CurrentDevice = static_cast<int16_t>(device);
  p.shell.EncFileName = "TABLE.ENC";
  RowWatch watch(t, 23);
  ReadEncFile(p);
  EXPECT_FALSE(p.link.TransferFailed);
  EXPECT_FALSE(p.buf.ChecksumError);
  return {watch.Seen(), p.buf.EncBufferEmpty};
}

TEST(ReadEncFile, OutcomesOfSmallFiles) {
  struct Case {
    const char* what;
    int device;
    std::string content;
    std::string message;
    int loaded;  // table bytes loaded (0: the table is all 0xFF)
  };
  const Case cases[] = {
      {"32 bytes, 32-byte table", 1, Records(0, 2, 0x5A) + kEnd, "", 32},
      {"64 bytes, 64-byte table", 3, Records(0, 4, 0x5A) + kEnd, "", 64},
      {"64 bytes, 32-byte table", 1, Records(0, 4, 0x5A) + kEnd, "File Exceeds 32 bytes.", 0},
      {"65 bytes, 64-byte table", 3, Records(0, 4, 0x5A) + Record(0x40, {1}) + "\r\n" + kEnd,
       "File Exceeds 64 bytes.", 0},
      {"end record only", 1, kEnd, "", 0},
      {"no terminator", 1, Records(0, 2, 0x5A), "No Terminator Record Found", 0},
      {"checksum error", 1,
       ":10000000" + std::string(32, '1') + "00\r\n" + Records(0x10, 1, 0x5A) + kEnd,
       "Encryption File Checksum Error", 0},
      {"malformed pair that still adds up", 1, ":0200000011:1ED\r\n" + kEnd, "", 0},
      {"a table of 0xFF bytes is empty", 1, Records(0, 2, 0xFF) + kEnd, "", 0},
  };
  for (const Case& c : cases) {
    TestProgram t;
    t.p().buf.RomBuffer[5] = 0x42;
    t.p().buf.ContentsText = "...\\KEEP.HEX";
    const EncOutcome r = ReadEnc(t, c.device, c.content);
    if (c.message.empty())
      EXPECT_TRUE(r.messages.empty()) << c.what << ": " << r.messages.front();
    else
      EXPECT_EQ(r.messages, std::vector<std::string>{c.message}) << c.what;
    EXPECT_EQ(r.empty, c.loaded == 0) << c.what;
    const auto& table = t.p().buf.EncryptionBuffer;
    EXPECT_EQ(std::count(table.begin(), table.end(), 0x5A), c.loaded) << c.what;
    EXPECT_EQ(std::count(table.begin(), table.end(), 0xFF), 64 - c.loaded) << c.what;
    // The table reader leaves the ROM image and its status alone.
    EXPECT_EQ(t.p().buf.RomBuffer[5], 0x42) << c.what;
    EXPECT_EQ(t.p().buf.ContentsText, "...\\KEEP.HEX") << c.what;
    EXPECT_EQ(t.Row(25), std::string(80, ' ')) << c.what;
  }
}

}  // namespace
}  // namespace trimlex
