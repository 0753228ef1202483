// Files exchanged with common Intel HEX tools: srec_cat (package srecord) and the Python
// intelhex module (package python3-intelhex). Each test is skipped when its tool is missing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "buffers/hex_files.h"
#include "buffers/rom_buffer.h"
#include "tests/buffers/buffers_test_support.h"

namespace trimlex {
namespace {

using test::RowWatch;
using test::TempCurrentDir;
using test::TestProgram;

constexpr int kDevice = 10;  // the largest ROM: 49152 bytes
constexpr int kRomSize = 49152;

bool RunCommand(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

bool HaveSrecCat() {
  return RunCommand("command -v srec_cat >/dev/null 2>&1");
}

bool HaveIntelHex() {
  return RunCommand("/usr/bin/python3 -c 'import intelhex' >/dev/null 2>&1");
}

// Defined bytes with holes of 0xFF of several lengths, the last byte of the ROM included.
std::vector<uint8_t> Image() {
  std::vector<uint8_t> image(kRomSize, 0xFF);
  uint32_t x = 12345;
  for (int a = 0; a < kRomSize; ++a) {
    x = x * 1103515245 + 12345;
    const bool hole = (a / 97) % 5 == 2 || (a % 41) == 0;
    if (!hole) image[static_cast<size_t>(a)] = static_cast<uint8_t>((x >> 16) % 255);
  }
  image[kRomSize - 1] = 0x5A;
  return image;
}

std::vector<uint8_t> Bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::string SavedFile(const std::vector<uint8_t>& image) {
  TestProgram t;
  t.p().shell.CurrentDevice = kDevice;
  std::copy(image.begin(), image.end(), t.p().buf.RomBuffer.begin());
  SaveBufferAs(t.p(), "SAVED");
  return "SAVED.HEX";
}

// Reads a hex file into a fresh program; returns the ROM part of the buffer.
std::vector<uint8_t> Load(const std::string& name, std::vector<std::string>* messages = nullptr) {
  TestProgram t;
  Program& p = t.p();
  p.shell.CurrentDevice = kDevice;
  p.shell.HexFileName = name;
  RowWatch watch(t, 23);
  ReadHexFile(p);
  if (messages != nullptr) *messages = watch.Seen();
  EXPECT_EQ(p.buf.RomBuffer[kRomSize], 0xFF);
  return {p.buf.RomBuffer.begin(), p.buf.RomBuffer.begin() + kRomSize};
}

TEST(Interchange, SrecCatReadsASavedFile) {
  if (!HaveSrecCat()) GTEST_SKIP() << "srec_cat not installed (apt-get install srecord)";
  TempCurrentDir dir;
  const auto image = Image();
  const std::string saved = SavedFile(image);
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
  ASSERT_TRUE(RunCommand("srec_cat image.bin -binary -o SREC.HEX -intel -address-length=2"));
  ASSERT_EQ(dir.ReadFile("SREC.HEX").find('\r'), std::string::npos) << "LF line ends";
  std::vector<std::string> messages;
  EXPECT_EQ(Load("SREC.HEX", &messages), image);
  EXPECT_TRUE(messages.empty());
}

TEST(Interchange, FilesWrittenByIntelHexLoad) {
  if (!HaveIntelHex())
    GTEST_SKIP() << "python intelhex not installed (apt-get install python3-intelhex)";
  for (const char* eol : {"CRLF", "native"}) {
    TempCurrentDir dir;
    const auto image = Image();
    WriteBytes("image.bin", image);
    ASSERT_TRUE(RunCommand(std::string("/usr/bin/python3 - ") + eol + R"( <<'EOF'
import sys
from intelhex import IntelHex
ih = IntelHex()
for address, b in enumerate(open('image.bin', 'rb').read()):
    if b != 0xFF:
        ih[address] = b
ih.write_hex_file('PY.HEX', eolstyle=sys.argv[1])
EOF)"));
    std::vector<std::string> messages;
    EXPECT_EQ(Load("PY.HEX", &messages), image) << eol;
    EXPECT_TRUE(messages.empty()) << eol;
  }
}

TEST(Interchange, SrecCatDefaultOutputFailsOnItsExtendedAddressRecord) {
  if (!HaveSrecCat()) GTEST_SKIP() << "srec_cat not installed (apt-get install srecord)";
  TempCurrentDir dir;
  WriteBytes("image.bin", Image());
  ASSERT_TRUE(RunCommand("srec_cat image.bin -binary -o DEFAULT.HEX -intel"));
  ASSERT_EQ(dir.ReadFile("DEFAULT.HEX").substr(0, 15), ":020000040000FA");
  std::vector<std::string> messages;
  Load("DEFAULT.HEX", &messages);
  EXPECT_EQ(messages, std::vector<std::string>{"Checksum Error"});
}

}  // namespace
}  // namespace trimlex
