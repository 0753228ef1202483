#include "batch/file_report.h"

#include <gtest/gtest.h>

#include <numeric>

#include "buffers/hex_reader.h"
#include "host/hex_text.h"
#include "log/record_fields.h"
#include "tests/buffers/buffers_test_support.h"

namespace trimlex {
namespace {

using test::TempCurrentDir;
using test::TestProgram;

// A record in the standard form with its line end.
std::string Record(int address, const std::vector<uint8_t>& bytes, uint8_t type = 0) {
  return test::Record(address, bytes, type) + "\r\n";
}

const std::string kEnd = ":00000001FF\r\n";

// A script is told of a file exactly what the status line shows after the full screen loaded it,
// and it hears of every load error the screen reports (or, for a bad digit, that the buffer
// stayed empty).
TEST(FileReport, TellsWhatTheStatusLineShowsAfterTheLoad) {
  struct Case {
    const char* What;
    int Device;
    std::string Content;
    bool LoadsWhole;
  };
  const std::vector<uint8_t> bytes{0x01, 0x02, 0x7F, 0x80, 0xFE};
  const Case cases[] = {
      {"valid", 1, Record(0, bytes) + Record(0x100, bytes) + kEnd, true},
      {"the same file on a larger ROM", 10, Record(0, bytes) + Record(0x100, bytes) + kEnd, true},
      {"extended and start address records", 1,
       Record(0, {0, 0}, 4) + Record(0, bytes) + Record(0, {0, 0, 1, 0}, 5) + kEnd, true},
      {"no end record", 1, Record(0, bytes), false},
      {"past the ROM", 1, Record(0x1000, bytes) + kEnd, false},
      {"checksum error after good data", 1,
       Record(0, bytes) + ":0200100001020000\r\n" + Record(0x20, bytes) + kEnd, false},
      {"bad digit", 1, Record(0, bytes) + ":02001000G1020000\r\n" + kEnd, false},
      {"empty file", 1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TempCurrentDir dir;
    dir.WriteFile("A.HEX", c.Content);
    TestProgram t;
    Program& p = t.p();
    p.Shell.CurrentDevice = static_cast<int16_t>(c.Device);
    p.Shell.HexFileName = "A.HEX";
    ReadHexFile(p.Buffers());
    const batch::FileReport r = batch::LoadReport("A.HEX", c.Device, batch::ImageFormat::Ihex, 0);
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.ChecksumText, p.Buf.ChecksumText);
    EXPECT_EQ(r.Fill, p.Buf.FillPercent);
    EXPECT_EQ(r.Error.empty(), c.LoadsWhole) << r.Error;
  }
}

// The ROM image as loaded: the device's ROM size of bytes, 0xFF where the file defines nothing.
std::vector<uint8_t> Rom(int romSize, int at, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> rom(static_cast<size_t>(romSize), 0xFF);
  std::copy(bytes.begin(), bytes.end(), rom.begin() + at);
  return rom;
}

std::string Sha256Of(const std::vector<uint8_t>& bytes) {
  return prodlog::Sha256Hex({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// A report names the image strongly: the SHA-256 of the ROM image as loaded for the device and
// of the file's bytes, and the exact count of the bytes the fill rounds (0xFF is no data). A file
// that does not load whole has no ROM image to name.
TEST(FileReport, NamesTheRomImageAndTheFileByTheirSha256) {
  std::vector<uint8_t> small(32), full(0x1000);
  for (size_t a = 0; a < full.size(); ++a)
    full[a] = static_cast<uint8_t>(a % 255);  // never 0xFF
  std::iota(small.begin(), small.end(), uint8_t{1});
  std::vector<uint8_t> withBlank = small;
  withBlank[5] = 0xFF;
  const auto hex = [](int at, const std::vector<uint8_t>& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 32)
      text += Record(at + static_cast<int>(i),
                     {bytes.begin() + static_cast<ptrdiff_t>(i),
                      bytes.begin() + static_cast<ptrdiff_t>(std::min(i + 32, bytes.size()))});
    return text + kEnd;
  };
  struct Case {
    const char* What;
    int Device;
    batch::ImageFormat Format;
    uint32_t Offset;
    std::string Content;
    std::vector<uint8_t> Rom;  // empty when the file does not load whole
    int Defined, Fill;
  };
  // The bytes of a record whose checksum fails stay in the buffer, as the screen keeps them.
  const std::string checksumError = Record(0, small) + ":0200400001020000\r\n" + kEnd;
  const Case cases[] = {
      {"sparse", 1, batch::ImageFormat::Ihex, 0, hex(0x20, small), Rom(0x1000, 0x20, small), 32, 0},
      {"sparse on a larger ROM", 10, batch::ImageFormat::Ihex, 0, hex(0x20, small),
       Rom(0xC000, 0x20, small), 32, 0},
      {"a defined 0xFF", 1, batch::ImageFormat::Ihex, 0, hex(0, withBlank),
       Rom(0x1000, 0, withBlank), 31, 0},
      {"full", 1, batch::ImageFormat::Ihex, 0, hex(0, full), full, 4096, 100},
      {"binary at an offset", 1, batch::ImageFormat::Bin, 0x100,
       std::string(small.begin(), small.end()), Rom(0x1000, 0x100, small), 32, 0},
      {"checksum error", 1, batch::ImageFormat::Ihex, 0, checksumError, {}, 34, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TempCurrentDir dir;
    dir.WriteFile("A.IMG", c.Content);
    const batch::FileReport r = batch::LoadReport("A.IMG", c.Device, c.Format, c.Offset);
    EXPECT_EQ(r.Error.empty(), !c.Rom.empty()) << r.Error;
    EXPECT_EQ(r.RomSha256, c.Rom.empty() ? "" : Sha256Of(c.Rom));
    EXPECT_EQ(r.Sha256, prodlog::Sha256Hex(c.Content));
    EXPECT_EQ(r.DefinedBytes, c.Defined);
    EXPECT_EQ(r.Fill, c.Fill);
  }
}

// The line names the ROM image only when the file loaded whole, and the file when it was read.
TEST(FileReport, TheLineSaysWhatTheReportHolds) {
  const std::string rom(64, 'a'), file(64, 'b');
  const std::pair<batch::FileReport, std::string> cases[] = {
      {{"A.HEX", true, "$D230", 0, 32, rom, file, ""},
       "A.HEX  $D230  0% (32 bytes)  ROM SHA-256 " + rom + "  file SHA-256 " + file},
      {{"B\x1b.HEX", true, "ERROR @ $0040", 0, 1, "", file, "Checksum Error"},
       "B\\x1B.HEX  ERROR @ $0040  0% (1 byte)  file SHA-256 " + file + "  Checksum Error"},
      {{"NONE.HEX", false, "----", 0, 0, "", "", "File not found"},
       "NONE.HEX  ----  0% (0 bytes)  File not found"},
  };
  for (const auto& [report, line] : cases)
    EXPECT_EQ(batch::ReportLine(report), line);
}

TEST(FileReport, AMissingFileOrOneThatIsNoRegularFileIsNotFound) {
  TempCurrentDir dir;
  for (const char* name : {"NONE.HEX", ".", "/dev/zero"}) {
    const batch::FileReport r = batch::LoadReport(name, 1, batch::ImageFormat::Ihex, 0);
    EXPECT_FALSE(r.Found) << name;
    EXPECT_EQ(r.Error, "File not found") << name;
    EXPECT_EQ(r.Sha256, "") << name;
  }
}

}  // namespace
}  // namespace trimlex
