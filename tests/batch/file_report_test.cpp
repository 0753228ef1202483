#include "batch/file_report.h"

#include <gtest/gtest.h>

#include "buffers/hex_reader.h"
#include "tests/buffers/buffers_test_support.h"
#include "ui/hex_text.h"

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

TEST(FileReport, AMissingFileOrOneThatIsNoRegularFileIsNotFound) {
  TempCurrentDir dir;
  for (const char* name : {"NONE.HEX", ".", "/dev/zero"}) {
    const batch::FileReport r = batch::LoadReport(name, 1, batch::ImageFormat::Ihex, 0);
    EXPECT_FALSE(r.Found) << name;
    EXPECT_EQ(r.Error, "File not found") << name;
  }
}

}  // namespace
}  // namespace trimlex
