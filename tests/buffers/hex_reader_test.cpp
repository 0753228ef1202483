/*
 * Loads small hex files through the program's own readers and compares what the user would see and
 * what memory holds afterwards. Helpers build record text whose checksums are right, so a bad
 * record stands in a case as a literal. A test writes the file into a temporary current directory,
 * sets device and file name in the shell state, and runs the ROM reader or the encryption table
 * reader while row 23 is watched for messages. The watch has to begin before the load, because the
 * row is blank again when the reader returns. The last test calls the table loader directly, with
 * no program around it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "buffers/hex_load.h"
#include "buffers/hex_reader.h"
#include "host/hex_text.h"
#include "tests/buffers/buffers_test_support.h"
#include "tests/support/hang_guard.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::HangGuard;
using test::Record;
using test::RowWatch;
using test::TempCurrentDir;
using test::TestProgram;

// `count` records of 16 bytes of value `value` from `address`, each line ended by `end`.
std::string Records(int address, int count, uint8_t value, const std::string& end = "\r\n") {
  std::string text;
  // The records follow each other without a gap: 32 of them from 0x0F00 end at 0x10FF and so cross
  // the end of a 4k ROM at 0x1000, while one at 0x0FF0 fills it exactly.
  for (int i = 0; i < count; ++i)
    text += Record(address + 16 * i, std::vector<uint8_t>(16, value)) + end;
  return text;
}

// Length 0, address 0, type 01: 0x01 + 0xFF = 0x100, so the low byte of the sum is zero. Cases
// leave it out to provoke the missing terminator message.
const std::string kEnd = ":00000001FF\r\n";

// Extended address (upper address 0 or 1) and start address records, each with its line end.
std::string Upper(uint8_t type, uint8_t upper) {
  // The upper address is two bytes, high byte first, so `upper` is the low one. The type goes into
  // the checksum: type 4 with upper address 1 sums to 2 + 4 + 1 = 7 and ends in F9.
  return Record(0, {0, upper}, type) + "\r\n";
}
// The four data bytes are fixed. For type 5 the sum is 4 + 5 + 1 = 0x0A and the checksum F6, which
// is why the literals ending in F5 further down are wrong by one.
std::string Start(uint8_t type) {
  return Record(0, {0, 0, 0x01, 0x00}, type) + "\r\n";
}

std::string LowerCase(std::string text) {
  // The parameter is an unsigned char because std::tolower is undefined for negative values other
  // than EOF. Colons, decimal digits and line ends pass through unchanged.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Messages and Tones are gathered during the load; Contents and Checksum are the status texts as
// they stand after it.
struct HexOutcome {
  std::vector<std::string> Messages;
  size_t Tones;
  std::string Contents;
  std::string Checksum;
};

// Does not create the file, so that callers can pass the name of a missing file, a directory or a
// device.
HexOutcome ReadHex(TestProgram& t, int device, const std::string& name) {
  Program& p = t.p();
  p.Shell.CurrentDevice = static_cast<int16_t>(device);
  p.Shell.HexFileName = name;
  RowWatch watch(t, 23);
  ReadHexFile(p.Buffers());
  return {watch.Seen(), t.Host.Speaker.Tones().size(), p.Buf.ContentsText, p.Buf.ChecksumText};
}

TEST(ReadHexFile, OutcomesOfSmallFiles) {
  struct Case {
    const char* What;
    int Device;
    std::string Content;
    std::string Message;  // "" for none
    bool KeepsData;
    std::string Checksum;  // when data is kept
  };
  // Neither text nor blank lines here have 01 at characters 8-9, the place of the type field, so
  // the reader must pass over them without taking one for the end record.
  const std::string header = "\r\n\r\n   Hex file from somewhere\r\n\r\n";
  // Checksum errors keep the buffer only if data was loaded before the failure or by the failing
  // record, and the status names that record's own address field. Any non-zero upper address
  // rejects the data after it, even segment 1, which would shift it by only 16 bytes. In the
  // malformed pair case ":1" counts as 0 and 02 + 11 + ED = 0x100, so the sum alone cannot reveal
  // it. In the 255 cut, 11 characters and 244 blanks fill the line, "AA" is lost, and the data
  // byte 55 is taken as the checksum too.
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
      {"lower-case record", 1, ":1000000011111111111111111111111111111111e0\r\n" + kEnd, "", true,
       ""},
      {"lower-case file", 1, LowerCase(Records(0, 2, 0xAB) + kEnd), "", true, ""},
      // What follows the checksum is read as before: lower-case letters are dropped, and
      // upper-case digits between the data and the last two are not read.
      {"lower-case note after the checksum", 1, Record(0, {0xAB}) + " ; checked\r\n" + kEnd, "",
       true, ""},
      {"lower-case record and note", 1, LowerCase(Record(0, {0xAB})) + " ; checked\r\n" + kEnd, "",
       true, ""},
      {"digits between the data and the checksum", 1, ":02010000020300F8\r\n" + kEnd, "", true, ""},
      {"extended address records with upper address 0", 1,
       Upper(4, 0) + Records(0, 1, 0x11) + Upper(2, 0) + Records(0x10, 1, 0x22) + kEnd, "", true,
       ""},
      {"start address records", 1, Start(3) + Records(0, 2, 0x11) + Start(5) + kEnd, "", true, ""},
      {"lower-case address records", 1,
       LowerCase(Upper(4, 0) + Start(5)) + Records(0, 1, 0x11) + kEnd, "", true, ""},
      {"data after a non-zero linear upper address", 1, Upper(4, 1) + Records(0, 1, 0x11) + kEnd,
       "File Exceeds ROM size.", false, ""},
      {"data after a non-zero segment", 1,
       Records(0, 1, 0x11) + Upper(2, 1) + Records(0, 1, 0x11) + kEnd, "File Exceeds ROM size.",
       false, ""},
      {"an empty record after a non-zero upper address", 1,
       Upper(4, 1) +
           ":00000000"
           "00\r\n" +
           kEnd,
       "File Exceeds ROM size.", false, ""},
      {"a non-zero upper address with no data after it", 1,
       Records(0, 1, 0x11) + Upper(4, 1) + kEnd, "", true, ""},
      {"upper address back to 0", 1, Upper(4, 1) + Upper(4, 0) + Records(0, 1, 0x11) + kEnd, "",
       true, ""},
      // The type byte counts in the checksum of address records.
      {"extended address record summed without its type", 1,
       ":020000040000FE\r\n" + Records(0, 1, 0x11) + kEnd, "Checksum Error", false, ""},
      {"start address record with a wrong checksum", 1,
       Records(0x10, 1, 0x11) + ":0400000500000100F5\r\n" + Records(0x20, 1, 0x22) + kEnd,
       "Checksum Error", true, "ERROR @ $0000"},
      // Other types are still read as data records whose type is not summed.
      {"type 06", 1, ":0100000655AA\r\n" + kEnd, "", true, ""},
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
    // Declared before the program, so the directory is there before the program starts and goes
    // only after it has been destroyed.
    TempCurrentDir dir;
    dir.WriteFile("TEST.HEX", c.Content);
    TestProgram t;
    const HexOutcome r = ReadHex(t, c.Device, "TEST.HEX");
    if (c.Message.empty()) {
      // front() is evaluated only when the expectation fails, and then the list has at least one
      // entry.
      EXPECT_TRUE(r.Messages.empty()) << c.What << ": " << r.Messages.front();
      EXPECT_EQ(r.Tones, 0u) << c.What;
    } else {
      EXPECT_EQ(r.Messages, std::vector<std::string>{c.Message}) << c.What;
      EXPECT_EQ(r.Tones, 1u) << c.What;
    }
    EXPECT_EQ(r.Contents, c.KeepsData ? "TEST.HEX" : kEmptyContents) << c.What;
    EXPECT_EQ(t.p().Buf.BufferHasData, c.KeepsData) << c.What;
    // A rejected load must leave no trace: bytes stored before the fault was found have to be back
    // at 0xFF over the entire buffer, not just within the device's ROM size.
    if (!c.KeepsData) {
      EXPECT_EQ(r.Checksum, kNoChecksum) << c.What;
      EXPECT_EQ(std::count(t.p().Buf.RomBuffer.begin(), t.p().Buf.RomBuffer.end(), 0xFF),
                kRomBufferSize)
          << c.What;
    } else if (!c.Checksum.empty()) {
      EXPECT_EQ(r.Checksum, c.Checksum) << c.What;
    } else {
      // The sum depends on the data, so only the leading "$" is checked; it tells a real checksum
      // from the "ERROR @" text.
      EXPECT_EQ(r.Checksum.substr(0, 1), "$") << c.What;
    }
    // Both flags stay false even in the checksum error cases: file faults are reported by message
    // and status text alone.
    EXPECT_FALSE(t.p().Link.TransferFailed) << c.What;
    EXPECT_FALSE(t.p().Buf.ChecksumError) << c.What;
    EXPECT_EQ(t.Row(23), std::string(80, ' ')) << c.What;
    EXPECT_EQ(t.Text(20, 25, r.Contents.size()), r.Contents) << c.What;
  }
}

TEST(ReadHexFile, ChecksumErrorKeepsEverythingUpToTheFailingRecord) {
  TempCurrentDir dir;
  // The second record sums to 02 + 10 + 03 + 04 = 0x19 and would need E7 as its last pair, but
  // ends in 00. The third is valid, so 0xFF at its address proves that it was not reached.
  dir.WriteFile("PART.HEX", Record(0, {1, 2}) + "\r\n" + ":0200100003040000\r\n" +
                                Record(0x20, {5}) + "\r\n" + kEnd);
  TestProgram t;
  ReadHex(t, 1, "PART.HEX");
  const auto& rom = t.p().Buf.RomBuffer;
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
  // The end record is left out on purpose, to bring up a message.
  dir.WriteFile("A.HEX", Records(0, 1, 0x11));
  TestProgram t;
  Program& p = t.p();
  p.Shell.HexFileName = "a.hex";  // names are found in any case
  std::vector<uint8_t> attrs;
  // Runs inside ReadHexFile as the virtual clock advances. At 100 ms the 200 ms tone is still
  // sounding, so the message is on the screen.
  t.Host.Clock.Schedule(100000, [&] {
    // Columns 16 and 45 are the first and last cells of the 30 shown: 26 characters of text and
    // two blanks on either side, which must be highlighted too.
    attrs = {t.AttrAt(16, 23), t.AttrAt(45, 23)};
    EXPECT_EQ(t.Text(16, 23, 30), "  No Terminator Record Found  ");
  });
  ReadHexFile(p.Buffers());
  // Also fails if the scheduled look never ran, since `attrs` would then be empty.
  EXPECT_EQ(attrs, (std::vector<uint8_t>{Attr(Colour::Black, Colour::LightGrey),
                                         Attr(Colour::Black, Colour::LightGrey)}));
  // Must be an ASSERT, because the next lines index the first tone.
  ASSERT_EQ(t.Host.Speaker.Tones().size(), 1u);
  EXPECT_EQ(t.Host.Speaker.Tones()[0].Hz, 1000);
  EXPECT_EQ(t.Host.Speaker.Tones()[0].DurationMs(), 200);
  // The tone, then ErrorDisplayTime + 1 steps of 180 ms.
  EXPECT_EQ(t.Host.Clock.NowUs(), (200 + 26 * 180) * 1000);
  EXPECT_EQ(p.Con.TextAttr() & 0x0F, ColourNumber(Colour::LightGrey));
}

TEST(ReadHexFile, AFileThatVanishedOrIsNoRegularFileReadsAsEmpty) {
  const HangGuard guard;  // the FIFO's open and the endless /dev/zero used to hold the load
  TempCurrentDir dir;
  std::filesystem::create_directory("DIR.HEX");
  ASSERT_EQ(mkfifo("FIFO.HEX", 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", "ZERO.HEX"), 0);
  // GONE.HEX is never created. All four names must end like an empty file, with the ordinary
  // message and no separate error.
  for (const char* name : {"GONE.HEX", "DIR.HEX", "FIFO.HEX", "ZERO.HEX"}) {
    TestProgram t;
    const HexOutcome r = ReadHex(t, 1, name);
    EXPECT_EQ(r.Messages, std::vector<std::string>{"No Terminator Record Found"}) << name;
    EXPECT_EQ(r.Contents, kEmptyContents) << name;
  }
}

TEST(ReadHexFile, AHugeFileIsReadNoFurtherThanItsFirst16MiB) {
  const HangGuard guard;
  TempCurrentDir dir;
  dir.WriteFile("HUGE.HEX", Records(0, 2, 0x11) + kEnd);
  // The shift is done in uintmax_t because 1 << 40 does not fit an int. The records stay at the
  // front, within the part that is read.
  std::filesystem::resize_file("HUGE.HEX", uintmax_t{1} << 40);  // a terabyte of holes
  TestProgram t;
  const HexOutcome r = ReadHex(t, 1, "HUGE.HEX");
  EXPECT_TRUE(r.Messages.empty());
  EXPECT_EQ(r.Contents, "HUGE.HEX");
  // 0x1F is the last byte of the two 16-byte records.
  EXPECT_EQ(t.p().Buf.RomBuffer[0x1F], 0x11);
}

struct EncOutcome {
  std::vector<std::string> Messages;
  bool Empty;
};

// Unlike ReadHex it makes its own directory, which is gone when it returns, so the caller sees
// only what the reader left in memory. The device decides the table size: 32 bytes for device 1,
// 64 for device 3.
EncOutcome ReadEnc(TestProgram& t, int device, const std::string& content) {
  TempCurrentDir dir;
  dir.WriteFile("TABLE.ENC", content);
  Program& p = t.p();
  p.Shell.CurrentDevice = static_cast<int16_t>(device);
  p.Shell.EncFileName = "TABLE.ENC";
  RowWatch watch(t, 23);
  ReadEncFile(p.Buffers());
  EXPECT_FALSE(p.Link.TransferFailed);
  EXPECT_FALSE(p.Buf.ChecksumError);
  return {watch.Seen(), p.Buf.EncBufferEmpty};
}

TEST(ReadEncFile, OutcomesOfSmallFiles) {
  struct Case {
    const char* What;
    int Device;
    std::string Content;
    std::string Message;
    int Loaded;  // table bytes loaded (0: the table is all 0xFF)
  };
  // Size is judged by address: the byte at 0x40 is one too many for the 64-byte table. Any fault
  // costs the whole table, even where another record was good, unlike the ROM reader, which keeps
  // data after a checksum error.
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
      {"address records with upper address 0", 1,
       Upper(4, 0) + Records(0, 2, 0x5A) + Start(5) + kEnd, "", 32},
      {"lower-case table", 3, LowerCase(Records(0, 4, 0x5A) + kEnd), "", 64},
      {"table after a non-zero upper address", 1, Upper(4, 1) + Records(0, 2, 0x5A) + kEnd,
       "File Exceeds 32 bytes.", 0},
      {"address record with a wrong checksum", 1,
       Records(0, 2, 0x5A) + ":0400000500000100F5\r\n" + kEnd, "Encryption File Checksum Error", 0},
  };
  for (const Case& c : cases) {
    TestProgram t;
    // Marks a ROM byte and the contents text, so that a table load that clears or rewrites either
    // shows up below.
    t.p().Buf.RomBuffer[5] = 0x42;
    t.p().Buf.ContentsText = "...\\KEEP.HEX";
    const EncOutcome r = ReadEnc(t, c.Device, c.Content);
    if (c.Message.empty())
      EXPECT_TRUE(r.Messages.empty()) << c.What << ": " << r.Messages.front();
    else
      EXPECT_EQ(r.Messages, std::vector<std::string>{c.Message}) << c.What;
    EXPECT_EQ(r.Empty, c.Loaded == 0) << c.What;
    const auto& table = t.p().Buf.EncryptionBuffer;
    EXPECT_EQ(std::count(table.begin(), table.end(), 0x5A), c.Loaded) << c.What;
    // The buffer holds 64 bytes for either table size, so a full 32-byte table leaves the upper
    // half at 0xFF.
    EXPECT_EQ(std::count(table.begin(), table.end(), 0xFF), 64 - c.Loaded) << c.What;
    // The table reader leaves the ROM image and its status alone.
    EXPECT_EQ(t.p().Buf.RomBuffer[5], 0x42) << c.What;
    EXPECT_EQ(t.p().Buf.ContentsText, "...\\KEEP.HEX") << c.What;
    // The status line is never drawn in this test, so a blank row 25 shows that the table reader
    // did not draw it either.
    EXPECT_EQ(t.Row(25), std::string(80, ' ')) << c.What;
  }
}

// The faults a script's reader of a table file is told of, without a screen.
TEST(LoadEncRecords, TellsEachFaultOfTheFile) {
  // End is one past the last address the records reached: two 16-byte records from 0 give 32.
  struct Case {
    const char* What;
    std::string Content;
    bool EndSeen, ChecksumError, BadDigit;
    int32_t End;
  };
  const std::string bad = ":10000000" + std::string(32, '1') + "00\r\n";
  // After a bad checksum the second record still counts, so End is 32 and the terminator is seen.
  // A bad digit ends the load at once: End stays at 2, and the terminator goes unseen although the
  // text contains it.
  const Case cases[] = {
      {"whole", Records(0, 2, 0x5A) + kEnd, true, false, false, 32},
      {"no terminator", Records(0, 2, 0x5A), false, false, false, 32},
      {"a checksum error does not stop the load", bad + Records(0x10, 1, 0x5A) + kEnd, true, true,
       false, 32},
      {"a bad digit stops it", ":0200000011:1ED\r\n" + Records(0x10, 1, 0x5A) + kEnd, false, false,
       true, 2},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 64> table{};
    // Mask 0x1F selects the 32-byte table within the 64-byte array.
    const EncLoad load = LoadEncRecords(c.Content, TableTarget{table, 0x1F});
    EXPECT_EQ(load.EndSeen, c.EndSeen) << c.What;
    EXPECT_EQ(load.ChecksumError, c.ChecksumError) << c.What;
    EXPECT_EQ(load.BadDigit, c.BadDigit) << c.What;
    EXPECT_EQ(load.At.End, c.End) << c.What;
  }
}

}  // namespace
}  // namespace trimlex
