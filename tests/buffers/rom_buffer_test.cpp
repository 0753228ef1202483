#include "buffers/rom_buffer.h"

#include <gtest/gtest.h>

#include "tests/buffers/buffers_test_support.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::DeviceWithRom;
using test::Poke;
using test::TestProgram;

TEST(BufferStatistics, EmptyBufferOfEachRomSize) {
  struct Case {
    int romSize;
    uint32_t checksum;
  };
  const Case cases[] = {
      {4096, 0xF000}, {8192, 0xE000}, {16384, 0xC000}, {32768, 0x8000}, {49152, 0x4000}};
  for (const Case& c : cases) {
    TestProgram t;
    Program& p = t.p();
    p.shell.CurrentDevice = DeviceWithRom(c.romSize);
    p.buf.FillPercent = 55;
    p.buf.LastDataAddress = 9;
    ComputeBufferStatistics(p);
    EXPECT_FALSE(p.buf.BufferHasData) << c.romSize;
    EXPECT_EQ(p.buf.LastDataAddress, 0) << c.romSize;
    EXPECT_EQ(p.buf.FillPercent, 0) << c.romSize;
    EXPECT_EQ(p.buf.BufferChecksum, c.checksum) << c.romSize;
  }
}

TEST(BufferStatistics, FillPercentUsesTheShortenedDivisorAndIsCapped) {
  struct Case {
    int romSize;
    int defined;
    int percent;
  };
  const Case cases[] = {
      {4096, 1, 0},        {4096, 40, 1},       {4096, 2048, 51},    {4096, 4096, 100},
      {8192, 8192, 100},   {16384, 163, 1},     {32768, 32767, 100}, {32768, 16384, 50},
      {49152, 491 * 7, 7}, {49152, 49152, 100},
  };
  for (const Case& c : cases) {
    TestProgram t;
    Program& p = t.p();
    p.shell.CurrentDevice = DeviceWithRom(c.romSize);
    std::fill_n(p.buf.RomBuffer.begin(), c.defined, 0x00);
    ComputeBufferStatistics(p);
    EXPECT_EQ(p.buf.FillPercent, c.percent) << c.romSize << " " << c.defined;
    EXPECT_TRUE(p.buf.BufferHasData);
    EXPECT_EQ(p.buf.LastDataAddress, c.defined - 1);
  }
}

TEST(BufferStatistics, OnlyTheDeviceRomCountsAndLoadedFFIsUndefined) {
  TestProgram t;
  Program& p = t.p();
  p.shell.CurrentDevice = 1;
  Poke(p, 0x10, {0x01, 0xFF, 0x02});
  Poke(p, 0x1000, {0x33});  // beyond a 4096-byte ROM
  ComputeBufferStatistics(p);
  EXPECT_EQ(p.buf.LastDataAddress, 0x12);
  EXPECT_EQ(p.buf.BufferChecksum, (4094u * 0xFF + 3) & 0xFFFF);
  p.shell.CurrentDevice = 2;  // 8192 bytes: the byte at 0x1000 counts again
  ComputeBufferStatistics(p);
  EXPECT_EQ(p.buf.LastDataAddress, 0x1000);
  RefreshChecksumText(p);
  EXPECT_EQ(p.buf.ChecksumText, "$DD39");  // 8189 x 0xFF + 0x01 + 0x02 + 0x33
}

TEST(BufferStatistics, FlushEmptiesTheWholeBuffer) {
  TestProgram t;
  Program& p = t.p();
  p.buf.RomBuffer.assign(kRomBufferSize, 0x12);
  p.buf.CurrentAddress = 77;
  p.buf.BufferHasData = true;
  FlushRomBuffer(p);
  EXPECT_EQ(std::count(p.buf.RomBuffer.begin(), p.buf.RomBuffer.end(), 0xFF), kRomBufferSize);
  EXPECT_EQ(p.buf.CurrentAddress, 0);
  EXPECT_FALSE(p.buf.BufferHasData);
  p.buf.EncryptionBuffer.fill(0);
  ClearEncryptionBuffer(p);
  EXPECT_EQ(std::count(p.buf.EncryptionBuffer.begin(), p.buf.EncryptionBuffer.end(), 0xFF), 64);
}

TEST(ShortFileName, KeepsTheTextAfterTheLastSeparator) {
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
  p.con.GotoXY(1, 25);
  p.con.Write("old text");
  p.buf.ContentsText = "...\\PROG.HEX";
  p.buf.ChecksumText = "$1A2B";
  ShowBufferStatus(p);
  std::string row =
      " Buffer Contains :" + std::string(26, ' ') + "CheckSum :" + std::string(26, ' ');
  row.replace(19, 12, "...\\PROG.HEX");
  row.replace(55, 5, "$1A2B");
  EXPECT_EQ(t.Row(25), row);
  EXPECT_EQ(t.AttrAt(2, 25), Attr(Yellow, Black));
  EXPECT_EQ(t.AttrAt(46, 25), Attr(Yellow, Black));
  EXPECT_EQ(t.AttrAt(20, 25), Attr(LightGrey, Black));
  EXPECT_EQ(t.AttrAt(56, 25), Attr(LightGrey, Black));
  EXPECT_EQ(p.con.TextAttr(), Attr(LightGrey, Black));
}

TEST(ShowBufferStatus, ALongFileNameNeverScrollsTheScreen) {
  TestProgram t;
  Program& p = t.p();
  p.con.GotoXY(1, 1);
  p.con.Write("top line");
  p.buf.ContentsText = "...\\" + std::string(200, 'N') + ".HEX";
  ShowBufferStatus(p);
  EXPECT_EQ(t.Text(1, 1, 8), "top line");
  EXPECT_EQ(t.Text(20, 25, 36), "...\\" + std::string(32, 'N'));
  EXPECT_EQ(t.Text(61, 25, 20), std::string(19, 'N') + " ");
  EXPECT_EQ(t.Text(56, 25, 4), "----");
}

}  // namespace
}  // namespace trimlex
