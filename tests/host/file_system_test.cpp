#include "host/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/hang_guard.h"
#include "tests/support/test_program.h"

namespace trimlex {
namespace {

using test::HangGuard;
using test::TempCurrentDir;

// Names of the current directory standing for things that are no regular file: a FIFO, links
// to the endless /dev/zero and to /dev/null, a folder.
void MakeOddNames() {
  ASSERT_EQ(::mkfifo("FIFO.HEX", 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", "ZERO.HEX"), 0);
  ASSERT_EQ(::symlink("/dev/null", "NULL.HEX"), 0);
  ASSERT_EQ(::mkdir("DIR.HEX", 0700), 0);
}

TEST(Files, OnlyRegularFilesAreOpenedForReading) {
  const HangGuard guard;  // an open of the FIFO used to wait for a writer for ever
  TempCurrentDir dir;
  MakeOddNames();
  dir.WriteFile("PROG.HEX", "content");
  ASSERT_EQ(::symlink("PROG.HEX", "LINK.HEX"), 0);
  const struct {
    const char* Name;
    std::optional<std::string> Content;
  } cases[] = {
      {"PROG.HEX", "content"},       {"prog.hex", "content"},    {"LINK.HEX", "content"},
      {"MISSING.HEX", std::nullopt}, {"FIFO.HEX", std::nullopt}, {"ZERO.HEX", std::nullopt},
      {"NULL.HEX", std::nullopt},    {"DIR.HEX", std::nullopt},  {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files::CanOpenForReading(c.Name), c.Content.has_value()) << c.Name;
    EXPECT_EQ(files::ReadRegularFile(c.Name, 100), c.Content) << c.Name;
  }
}

TEST(Files, AReadEndsAtTheLimitAndAtTheSizeTheFileHadWhenOpened) {
  TempCurrentDir dir;
  dir.WriteFile("SMALL.HEX", "0123456789");
  EXPECT_EQ(files::ReadRegularFile("SMALL.HEX", 4), "0123");
  // A file of the system that reports no size but has content, as a file growing while it is
  // read has more than it had: only the size at the open is read.
  ASSERT_TRUE(files::CanOpenForReading("/proc/self/environ"));
  EXPECT_EQ(files::ReadRegularFile("/proc/self/environ", 1 << 20), "");
}

TEST(Files, ASaveNeverReplacesWhatIsNoRegularFile) {
  TempCurrentDir dir;
  MakeOddNames();
  dir.WriteFile("PROG.HEX", "content");
  ASSERT_EQ(::symlink("PROG.HEX", "LINK.HEX"), 0);
  for (const char* name : {"FIFO.HEX", "ZERO.HEX", "NULL.HEX", "DIR.HEX", "LINK.HEX"}) {
    struct stat before {};
    ASSERT_EQ(::lstat(name, &before), 0);
    EXPECT_FALSE(files::WriteAtomically(name, "new content")) << name;
    struct stat after {};
    ASSERT_EQ(::lstat(name, &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << name;
    EXPECT_EQ(after.st_ino, before.st_ino) << name;
  }
  EXPECT_EQ(dir.ReadFile("PROG.HEX"), "content") << "a link is never written through";
  EXPECT_TRUE(files::WriteAtomically("NEW.HEX", "new content"));
  EXPECT_EQ(dir.ReadFile("NEW.HEX"), "new content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 7)
      << "no temporary file is left behind";
}

// A file written in place (a spool, a lock file) is added to, never replaced; one that has a
// second name is refused, as writing it would change the other file.
TEST(Files, AFileAppendedToIsMadeOrAddedToAndNeverOneOfOtherNames) {
  TempCurrentDir dir;
  dir.WriteFile("SPOOL", "line 1\n");
  dir.WriteFile("OTHER", "root:x:0:0\n");
  ASSERT_EQ(::link("OTHER", "SECOND"), 0);
  for (const char* name : {"SPOOL", "MADE"}) {
    std::string reason;
    const int fd = files::OpenToAppend(name, reason);
    ASSERT_GE(fd, 0) << name << ": " << reason;
    EXPECT_EQ(::write(fd, "line 2\n", 7), 7);
    ::close(fd);
  }
  EXPECT_EQ(dir.ReadFile("SPOOL"), "line 1\nline 2\n");
  EXPECT_EQ(dir.ReadFile("MADE"), "line 2\n");
  std::string reason;
  EXPECT_EQ(files::OpenToAppend("SECOND", reason), -1);
  EXPECT_EQ(reason, "a file with other links");
  EXPECT_EQ(dir.ReadFile("OTHER"), "root:x:0:0\n");
}

std::string UpperCase(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(Files, ResolveFindsEachFolderInAnyCaseAndKeepsANewNameAsFormed) {
  TempCurrentDir dir;
  std::filesystem::create_directories("sub/Deeper");
  std::filesystem::create_directories("UPPER");
  dir.WriteFile("sub/old.hex", "old");
  const std::string absolute = dir.path() + "/sub/NEW5.HEX";
  const struct {
    std::string Name;
    std::string Path;
  } cases[] = {
      {"SUB/OLD.HEX", "sub/old.hex"},
      {"SUB/NEW2.HEX", "sub/NEW2.HEX"},
      {"SUB\\NEW2.HEX", "sub/NEW2.HEX"},
      {"./SUB/DEEPER/NEW.HEX", "./sub/Deeper/NEW.HEX"},
      {"UPPER/NEW3.HEX", "UPPER/NEW3.HEX"},
      {"NEW.HEX", "NEW.HEX"},
      {UpperCase(absolute), absolute},
      // A folder that is not there stays as written from there on: the save then fails.
      {"SUB/NOWHERE/NEW.HEX", "sub/NOWHERE/NEW.HEX"},
      {"NOWHERE\\SUB\\NEW.HEX", "NOWHERE/SUB/NEW.HEX"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(files::Resolve(c.Name), c.Path) << c.Name;
}

}  // namespace
}  // namespace trimlex
