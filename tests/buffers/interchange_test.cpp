// Files exchanged with common Intel HEX tools: srec_cat (package srecord) and the Python
// intelhex module (package python3-intelhex). Each test is skipped when its tool is missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "buffers/hex_reader.h"
#include "buffers/hex_writer.h"
#include "buffers/rom_buffer.h"
#include "tests/buffers/buffers_test_support.h"

namespace trimlex {
namespace {

using test::RowWatch;
using test::TempCurrentDir;
using test::TestProgram;

constexpr int kDevice = 10;  // the largest ROM: 49152 bytes
// Must stay equal to the ROM size of device kDevice: it sets the length of the images, the range
// the tools fill and the slice of the buffer that Load compares.
constexpr int kRomSize = 49152;

// The string goes through the shell, which is why the commands below can use redirections and
// here-documents. The call waits for the command to end, and only exit status 0 counts as success.
bool RunCommand(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

bool HaveSrecCat() {
  return RunCommand("command -v srec_cat >/dev/null 2>&1");
}

// Probes the same interpreter path that the tests run, so another python3 earlier in PATH cannot
// make the probe and the tests disagree.
bool HaveIntelHex() {
  return RunCommand("/usr/bin/python3 -c 'import intelhex' >/dev/null 2>&1");
}

// Defined bytes with holes of 0xFF of several lengths, the last byte of the ROM included.
std::vector<uint8_t> Image() {
  std::vector<uint8_t> image(kRomSize, 0xFF);
  uint32_t x = 12345;
  for (int a = 0; a < kRomSize; ++a) {
    x = x * 1103515245 + 12345;
    // The first term blanks 97 bytes in every 485, starting with addresses 194 to 290. The second
    // blanks single bytes such as 0, 41 and 82, so the defined runs have uneven lengths.
    const bool hole = (a / 97) % 5 == 2 || (a % 41) == 0;
    // The remainder by 255 lies between 0 and 254, so a defined byte is never 0xFF and cannot pass
    // for a hole.
    if (!hole) image[static_cast<size_t>(a)] = static_cast<uint8_t>((x >> 16) % 255);
  }
  image[kRomSize - 1] = 0x5A;
  return image;
}

// A file that cannot be opened yields an empty vector, so a tool that wrote no output shows up as
// a failed comparison with the image.
std::vector<uint8_t> Bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Saves from a program of its own and returns the name with the extension that saving adds. The
// file lands in the current directory, so the caller needs a live TempCurrentDir first.
std::string SavedFile(const std::vector<uint8_t>& image) {
  TestProgram t;
  t.p().Shell.CurrentDevice = kDevice;
  std::copy(image.begin(), image.end(), t.p().Buf.RomBuffer.begin());
  SaveBufferAs(t.p().Buffers(), "SAVED");
  return "SAVED.HEX";
}

// The buffer checksum the status line shows for a ROM image: its bytes summed to 16 bits.
std::string ChecksumOf(const std::vector<uint8_t>& image) {
  unsigned sum = 0;
  for (uint8_t b : image)
    sum += b;
  std::ostringstream text;
  // The width holds for the next output only, so it must follow the "$". An all-0xFF ROM sums to
  // 49152 x 255 = 0xBF4000 and gives "$4000".
  text << '$' << std::uppercase << std::hex << std::setw(4) << std::setfill('0') << (sum & 0xFFFF);
  return text.str();
}

std::string LowerCase(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char may hold.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The checksum on the status line: "$" and four digits, or "----".
std::string StatusChecksum(TestProgram& t) {
  const std::string text = t.Text(56, 25, 5);
  // "---- " is cut at its blank. "$1A2B" has none, so find returns npos and substr keeps all five
  // characters.
  return text.substr(0, text.find(' '));
}

struct Loaded {
  std::vector<uint8_t> Image;  // the ROM part of the buffer
  std::vector<std::string> Messages;
  std::string Checksum;  // as the status line shows it
};

// Reads a hex file into a fresh program.
Loaded Load(const std::string& name) {
  TestProgram t;
  Program& p = t.p();
  p.Shell.CurrentDevice = kDevice;
  p.Shell.HexFileName = name;
  // The watch has to exist before the read starts, or messages shown on row 23 during loading
  // would be missed.
  RowWatch watch(t, 23);
  ReadHexFile(p.Buffers());
  // The buffer is longer than this ROM; the first byte behind the ROM must stay untouched by the
  // load.
  EXPECT_EQ(p.Buf.RomBuffer[kRomSize], 0xFF);
  return {{p.Buf.RomBuffer.begin(), p.Buf.RomBuffer.begin() + kRomSize},
          watch.Seen(),
          StatusChecksum(t)};
}

// A file loads as `image` with no message and the image's checksum on the status line.
void ExpectLoads(const std::string& name, const std::vector<uint8_t>& image) {
  const Loaded loaded = Load(name);
  EXPECT_EQ(loaded.Image, image) << name;
  // The macro evaluates the streamed text only on failure, that is when Messages has an element,
  // so front() is not called on an empty vector.
  EXPECT_TRUE(loaded.Messages.empty()) << name << ": " << loaded.Messages.front();
  EXPECT_EQ(loaded.Checksum, ChecksumOf(image)) << name;
}

TEST(Interchange, SrecCatReadsASavedFile) {
  if (!HaveSrecCat()) GTEST_SKIP() << "srec_cat not installed (apt-get install srecord)";
  TempCurrentDir dir;
  const auto image = Image();
  const std::string saved = SavedFile(image);
  // The fill turns addresses without a record into 0xFF up to the ROM's end, so out.bin has the
  // full 49152 bytes whether or not the saved file lists the holes.
  ASSERT_TRUE(RunCommand("srec_cat " + saved + " -intel -fill 0xFF 0 " + std::to_string(kRomSize) +
                         " -o out.bin -binary 2>srec.log"));
  EXPECT_EQ(Bytes("out.bin"), image);
  EXPECT_NE(dir.ReadFile("srec.log").find("warning"), std::string::npos)
      << "srec_cat is expected to warn about the header lines";
}

TEST(Interchange, IntelHexReadsTheRecordsOfASavedFile) {
  if (!HaveIntelHex())
    GTEST_SKIP() << "python intelhex not installed (apt-get install python3-intelhex)";
  TempCurrentDir dir;
  const auto image = Image();
  const std::string saved = SavedFile(image);
  // The script drops the first ten lines and hands intelhex the rest. Opening with newline=''
  // keeps the CRLF ends intact for the split, and the quoted 'EOF' stops the shell from expanding
  // anything in the script.
  ASSERT_TRUE(
      RunCommand("/usr/bin/python3 - " + saved + " " + std::to_string(kRomSize) + R"( <<'EOF'
import sys
from intelhex import IntelHex
lines = open(sys.argv[1], newline='').read().split('\r\n')[10:]
open('records.hex', 'w', newline='').write('\r\n'.join(lines))
ih = IntelHex('records.hex')
ih.padding = 0xFF
ih.tobinfile('out.bin', start=0, size=int(sys.argv[2]))
EOF)"));
  EXPECT_EQ(Bytes("out.bin"), image);
}

TEST(Interchange, FilesWrittenBySrecCatInSixteenBitFormLoad) {
  if (!HaveSrecCat()) GTEST_SKIP() << "srec_cat not installed (apt-get install srecord)";
  TempCurrentDir dir;
  const auto image = Image();
  WriteBytes("image.bin", image);
  // Two address bytes reach up to 0xFFFF, enough for the whole 49152-byte image.
  ASSERT_TRUE(RunCommand("srec_cat image.bin -binary -o SREC.HEX -intel -address-length=2"));
  ASSERT_EQ(dir.ReadFile("SREC.HEX").find('\r'), std::string::npos) << "LF line ends";
  ExpectLoads("SREC.HEX", image);
}

TEST(Interchange, FilesWrittenByIntelHexLoad) {
  if (!HaveIntelHex())
    GTEST_SKIP() << "python intelhex not installed (apt-get install python3-intelhex)";
  struct Case {
    const char* Eol;
    const char* Start;   // the start address, as intelhex takes it
    const char* Record;  // the start address record it writes
  };
  const Case cases[] = {
      {"CRLF", "None", ""},
      {"native", "None", ""},
      {"CRLF", "{'CS': 0x0000, 'IP': 0x0100}", ":0400000300000100F8"},
      {"native", "{'EIP': 0x00000100}", ":0400000500000100F6"},
  };
  for (const Case& c : cases) {
    TempCurrentDir dir;
    const auto image = Image();
    WriteBytes("image.bin", image);
    // Eol arrives as argv[1] and Start as argv[2]. Start contains blanks and single quotes, hence
    // the double quotes around it. The script skips 0xFF bytes, so the holes become gaps in the
    // file that loading must leave at 0xFF.
    ASSERT_TRUE(RunCommand(std::string("/usr/bin/python3 - ") + c.Eol + " \"" + c.Start +
                           R"(" <<'EOF'
import sys
from intelhex import IntelHex
ih = IntelHex()
for address, b in enumerate(open('image.bin', 'rb').read()):
    if b != 0xFF:
        ih[address] = b
ih.start_addr = eval(sys.argv[2])
ih.write_hex_file('PY.HEX', eolstyle=sys.argv[1])
EOF)"));
    EXPECT_NE(dir.ReadFile("PY.HEX").find(c.Record), std::string::npos) << c.Start;
    ExpectLoads("PY.HEX", image);
  }
}

TEST(Interchange, FilesWrittenBySrecCatWithDefaultOptionsLoad) {
  if (!HaveSrecCat()) GTEST_SKIP() << "srec_cat not installed (apt-get install srecord)";
  TempCurrentDir dir;
  const auto image = Image();
  WriteBytes("image.bin", image);
  ASSERT_TRUE(RunCommand("srec_cat image.bin -binary -o DEFAULT.HEX -intel"));
  const std::string file = dir.ReadFile("DEFAULT.HEX");
  // Makes sure the file really opens with an extended linear address record, upper half 0000;
  // otherwise the load would not exercise that record type.
  ASSERT_EQ(file.substr(0, 15), ":020000040000FA");
  ExpectLoads("DEFAULT.HEX", image);
  dir.WriteFile("LOWER.HEX", LowerCase(file));
  ExpectLoads("LOWER.HEX", image);
}

TEST(Interchange, DataPastSixtyFourKilobytesIsPastTheRom) {
  if (!HaveSrecCat()) GTEST_SKIP() << "srec_cat not installed (apt-get install srecord)";
  TempCurrentDir dir;
  WriteBytes("image.bin", {0x12, 0x34});
  ASSERT_TRUE(RunCommand("srec_cat image.bin -binary -offset 0x10000 -o HIGH.HEX -intel"));
  ASSERT_EQ(dir.ReadFile("HIGH.HEX").substr(0, 15), ":020000040001F9");
  // The upper address 0001 puts the two bytes at 0x10000. A reader that ignored it would store
  // them at 0, which the comparison with an all-0xFF image would catch.
  const Loaded loaded = Load("HIGH.HEX");
  EXPECT_EQ(loaded.Messages, std::vector<std::string>{"File Exceeds ROM size."});
  EXPECT_EQ(loaded.Image, std::vector<uint8_t>(kRomSize, 0xFF));
  EXPECT_EQ(loaded.Checksum, "----");
}

// A linker's output: the upper address, the code, the entry point, the end.
TEST(Interchange, LinkerStyleFilesLoad) {
  TempCurrentDir dir;
  const std::string records =
      ":020000040000FA\n"
      ":10000000020100E4F5A0758901758DFD758BFDD2A7\n"
      ":04001000D28E80FE0E\n"
      ":0400000500000000F7\n"
      ":00000001FF\n";
  std::vector<uint8_t> image(kRomSize, 0xFF);
  // The two data records joined: 16 bytes from address 0 and four from 0x10. The D2 pair straddles
  // the border, one ending the first record and one starting the second.
  const std::vector<uint8_t> code = {0x02, 0x01, 0x00, 0xE4, 0xF5, 0xA0, 0x75, 0x89, 0x01, 0x75,
                                     0x8D, 0xFD, 0x75, 0x8B, 0xFD, 0xD2, 0xD2, 0x8E, 0x80, 0xFE};
  std::copy(code.begin(), code.end(), image.begin());
  dir.WriteFile("LINKED.HEX", records);
  ExpectLoads("LINKED.HEX", image);
  dir.WriteFile("LINKLOW.HEX", LowerCase(records));
  ExpectLoads("LINKLOW.HEX", image);
}

}  // namespace
}  // namespace trimlex
