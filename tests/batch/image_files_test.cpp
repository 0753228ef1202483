// Image files in every format a script may give, written by srec_cat (package srecord) where the
// program does not write them itself, and read back by srec_cat. Tests that need it are skipped
// when it is missing.

#include "batch/image_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "batch/file_report.h"
#include "buffers/hex_writer.h"
#include "buffers/rom_buffer.h"
#include "host/hex_text.h"
#include "tests/buffers/buffers_test_support.h"
#include "tests/support/hang_guard.h"

namespace trimlex {
namespace {

using batch::ImageFormat;
using test::TempCurrentDir;

constexpr int kDevice = 1;  // a 4k ROM
constexpr int kRomSize = 0x1000;

bool RunCommand(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

bool HaveSrecCat() {
  return RunCommand("command -v srec_cat >/dev/null 2>&1");
}

// Runs of data with holes of 0xFF, the first and last byte of the ROM included.
std::vector<uint8_t> Image() {
  std::vector<uint8_t> image(kRomSize, 0xFF);
  for (int a = 0; a < kRomSize; ++a)
    if ((a / 37) % 3 != 1) image[static_cast<size_t>(a)] = static_cast<uint8_t>(a * 7 % 255);
  image[kRomSize - 1] = 0x5A;
  return image;
}

std::vector<uint8_t> Shifted(const std::vector<uint8_t>& image, int by) {
  std::vector<uint8_t> shifted(image.begin() + by, image.end());
  shifted.resize(image.size(), 0xFF);
  return shifted;
}

// The image with its first `from` bytes blank.
std::vector<uint8_t> From(const std::vector<uint8_t>& image, int from) {
  std::vector<uint8_t> part = image;
  std::fill(part.begin(), part.begin() + from, 0xFF);
  return part;
}

std::vector<uint8_t> Bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> RomOf(const batch::ImageLoad& load) {
  return {load.Rom.begin(), load.Rom.begin() + kRomSize};
}

std::string ChecksumOf(const std::vector<uint8_t>& image) {
  return ChecksumText(StatisticsOf(image).Checksum);
}

batch::ImageLoad Load(const std::string& file, ImageFormat format, uint32_t offset = 0) {
  return batch::LoadImage(file, kDevice, format, offset);
}

TEST(ImageFormat, TheExtensionTellsTheFormatInAnyCase) {
  const std::pair<const char*, ImageFormat> cases[] = {
      {"A.HEX", ImageFormat::Ihex},      {"a.enc", ImageFormat::Ihex},
      {"A.S19", ImageFormat::Srec},      {"a.s28", ImageFormat::Srec},
      {"A.S37", ImageFormat::Srec},      {"dir/a.Srec", ImageFormat::Srec},
      {"A.MOT", ImageFormat::Srec},      {"A.BIN", ImageFormat::Bin},
      {"a.bin", ImageFormat::Bin},       {"PROG", ImageFormat::Ihex},
      {"S.BIN/PROG", ImageFormat::Ihex}, {"A.TXT", ImageFormat::Ihex},
  };
  for (const auto& [file, format] : cases)
    EXPECT_EQ(batch::FormatOfFile(file), format) << file;
  EXPECT_EQ(batch::FormatNamed("srec"), ImageFormat::Srec);
  EXPECT_EQ(batch::FormatNamed("S19"), std::nullopt);
}

// One image as Intel HEX, as S-records and as raw binary gives one checksum and fill; a raw
// binary file goes where --offset puts it; a malformed file or data past the ROM is a load error
// that leaves the buffer empty, in the library's words or the screen's.
TEST(LoadImage, EveryFormatGivesTheStatusLineOfTheSameImage) {
  if (!HaveSrecCat()) GTEST_SKIP() << "srec_cat not installed (apt-get install srecord)";
  TempCurrentDir dir;
  const std::vector<uint8_t> image = Image();
  dir.WriteFile("A.HEX", SavedHexText(image, "A.HEX", std::nullopt, RecordBytes::DefinedRuns));
  ASSERT_TRUE(
      RunCommand("srec_cat A.HEX -intel -o A.S19 -motorola && "
                 "srec_cat A.HEX -intel -fill 0xFF 0 4096 -o A.BIN -binary && "
                 "srec_cat A.HEX -intel -fill 0xFF 0 4096 -crop 0x100 4096 -offset -0x100 "
                 "-o HIGH.BIN -binary && "
                 "srec_cat A.HEX -intel -offset 0x10 -o PAST.S19 -motorola"));
  // One record's checksum digit changed.
  std::string bad = dir.ReadFile("A.S19");
  const size_t line = bad.find("\nS1") + 1;
  const size_t last = bad.find('\n', line) - 2;
  bad[last] = bad[last] == '0' ? '1' : '0';
  dir.WriteFile("BAD.S19", bad);
  dir.WriteFile("NODATA.S19", "not a record\n");
  dir.WriteFile("E\x1b.S19", "S1");

  struct Case {
    const char* File;
    ImageFormat Format;
    uint32_t Offset;
    std::vector<uint8_t> Rom;  // what the buffer holds
    std::string Error;         // a part of the load error; empty when none
  };
  const std::vector<uint8_t> empty(kRomSize, 0xFF);
  const Case cases[] = {
      {"A.HEX", ImageFormat::Ihex, 0, image, ""},
      {"A.S19", ImageFormat::Srec, 0, image, ""},
      {"A.BIN", ImageFormat::Bin, 0, image, ""},
      {"HIGH.BIN", ImageFormat::Bin, 0x100, From(image, 0x100), ""},
      {"HIGH.BIN", ImageFormat::Bin, 0, Shifted(From(image, 0x100), 0x100), ""},
      {"A.HEX", ImageFormat::Ihex, 0x100, image, ""},  // an offset moves raw binary only
      {"BAD.S19", ImageFormat::Srec, 0, empty, "BAD.S19: 2: checksum mismatch"},
      {"NODATA.S19", ImageFormat::Srec, 0, empty, "NODATA.S19: 2: file contains no data"},
      {"E\x1b.S19", ImageFormat::Srec, 0, empty, "E\\x1B.S19: "},
      {"A.HEX", ImageFormat::Srec, 0, empty, "A.HEX: "},
      {"PAST.S19", ImageFormat::Srec, 0, empty, "File Exceeds ROM size."},
      {"HIGH.BIN", ImageFormat::Bin, 0x200, empty, "File Exceeds ROM size."},
      {"A.BIN", ImageFormat::Bin, 0xFFFFFFFF, empty, "File Exceeds ROM size."},
      {"NONE.S19", ImageFormat::Srec, 0, empty, "File not found"},
      {"NONE.BIN", ImageFormat::Bin, 0, empty, "File not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " offset " + std::to_string(c.Offset));
    const batch::ImageLoad load = Load(c.File, c.Format, c.Offset);
    EXPECT_EQ(RomOf(load), c.Rom);
    EXPECT_NE(load.Error.find(c.Error), std::string::npos) << load.Error;
    EXPECT_EQ(load.Error.empty(), c.Error.empty()) << load.Error;
    const batch::FileReport report = batch::LoadReport(c.File, kDevice, c.Format, c.Offset);
    EXPECT_EQ(report.ChecksumText, c.Error.empty() ? ChecksumOf(c.Rom) : "----");
    EXPECT_EQ(report.Fill, c.Error.empty() ? StatisticsOf(c.Rom).FillPercent : 0);
    EXPECT_EQ(report.Error, load.Error);
  }
}

// The library ends the process when it cannot open a file, and a FIFO would hold the open: what
// is no regular file is not found before the library sees it.
TEST(LoadImage, WhatIsNoRegularFileIsNotFound) {
  test::HangGuard guard;
  TempCurrentDir dir;
  ASSERT_EQ(mkdir("DIR.S19", 0755), 0);
  ASSERT_EQ(mkfifo("PIPE.S19", 0644), 0);
  ASSERT_EQ(mkfifo("PIPE.BIN", 0644), 0);
  for (const char* file : {"DIR.S19", "PIPE.S19", "PIPE.BIN", "/dev/zero"}) {
    const batch::ImageLoad load = Load(file, batch::FormatOfFile(file));
    EXPECT_FALSE(load.Found) << file;
    EXPECT_EQ(load.Error, "File not found") << file;
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::istringstream in(text); std::getline(in, line);)
    lines.push_back(line.substr(0, line.find('\r')));
  return lines;
}

const SaveHeader kHeader{kDevice, "$1234", 67, {}};

// A written image reads back as the same image through srec_cat and through the program's own
// loader, in every format, with and without the header and with every location.
TEST(WriteImageFile, EveryFormatReadsBackAsTheSameImage) {
  if (!HaveSrecCat()) GTEST_SKIP() << "srec_cat not installed (apt-get install srecord)";
  TempCurrentDir dir;
  const std::vector<uint8_t> image = Image();
  struct Case {
    const char* File;
    batch::ImageWrite How;
    const char* SrecCatFormat;
  };
  const Case cases[] = {
      {"H.HEX", {ImageFormat::Ihex, true, false}, "-intel"},
      {"N.HEX", {ImageFormat::Ihex, false, false}, "-intel"},
      {"ALL.HEX", {ImageFormat::Ihex, false, true}, "-intel"},
      {"H.S19", {ImageFormat::Srec, true, false}, "-motorola"},
      {"N.S19", {ImageFormat::Srec, false, false}, "-motorola"},
      {"ALL.S19", {ImageFormat::Srec, true, true}, "-motorola"},
      {"A.BIN", {ImageFormat::Bin, true, false}, "-binary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    ASSERT_TRUE(batch::WriteImageFile(c.File, image, kHeader, c.How));
    EXPECT_EQ(RomOf(Load(c.File, c.How.Format)), image);
    EXPECT_TRUE(Load(c.File, c.How.Format).Error.empty()) << Load(c.File, c.How.Format).Error;
    ASSERT_TRUE(RunCommand(std::string("srec_cat ") + c.File + " " + c.SrecCatFormat +
                           " -fill 0xFF 0 4096 -o back.bin -binary 2>/dev/null"));
    EXPECT_EQ(Bytes("back.bin"), image);
  }
  EXPECT_EQ(Bytes("A.BIN").size(), size_t{kRomSize});
}

// What a standard tool made of a file: its exit status and standard error, and the ROM it wrote
// (0xFF where the file defines nothing).
struct ToolLoad {
  bool Ran = false;
  std::string Stderr;
  std::vector<uint8_t> Rom;
};

ToolLoad RunTool(const std::string& command) {
  ToolLoad load;
  std::remove("tool.bin");
  load.Ran = RunCommand(command + " >/dev/null 2>tool.err");
  std::ifstream err("tool.err");
  load.Stderr = {std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>()};
  load.Rom = Bytes("tool.bin");
  return load;
}

// The file a batch read writes by default, and with every location, loads without a word on
// standard error in srec_cat, objcopy and python's intelhex (Intel HEX and binary) as the very
// image: no line that is not a record, and an S-record file's header record.
TEST(WriteImageFile, TheStandardToolsLoadTheFileWithoutAWarning) {
  const bool haveTools = RunCommand(
      "command -v srec_cat objcopy >/dev/null 2>&1 && /usr/bin/python3 -c 'import intelhex'");
  if (!haveTools) GTEST_SKIP() << "needs srecord, binutils and python3-intelhex";
  TempCurrentDir dir;
  const std::vector<uint8_t> image = Image();
  const std::string size = std::to_string(kRomSize);
  struct Case {
    const char* File;
    batch::ImageWrite How;
    const char* SrecCat;   // srec_cat's format option
    const char* Objcopy;   // objcopy's input target
    const char* IntelHex;  // intelhex's format, none for S-records
  };
  const Case cases[] = {
      {"A.HEX", {ImageFormat::Ihex}, "-intel", "ihex", "hex"},
      {"ALL.HEX", {ImageFormat::Ihex, false, true}, "-intel", "ihex", "hex"},
      {"A.S19", {ImageFormat::Srec}, "-motorola", "srec", nullptr},
      {"ALL.S19", {ImageFormat::Srec, false, true}, "-motorola", "srec", nullptr},
      {"A.BIN", {ImageFormat::Bin}, "-binary", "binary", "bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    ASSERT_TRUE(batch::WriteImageFile(c.File, image, kHeader, c.How));
    std::vector<std::pair<std::string, std::string>> tools = {
        {"srec_cat", std::string("srec_cat ") + c.File + " " + c.SrecCat + " -fill 0xFF 0 " + size +
                         " -o tool.bin -binary"},
        {"objcopy", std::string("objcopy -I ") + c.Objcopy + " -O binary --gap-fill 0xFF " +
                        c.File + " tool.bin"}};
    if (c.IntelHex != nullptr)
      tools.emplace_back("intelhex", std::string("/usr/bin/python3 -c 'import intelhex, sys; "
                                                 "h = intelhex.IntelHex(); h.loadfile(\"") +
                                         c.File + "\", format=\"" + c.IntelHex +
                                         "\"); h.tobinfile(\"tool.bin\", start=0, size=" + size +
                                         ")'");
    for (const auto& [tool, command] : tools) {
      const ToolLoad load = RunTool(command);
      EXPECT_TRUE(load.Ran) << tool << ": " << load.Stderr;
      EXPECT_EQ(load.Stderr, "") << tool;
      EXPECT_EQ(load.Rom, image) << tool;
    }
  }
}

// An S-record file begins with a header record naming the buffer's checksum, with or without
// --header, and ends with a termination record; --all writes the holes too.
TEST(WriteImageFile, SRecordHeaderTerminationAndEveryLocation) {
  TempCurrentDir dir;
  std::vector<uint8_t> image(kRomSize, 0xFF);
  image[0x10] = 0x01;
  image[0x12] = 0x02;
  const auto lines = [&](bool header, bool all) {
    return Lines(*batch::ImageFileBytes(image, "X.S19", kHeader, {ImageFormat::Srec, header, all}));
  };
  const std::string title = "Checksum for QM310 is  $1234";
  std::string titleHex;
  for (char ch : title)
    titleHex += HexText(static_cast<uint8_t>(ch), 2);
  for (const bool header : {false, true}) {
    SCOPED_TRACE(header ? "--header" : "no --header");
    const auto written = lines(header, false);
    ASSERT_EQ(written.size(), 5u);
    EXPECT_EQ(written.front().substr(0, 8 + titleHex.size()),
              "S0" + HexText(static_cast<uint16_t>(title.size() + 3), 2) + "0000" + titleHex);
    EXPECT_EQ(written[1], "S104001001EA");
    EXPECT_EQ(written[2], "S104001202E7");
    EXPECT_EQ(written.back(), "S9030000FC");
  }
  int bytes = 0;
  for (const std::string& l : lines(false, true))
    if (l.rfind("S1", 0) == 0) bytes += std::stoi(l.substr(2, 2), nullptr, 16) - 3;
  EXPECT_EQ(bytes, kRomSize);
}

// An Intel HEX file with --header is the one the buffer screen saves for the same buffer; by
// default it begins with the first record, and --all writes every location.
TEST(WriteImageFile, IntelHexIsTheFileTheBufferScreenSaves) {
  TempCurrentDir dir;
  test::TestProgram t;
  Program& p = t.p();
  p.Shell.CurrentDevice = kDevice;
  test::Poke(p, 0x20, {0x01, 0xFF, 0x03});
  std::tm when{};
  when.tm_year = 121;
  when.tm_mday = 3;
  t.Host.Clock.SetLocalTime(when);
  ComputeBufferStatistics(p.Buf, DeviceTable::Entry(kDevice).RomSize);
  RefreshChecksumText(p.Buf);
  SaveBufferAs(p.Buffers(), "PROG");
  const std::string screen = dir.ReadFile("PROG.HEX");
  const std::span<const uint8_t> rom = RomBytes(p.Buf, DeviceTable::Entry(kDevice));
  const SaveHeader header{kDevice, p.Buf.ChecksumText, p.Buf.FillPercent, when};
  EXPECT_EQ(batch::ImageFileBytes(rom, "PROG.HEX", header, {ImageFormat::Ihex, true, false}),
            screen);
  const auto bare = Lines(*batch::ImageFileBytes(rom, "PROG.HEX", header, {}));
  EXPECT_EQ(bare, (std::vector<std::string>{":0100200001DE", ":0100220003DA", ":00000001FF"}));
  const auto all =
      Lines(*batch::ImageFileBytes(rom, "PROG.HEX", header, {ImageFormat::Ihex, false, true}));
  EXPECT_EQ(all.size(), size_t{kRomSize / 16 + 1});
  EXPECT_EQ(all[2], ":1000200001FF03FFFFFFFFFFFFFFFFFFFFFFFFFFDA");
}

}  // namespace
}  // namespace trimlex
