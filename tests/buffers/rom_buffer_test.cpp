/*
 * Checks the buffer's derived state and the bottom status row, each test working on a fresh
 * TestProgram. The statistics tests put bytes into RomBuffer, call ComputeBufferStatistics with
 * the ROM size of the current device and read the results back from Buf; the checksum text changes
 * only with a separate RefreshChecksumText call. The display tests go the other way: they set the
 * texts in Buf directly and compare the screen cells that ShowBufferStatus draws. The last tests
 * follow a data record into Buf, as fault flags and as stored bytes.
 */
#include "buffers/rom_buffer.h"

#include <gtest/gtest.h>

#include "devices/device_table.h"
#include "tests/buffers/buffers_test_support.h"
#include "ui/colours.h"
#include "ui/windows.h"

namespace trimlex {
namespace {

using test::DeviceWithRom;
using test::Poke;
using test::TestProgram;

TEST(BufferStatistics, EmptyBufferOfEachRomSize) {
  struct Case {
    int RomSize;
    uint32_t Checksum;
  };
  // Unprogrammed bytes count as 0xFF in the sum, which is kept to 16 bits: 4096 x 0xFF = 0xFF000,
  // leaving 0xF000.
  const Case cases[] = {
      {4096, 0xF000}, {8192, 0xE000}, {16384, 0xC000}, {32768, 0x8000}, {49152, 0x4000}};
  for (const Case& c : cases) {
    TestProgram t;
    Program& p = t.p();
    p.Shell.CurrentDevice = DeviceWithRom(c.RomSize);
    // Stale values, so that the zeros expected below can only come from the computation.
    p.Buf.FillPercent = 55;
    p.Buf.LastDataAddress = 9;
    ComputeBufferStatistics(p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice).RomSize);
    EXPECT_FALSE(p.Buf.BufferHasData) << c.RomSize;
    EXPECT_EQ(p.Buf.LastDataAddress, 0) << c.RomSize;
    EXPECT_EQ(p.Buf.FillPercent, 0) << c.RomSize;
    EXPECT_EQ(p.Buf.BufferChecksum, c.Checksum) << c.RomSize;
  }
}

TEST(BufferStatistics, FillPercentUsesTheShortenedDivisorAndIsCapped) {
  struct Case {
    int RomSize;
    int Defined;
    int Percent;
  };
  // The divisor is the ROM size over 100 with the fraction dropped. For 4096 it is 40, so 40 bytes
  // already make 1 percent and 2048 make 51. A full ROM would give 4096 / 40 = 102, hence the cap
  // at 100.
  const Case cases[] = {
      {4096, 1, 0},        {4096, 40, 1},       {4096, 2048, 51},    {4096, 4096, 100},
      {8192, 8192, 100},   {16384, 163, 1},     {32768, 32767, 100}, {32768, 16384, 50},
      {49152, 491 * 7, 7}, {49152, 49152, 100},
  };
  for (const Case& c : cases) {
    TestProgram t;
    Program& p = t.p();
    p.Shell.CurrentDevice = DeviceWithRom(c.RomSize);
    // Zero is data like any other value; only 0xFF counts as unprogrammed. The run starts at
    // address 0, so the last data address is Defined - 1.
    std::fill_n(p.Buf.RomBuffer.begin(), c.Defined, 0x00);
    ComputeBufferStatistics(p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice).RomSize);
    EXPECT_EQ(p.Buf.FillPercent, c.Percent) << c.RomSize << " " << c.Defined;
    EXPECT_TRUE(p.Buf.BufferHasData);
    EXPECT_EQ(p.Buf.LastDataAddress, c.Defined - 1);
  }
}

TEST(BufferStatistics, OnlyTheDeviceRomCountsAndLoadedFFIsUndefined) {
  TestProgram t;
  Program& p = t.p();
  p.Shell.CurrentDevice = 1;
  Poke(p, 0x10, {0x01, 0xFF, 0x02});
  Poke(p, 0x1000, {0x33});  // beyond a 4096-byte ROM
  ComputeBufferStatistics(p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice).RomSize);
  EXPECT_EQ(p.Buf.LastDataAddress, 0x12);
  // Two of the 4096 bytes differ from 0xFF and add 1 + 2; the 0xFF at 0x11 counts like an empty
  // byte. The result is 0xEE05, without the 0x33 beyond the ROM.
  EXPECT_EQ(p.Buf.BufferChecksum, (4094u * 0xFF + 3) & 0xFFFF);
  p.Shell.CurrentDevice = 2;  // 8192 bytes: the byte at 0x1000 counts again
  ComputeBufferStatistics(p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice).RomSize);
  EXPECT_EQ(p.Buf.LastDataAddress, 0x1000);
  RefreshChecksumText(p.Buf);
  EXPECT_EQ(p.Buf.ChecksumText, "$DD39");  // 8189 x 0xFF + 0x01 + 0x02 + 0x33
}

TEST(BufferStatistics, FlushEmptiesTheWholeBuffer) {
  TestProgram t;
  Program& p = t.p();
  p.Buf.RomBuffer.assign(kRomBufferSize, 0x12);
  p.Buf.BufferHasData = true;
  FlushRomBuffer(p.Buf);
  EXPECT_EQ(std::count(p.Buf.RomBuffer.begin(), p.Buf.RomBuffer.end(), 0xFF), kRomBufferSize);
  EXPECT_FALSE(p.Buf.BufferHasData);
  p.Buf.EncryptionBuffer.fill(0);
  ClearEncryptionBuffer(p.Buf);
  EXPECT_EQ(std::count(p.Buf.EncryptionBuffer.begin(), p.Buf.EncryptionBuffer.end(), 0xFF), 64);
}

TEST(ShortFileName, KeepsTheTextAfterTheLastSeparator) {
  // Both slash kinds count as separators and the last one of either kind decides. Whatever is cut
  // off, the separator itself included, is replaced by "...\", so a path ending in a separator
  // keeps just that prefix.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"C:\\WORK\\PROG.HEX", "...\\PROG.HEX"},
      {"PROG.HEX", "PROG.HEX"},
      {"/home/user/work/prog.hex", "...\\prog.hex"},
      {"..\\WORK/PROG.HEX", "...\\PROG.HEX"},
      {"C:\\WORK\\", "...\\"},
      {"", ""},
  };
  for (const auto& [path, shortName] : cases)
    EXPECT_EQ(ShortFileName(path), shortName) << path;
}

TEST(ShowBufferStatus, DrawsTheBottomRow) {
  TestProgram t;
  Program& p = t.p();
  // Leftover text on the row shows that drawing also blanks the cells between the labels and
  // values.
  p.Con.GotoXY(1, 25);
  p.Con.Write("old text");
  p.Buf.ContentsText = "...\\PROG.HEX";
  p.Buf.ChecksumText = "$1A2B";
  ShowBufferStatus(p.Con, p.Buf);
  std::string row =
      " Buffer Contains :" + std::string(26, ' ') + "CheckSum :" + std::string(26, ' ');
  // String positions start at 0 and screen columns at 1: position 19 is column 20, where the name
  // begins, and 55 is column 56, where the checksum begins.
  row.replace(19, 12, "...\\PROG.HEX");
  row.replace(55, 5, "$1A2B");
  EXPECT_EQ(t.Row(25), row);
  EXPECT_EQ(t.AttrAt(2, 25), Attr(Colour::Yellow, Colour::Black));
  EXPECT_EQ(t.AttrAt(46, 25), Attr(Colour::Yellow, Colour::Black));
  EXPECT_EQ(t.AttrAt(20, 25), Attr(Colour::LightGrey, Colour::Black));
  EXPECT_EQ(t.AttrAt(56, 25), Attr(Colour::LightGrey, Colour::Black));
  EXPECT_EQ(p.Con.TextAttr(), Attr(Colour::LightGrey, Colour::Black));
}

TEST(ShowBufferStatus, ALongFileNameNeverScrollsTheScreen) {
  TestProgram t;
  Program& p = t.p();
  p.Con.GotoXY(1, 1);
  p.Con.Write("top line");
  p.Buf.ContentsText = "...\\" + std::string(200, 'N') + ".HEX";
  ShowBufferStatus(p.Con, p.Buf);
  EXPECT_EQ(t.Text(1, 1, 8), "top line");
  // Columns 20 to 55 hold 36 characters, the four of the prefix and 32 of the name, so a long name
  // runs over the checksum label while the checksum itself stays readable at column 56.
  EXPECT_EQ(t.Text(20, 25, 36), "...\\" + std::string(32, 'N'));
  // The name stops at column 79. Writing into the last cell of the bottom row could scroll the
  // screen and lose the top line.
  EXPECT_EQ(t.Text(61, 25, 20), std::string(19, 'N') + " ");
  EXPECT_EQ(t.Text(56, 25, 4), "----");
}

TEST(ShowBufferStatus, DrawsOnTheWholeScreenWhateverWindowIsCurrent) {
  TestProgram t;
  Program& p = t.p();
  // Starts as true so that the assertion passes only if OpenWindow clears it.
  bool failed = true;
  OpenWindow(p.Ui, 67, 1, 80, 20, Colour::Yellow, Colour::Black, Colour::Black, Colour::Black,
             failed);  // the chooser's list
  ASSERT_FALSE(failed);
  p.Con.GotoXY(2, 3);
  p.Buf.ContentsText = "...\\PROG.HEX";
  p.Buf.ChecksumText = "$1A2B";
  ShowBufferStatus(p.Con, p.Buf);
  EXPECT_EQ(t.Text(1, 25, 31), " Buffer Contains : ...\\PROG.HEX");
  EXPECT_EQ(t.Text(45, 25, 16), "CheckSum : $1A2B");
  // The current window is the inside of the frame, one cell in on each side, and the cursor
  // position is relative to it. Both must survive the drawing, or the chooser's next output would
  // go astray.
  EXPECT_EQ(p.Con.CurrentWindow(), (WindowRect{68, 2, 79, 19}));
  EXPECT_EQ(p.Con.WhereX(), 2);
  EXPECT_EQ(p.Con.WhereY(), 3);
  CloseWindow(p.Ui);
  EXPECT_EQ(t.Text(20, 25, 12), "...\\PROG.HEX");
}

TEST(RecordFaults, ADataRecordFaultFailsTheTransferAndAChecksumErrorNamesItsAddress) {
  struct Case {
    RecordError Errors;
    bool Failed;
    bool ChecksumError;
    std::string ChecksumText;
  };
  // The errors are flags that can be combined. Any of them fails the transfer, but only the
  // checksum flag changes the text, also when a bad digit comes with it.
  const Case cases[] = {
      {RecordError::None, false, false, "----"},
      {RecordError::BadDigit, true, false, "----"},
      {RecordError::PastRom, true, false, "----"},
      {RecordError::Checksum, true, true, "ERROR @ $0A10"},
      {RecordError::BadDigit | RecordError::Checksum, true, true, "ERROR @ $0A10"},
  };
  for (const Case& c : cases) {
    TestProgram t;
    EXPECT_EQ(NoteDataRecord(t.p().Buf, RecordResult{0, 0, c.Errors, "0A10"}), c.Failed);
    EXPECT_EQ(t.p().Buf.ChecksumError, c.ChecksumError);
    EXPECT_EQ(t.p().Buf.ChecksumText, c.ChecksumText);
  }
}

TEST(RomTargetOf, DecryptsOnlyWhenAsked) {
  // Both rounds parse the same record into a fresh program, so the decrypt flag alone accounts for
  // the different bytes expected.
  for (const bool decrypt : {false, true}) {
    TestProgram t;
    Program& p = t.p();
    p.Buf.EncryptionBuffer.fill(0x00);
    const RecordResult r =
        ParseDataRecord(":02010000020300F8", 0, RomTargetOf(p.Buf, DeviceTable::Entry(1), decrypt));
    EXPECT_EQ(r.Errors, RecordError::None);  // the sum is of the received bytes
    EXPECT_EQ(p.Buf.RomBuffer[0x100], decrypt ? 0xFD : 0x02);
    EXPECT_EQ(p.Buf.RomBuffer[0x101], decrypt ? 0xFC : 0x03);
  }
}

}  // namespace
}  // namespace trimlex
