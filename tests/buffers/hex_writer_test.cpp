/*
 * Follows a save from the typed file name to the file on disk: normalising the name, the header
 * text, the records, the overwrite question and targets that cannot be written. The SaveBufferAs
 * tests work in a scratch directory and afterwards look at the files, the screen and the speaker.
 * Key presses are queued before the call, because the save reads its answers while it runs. A
 * failed save must leave the old file, the program's file name and its status texts as they were.
 * One test loads the saved file again with ReadHexFile and compares the buffers.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "buffers/hex_reader.h"
#include "buffers/hex_records.h"
#include "buffers/hex_save.h"
#include "buffers/hex_writer.h"
#include "buffers/rom_buffer.h"
#include "host/file_system.h"
#include "tests/buffers/buffers_test_support.h"
#include "tests/support/hang_guard.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::HangGuard;
using test::Poke;
using test::RowWatch;
using test::TempCurrentDir;
using test::TestProgram;

// Blank lines are kept, so "\r\nA\r\n" gives "" and "A" and an index is a true line position. Text
// after the last CR LF is not returned but fails the check.
std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(file.substr(start, end - start));
  EXPECT_EQ(start, file.size()) << "every line ends in CR LF";
  return lines;
}

// std::tm counts years from 1900 and months from 0. The weekday, 0 for Sunday, is not worked out
// from the date, so the caller has to pass the matching one: 3 for 3 March 2021, a Wednesday.
std::tm Date(int year, int month, int day, int weekday, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_wday = weekday;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

TEST(NormalizeFileName, UpperCaseAndTheDefaultExtension) {
  // Folders are put in upper case along with the name. A dot at the end already counts as an
  // extension, so "PROG." gets none, and ".hex" has nothing before its dot and becomes empty.
  const std::pair<std::string, std::string> cases[] = {
      {"PROG", "PROG.HEX"},
      {"prog.bin", "PROG.BIN"},
      {"..\\WORK\\PROG", "..\\WORK\\PROG.HEX"},
      {"..\\..\\PROG", "..\\..\\PROG"},  // the text after the first ".\" still has a dot
      {"../work/prog", "../WORK/PROG.HEX"},
      {".\\prog", ".\\PROG.HEX"},
      {"", ""},
      {".hex", ""},
      {"PROG.", "PROG."},
  };
  for (const auto& [typed, normal] : cases) {
    // NormalizeFileName changes its argument in place, so it works on a copy and the typed text
    // remains for the failure message.
    std::string name = typed;
    NormalizeFileName(name, ".HEX");
    EXPECT_EQ(name, normal) << typed;
  }
}

TEST(CentreText, InsertsBlanksForMiddleLengths) {
  EXPECT_EQ(CentreText(""), "");
  EXPECT_EQ(CentreText("A"), "A");
  // The expected blanks fit 38 - length / 2 in whole numbers: lengths 2 and 3 give 37, 75 gives 1
  // and 76 gives 0. Lengths 0 and 1 would give 38 but get none.
  EXPECT_EQ(CentreText("AB"), std::string(37, ' ') + "AB");
  EXPECT_EQ(CentreText("ABC"), std::string(37, ' ') + "ABC");
  EXPECT_EQ(CentreText(std::string(75, 'x')), " " + std::string(75, 'x'));
  EXPECT_EQ(CentreText(std::string(76, 'x')), std::string(76, 'x'));
}

TEST(AppendHexHeader, TenLinesDescribingTheBuffer) {
  TempCurrentDir dir;
  std::string file;
  // Device 9 has the name with the trailing blank.
  AppendHexHeader(file, "PROG.HEX", SaveHeader{9, "$1234", 7, Date(2021, 3, 3, 3, 9, 5)});
  const auto lines = Lines(file);
  // Only the bare name is passed in, so the header has to put the current directory in front of
  // it.
  const std::string path = (std::filesystem::path(dir.path()) / "PROG.HEX").string();
  // The two blank lines at each end belong to the ten. Other tests count on this layout: index 5
  // is the checksum, 7 the time and 10 the first record.
  const std::vector<std::string> expected = {
      "",
      "",
      CentreText("Hex file from Norvane Trimline Programmer - TRIMLEX8"),
      "",
      CentreText(path),
      CentreText("Checksum for QM9X400  is  $1234"),
      CentreText("Fills 7% of the 32k ROM."),
      CentreText("File saved at 09:05 on Wednesday, 3rd March 2021"),
      "",
      "",
  };
  EXPECT_EQ(lines, expected);
}

TEST(AppendHexHeader, TimeAndDateTexts) {
  struct Case {
    std::tm When;
    const char* Text;
  };
  // Days 11, 12 and 13 take "th" although they end in 1, 2 and 3, while 21, 22, 23 and 31 go by
  // their last digit. Hours and minutes keep their leading zeros.
  const Case cases[] = {
      {Date(2021, 3, 3, 3, 9, 5), "09:05 on Wednesday, 3rd March 2021"},
      {Date(2024, 2, 1, 4, 0, 0), "00:00 on Thursday, 1st Febuary 2024"},
      {Date(2023, 1, 2, 1, 23, 59), "23:59 on Monday, 2nd January 2023"},
      {Date(2023, 12, 11, 1, 10, 10), "10:10 on Monday, 11th December 2023"},
      {Date(2023, 12, 12, 2, 1, 1), "01:01 on Tuesday, 12th December 2023"},
      {Date(2023, 12, 13, 3, 1, 1), "01:01 on Wednesday, 13th December 2023"},
      {Date(2023, 7, 21, 5, 1, 1), "01:01 on Friday, 21st July 2023"},
      {Date(2023, 7, 22, 6, 1, 1), "01:01 on Saturday, 22nd July 2023"},
      {Date(2023, 7, 23, 0, 1, 1), "01:01 on Sunday, 23rd July 2023"},
      {Date(2023, 8, 31, 4, 1, 1), "01:01 on Thursday, 31st August 2023"},
      {Date(2023, 9, 4, 1, 1, 1), "01:01 on Monday, 4th September 2023"},
      {Date(2023, 4, 30, 0, 1, 1), "01:01 on Sunday, 30th April 2023"},
  };
  for (const Case& c : cases) {
    std::string file;
    AppendHexHeader(file, "/X.HEX", SaveHeader{1, "$0000", 0, c.When});
    EXPECT_EQ(Lines(file)[7], CentreText(std::string("File saved at ") + c.Text)) << c.Text;
  }
}

TEST(SaveBufferAs, AnEmptyBufferSavesTheHeaderAndTheEndRecord) {
  TempCurrentDir dir;
  TestProgram t;
  Program& p = t.p();
  p.Shell.CurrentDevice = 1;
  t.Host.Clock.SetLocalTime(Date(2021, 3, 3, 3, 9, 5));
  SaveBufferAs(p.Buffers(), "empty");
  const auto lines = Lines(dir.ReadFile("EMPTY.HEX"));
  ASSERT_EQ(lines.size(), 11u);
  // The header carries the checksum text from before the save; the program's own text changes only
  // afterwards.
  EXPECT_EQ(lines[5], CentreText("Checksum for QM310 is  ----"));
  EXPECT_EQ(lines[7], CentreText("File saved at 09:05 on Wednesday, 3rd March 2021"));
  EXPECT_EQ(lines[10], ":00000001FF");
  EXPECT_EQ(p.Shell.HexFileName, "EMPTY.HEX");
  EXPECT_EQ(p.Buf.ContentsText, "EMPTY.HEX");
  // The sum of an empty 4k ROM: 4096 * 0xFF = 0xFF000, whose low 16 bits are F000.
  EXPECT_EQ(p.Buf.ChecksumText, "$F000");
  EXPECT_EQ(t.Text(20, 25, 9), "EMPTY.HEX");
}

TEST(SaveBufferAs, RecordsFollowTheRunsAndReadBackIntoTheSameBuffer) {
  TempCurrentDir dir;
  TestProgram t;
  Program& p = t.p();
  p.Shell.CurrentDevice = 6;
  std::vector<uint8_t> run(40);
  // The largest value is 39 * 3 = 117, so the run holds no 0xFF, which would split a record.
  for (size_t i = 0; i < run.size(); ++i)
    run[i] = static_cast<uint8_t>(i * 3);
  Poke(p, 0x0005, run);
  // A byte of 0xFF counts as empty and is not saved, so 0x10 and 0x20 each get a record of their
  // own, at 0x1001 and 0x1003.
  Poke(p, 0x1000, {0xFF, 0x10, 0xFF, 0x20});
  Poke(p, 0x3FFF, {0x99});
  const std::vector<uint8_t> image = p.Buf.RomBuffer;
  SaveBufferAs(p.Buffers(), "prog");
  const auto lines = Lines(dir.ReadFile("PROG.HEX"));
  const std::vector<std::string> records(lines.begin() + 10, lines.end());
  // The 40 bytes make records of 16, 16 and 8, then come two single bytes, the one at 0x3FFF and
  // the end record: 3 + 2 + 1 + 1 = 7.
  ASSERT_EQ(records.size(), 7u);
  const char* starts[] = {":100005", ":100015", ":080025", ":011001", ":011003", ":013FFF"};
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(records[i].substr(0, 7), starts[i]);
  EXPECT_EQ(records[6], kEndRecord);

  // A second program with a buffer of its own, so a match with the image can only come from the
  // file.
  TestProgram back;
  back.p().Shell.CurrentDevice = 6;
  back.p().Shell.HexFileName = "PROG.HEX";
  ReadHexFile(back.p().Buffers());
  EXPECT_EQ(back.p().Buf.RomBuffer, image);
  EXPECT_EQ(back.p().Buf.ChecksumText, p.Buf.ChecksumText);
  EXPECT_TRUE(back.Host.Speaker.Tones().empty());
}

TEST(SaveBufferAs, TheOverwriteQuestionProtectsAnExistingFile) {
  struct Case {
    const char* What;
    std::function<void(ScriptedKeyboard&)> Answer;
    bool Overwritten;
  };
  const Case cases[] = {
      {"y", [](ScriptedKeyboard& k) { k.Type("y"); }, true},
      {"Y", [](ScriptedKeyboard& k) { k.Type("Y"); }, true},
      {"n", [](ScriptedKeyboard& k) { k.Type("n"); }, false},
      {"Enter", [](ScriptedKeyboard& k) { k.TypeKey('\r'); }, false},
      {"an extended key", [](ScriptedKeyboard& k) { k.TypeExtended(0x15); }, false},
  };
  for (const Case& c : cases) {
    TempCurrentDir dir;
    // The file on disk is in lower case while the typed name becomes OLD.HEX. The save has to find
    // this file and replace it, not put a second one beside it.
    dir.WriteFile("old.hex", "old content\r\n");
    TestProgram t;
    Program& p = t.p();
    p.Buf.RomBuffer[0] = 0x12;
    p.Shell.HexFileName = "BEFORE.HEX";
    c.Answer(t.keys());
    SaveBufferAs(p.Buffers(), "OLD");
    EXPECT_EQ(t.Text(20, 22, 27), "File Exists - OverWrite Y/N") << c.What;
    // The question starts at column 20, so column 44 is the "Y" of "Y/N".
    EXPECT_EQ(t.AttrAt(44, 22), Attr(Colour::Yellow, Colour::Black)) << c.What;
    // A key left in the queue would be taken as the answer to a later question.
    EXPECT_EQ(t.keys().ReadyCount(), 0u) << c.What;
    const std::string content = dir.ReadFile("old.hex");
    EXPECT_EQ(content != "old content\r\n", c.Overwritten) << c.What;
    EXPECT_EQ(p.Shell.HexFileName, c.Overwritten ? "OLD.HEX" : "BEFORE.HEX") << c.What;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/OLD.HEX")) << c.What;
    EXPECT_TRUE(t.Host.Speaker.Tones().empty()) << c.What;
  }
}

TEST(SaveBufferToFile, AsksForTheNameAndAnEmptyNameSavesNothing) {
  TempCurrentDir dir;
  TestProgram t;
  Program& p = t.p();
  // Old text on the row above the prompt, which the prompt has to clear.
  p.Con.GotoXY(1, 21);
  p.Con.Write("old message");
  // Escape leaves the name empty, and the save then ends without a file or an error tone.
  t.keys().TypeKey('\x1B');
  SaveBufferToFile(p.Buffers());
  EXPECT_EQ(t.Text(1, 22, 18), " Enter File Name :");
  EXPECT_EQ(t.AttrAt(1, 22), Attr(Colour::Black, Colour::LightGrey));
  EXPECT_EQ(t.Row(21), std::string(80, ' '));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_TRUE(t.Host.Speaker.Tones().empty());
  EXPECT_TRUE(p.Shell.HexFileName.empty());
}

// A folder of the current directory on a small tmpfs of its own, when this process may mount
// one; unmounted before the folder goes.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& path) : path_(path) {
    std::filesystem::create_directory(path_);
    // A refused mount is no failure here. mounted_ stays false, and each test decides whether it
    // can go on without one.
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallDisk() {
    // MNT_DETACH takes the mount out of the directory tree at once, even if something on it is
    // still in use.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same path a second time.
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  void Fill() const {
    std::ofstream filler(path_ + "/FILLER", std::ios::binary);
    const std::string block(4096, 'x');
    // 64 blocks of 4096 bytes are 256 KiB, four times the size of the disk, so a write fails
    // before the count runs out.
    for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
    }
  }
  bool MakeReadOnly() const {
    if (mounted_)
      return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    // Without a mount of our own a folder without write permission stops everyone but root.
    return ::chmod(path_.c_str(), 0555) == 0 && ::geteuid() != 0;
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

// The caller must have written "old content" to DISK/OLD.HEX and then made the folder refuse new
// data. The queued "y" answers the overwrite question, so the save gets as far as the write.
void ExpectFailedSaveKeepsTheOldFile(TestProgram& t, const TempCurrentDir& dir) {
  Program& p = t.p();
  p.Buf.RomBuffer[0] = 0x12;
  p.Shell.HexFileName = "BEFORE.HEX";
  p.Buf.ContentsText = "...\\BEFORE.HEX";
  p.Buf.ChecksumText = "$ABCD";
  t.keys().Type("y");
  RowWatch watch(t, 22);
  SaveBufferAs(p.Buffers(), "DISK\\OLD");
  // ASSERT, because back() on an empty list is undefined.
  ASSERT_FALSE(watch.Seen().empty());
  // The overwrite question appears on row 22 too, so only the last text seen there is compared.
  EXPECT_EQ(watch.Seen().back(), "ERROR Writing file");
  EXPECT_EQ(t.Text(20, 22, 61), std::string(61, ' '));
  ASSERT_EQ(t.Host.Speaker.Tones().size(), 1u);
  EXPECT_EQ(t.Host.Speaker.Tones()[0].Hz, 1000);
  EXPECT_EQ(dir.ReadFile("DISK/OLD.HEX"), "old content\r\n");
  EXPECT_EQ(p.Shell.HexFileName, "BEFORE.HEX");
  EXPECT_EQ(p.Buf.ContentsText, "...\\BEFORE.HEX");
  EXPECT_EQ(p.Buf.ChecksumText, "$ABCD");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/DISK"))
    left.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before comparing. FILLER is
  // there only after Fill.
  std::sort(left.begin(), left.end());
  EXPECT_TRUE(left == std::vector<std::string>{"OLD.HEX"} ||
              left == (std::vector<std::string>{"FILLER", "OLD.HEX"}))
      << "no temporary file is left behind";
}

TEST(SaveBufferAs, AFullDiskReportsTheErrorAndKeepsTheOldFile) {
  TempCurrentDir dir;
  // Declared after dir and so destroyed before it: the mount has to be gone before the scratch
  // directory is.
  SmallDisk disk("DISK");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  // Has to come before Fill, which leaves no room for it.
  dir.WriteFile("DISK/OLD.HEX", "old content\r\n");
  disk.Fill();
  TestProgram t;
  t.p().Shell.CurrentDevice = 10;
  // These bytes make 3072 records of 45 characters with CR LF, 138240 bytes in all, which would
  // not fit on the 64 KiB disk even if it were empty.
  std::fill_n(t.p().Buf.RomBuffer.begin(), 49152, 0x00);
  ExpectFailedSaveKeepsTheOldFile(t, dir);
}

TEST(SaveBufferAs, AReadOnlyFolderReportsTheErrorAndKeepsTheOldFile) {
  TempCurrentDir dir;
  SmallDisk disk("DISK");
  dir.WriteFile("DISK/OLD.HEX", "old content\r\n");
  // The old file is written first, since nothing can be created in the folder after this.
  if (!disk.MakeReadOnly()) GTEST_SKIP() << "cannot make a read-only folder here";
  TestProgram t;
  ExpectFailedSaveKeepsTheOldFile(t, dir);
}

TEST(SaveBufferAs, AMissingFolderReportsTheError) {
  TempCurrentDir dir;
  TestProgram t;
  RowWatch watch(t, 22);
  SaveBufferAs(t.p().Buffers(), "NOWHERE\\PROG");
  // A single entry also shows that no overwrite question came up before the error.
  EXPECT_EQ(watch.Seen(), std::vector<std::string>{"ERROR Writing file"});
  EXPECT_TRUE(t.p().Shell.HexFileName.empty());
  EXPECT_EQ(t.Row(22), std::string(80, ' '));
}

TEST(SaveBufferAs, ATargetThatIsNoRegularFileReportsTheErrorAndStays) {
  const HangGuard guard;  // the overwrite check used to open the FIFO and wait for a writer
  TempCurrentDir dir;
  ASSERT_EQ(::mkfifo("FIFO.HEX", 0600), 0);
  ASSERT_EQ(::symlink("/dev/null", "NULL.HEX"), 0);
  std::filesystem::create_directory("DIR.HEX");
  for (const char* name : {"fifo", "null", "dir"}) {
    TestProgram t;
    t.p().Buf.RomBuffer[0] = 0x12;
    RowWatch watch(t, 22);
    SaveBufferAs(t.p().Buffers(), name);
    EXPECT_EQ(watch.Seen(), std::vector<std::string>{"ERROR Writing file"}) << name;
    EXPECT_TRUE(t.p().Shell.HexFileName.empty()) << name;
  }
  EXPECT_TRUE(std::filesystem::is_fifo("FIFO.HEX"));
  // is_symlink looks at the link itself, so a new file renamed over it would be noticed.
  EXPECT_TRUE(std::filesystem::is_symlink("NULL.HEX"));
  // The empty braces are the end iterator. The three entries are those made above, so no temporary
  // file is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST(SaveBufferAs, ANewFileGoesIntoTheFoldersFoundInAnyCase) {
  TempCurrentDir dir;
  // Normalising turns the typed folders into upper case, so the save has to match them to these in
  // any case. The new file has nothing to match and keeps its upper-case name.
  std::filesystem::create_directories("sub/x");
  const struct {
    std::string Typed;
    std::string Saved;
  } cases[] = {
      {"sub/new2", "sub/NEW2.HEX"},
      {"SUB\\X\\NEW3", "sub/x/NEW3.HEX"},
      {dir.path() + "/sub/x/new5", "sub/x/NEW5.HEX"},
  };
  for (const auto& c : cases) {
    TestProgram t;
    t.p().Buf.RomBuffer[0] = 0x12;
    SaveBufferAs(t.p().Buffers(), c.Typed);
    EXPECT_TRUE(t.Host.Speaker.Tones().empty()) << c.Typed;
    ASSERT_TRUE(std::filesystem::is_regular_file(c.Saved)) << c.Typed;
    // Length 01, address 0000 and type 00: the record of the one byte set above.
    EXPECT_NE(dir.ReadFile(c.Saved).find(":01000000"), std::string::npos) << c.Typed;
  }
}

}  // namespace
}  // namespace trimlex
