// Every file the program writes, against what someone who may write its folder could put at
// the file's path: a link to another file (which must stay as it was), a link to a file that is
// not there (which must not be made), a FIFO (refused at once, never waited on), and a regular
// file, which is written as ever.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "batch/image_files.h"
#include "host/file_system.h"
#include "host/testing/virtual_clock.h"
#include "host/wire_trace.h"
#include "log/floor_sender.h"
#include "log/production_log.h"
#include "log/sqlite_store.h"
#include "tests/support/hang_guard.h"
#include "tests/support/test_program.h"

namespace trimlex {
namespace {

namespace fs = std::filesystem;

// A writer at `path` in the current folder: nothing when it wrote, else its problem (empty for
// a writer that reports only that it failed).
using Writer = std::function<std::optional<std::string>(const std::string& path)>;

std::optional<std::string> Problem(bool written, const std::string& problem) {
  return written ? std::nullopt : std::optional<std::string>(problem);
}

prodlog::LogRecord Sample(const prodlog::ProductionLog& log) {
  prodlog::LogRecord r = log.Begin("blank", std::chrono::system_clock::now());
  r.Result = "pass";
  return r;
}

// The log's database, written once: `path` is the database or one of its journal's files.
std::optional<std::string> WriteLog(const std::string& path) {
  const std::string db = path.substr(0, path.find('-'));
  prodlog::ProductionLog log({true, db, "b", "o", ""});
  const prodlog::WriteReport w = log.Write(Sample(log));
  // A spool refused at its path is written past: the record is in the database, the refusal said.
  if (!w.SpoolRefused.empty()) return w.SpoolRefused;
  return Problem(w.How == prodlog::Kept::Written, w.Problem);
}

struct WriterCase {
  const char* What;
  const char* Path;
  Writer Write;
};

std::vector<WriterCase> Writers() {
  return {
      {"the wire trace", "T.TXT",
       [](const std::string& path) {
         VirtualClock clock;
         std::string problem;
         const bool opened = WireTrace::Open(path, clock, problem) != nullptr;
         return Problem(opened, problem);
       }},
      {"the read command's image", "READ.HEX",
       [](const std::string& path) {
         const std::array<uint8_t, 16> rom{};
         std::string reason;
         return Problem(batch::WriteImageFile(path, rom, {}, {}, &reason), reason);
       }},
      {"a saved buffer, the settings, a job file", "SAVED.HEX",
       [](const std::string& path) {
         std::string reason;
         const bool written = files::WriteAtomically(path, "new content", &reason);
         return Problem(written, reason);
       }},
      {"the report page", "report.html",
       [](const std::string& path) {
         std::string reason;
         return Problem(files::ReplaceFile(path, "<html>", reason), reason);
       }},
      {"a record spooled", "p.db.spool",
       [](const std::string& path) {
         prodlog::ProductionLog log({true, "p.db", "b", "o", ""});
         std::string problem;
         return Problem(prodlog::AppendToSpool(path, Sample(log), problem), problem);
       }},
      {"the spool taken in", "p.db.spool", WriteLog},
      {"the log's database", "p.db", WriteLog},
      {"its write-ahead journal", "p.db-wal", WriteLog},
      {"its shared memory", "p.db-shm", WriteLog},
      {"its rollback journal", "p.db-journal", WriteLog},
  };
}

struct Planted {
  const char* What;
  void (*Make)(const std::string& path);
  const char* Reason;  // the reason a refusal gives; empty when the writer writes
};

const Planted kPlanted[] = {
    {"a link to another file",
     [](const std::string& path) { ASSERT_EQ(::symlink("victim.txt", path.c_str()), 0); },
     "a symbolic link"},
    {"a link to nothing",
     [](const std::string& path) { ASSERT_EQ(::symlink("made.txt", path.c_str()), 0); },
     "a symbolic link"},
    {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
     "not a regular file"},
    {"a regular file", [](const std::string& path) { std::ofstream{path}; }, ""},
};

TEST(FileWriters, NoneFollowsALinkOrWaitsOnAFifoAndARegularFileIsWritten) {
  const test::HangGuard guard;  // an open of a FIFO used to wait for its other end
  for (const WriterCase& w : Writers()) {
    for (const Planted& p : kPlanted) {
      SCOPED_TRACE(std::string(w.What) + ", " + p.What);
      test::TempCurrentDir dir;
      dir.WriteFile("victim.txt", "root:x:0:0\n");
      p.Make(w.Path);
      struct stat before {};
      ASSERT_EQ(::lstat(w.Path, &before), 0);
      const std::optional<std::string> problem = w.Write(w.Path);
      EXPECT_EQ(dir.ReadFile("victim.txt"), "root:x:0:0\n");
      EXPECT_FALSE(fs::exists("made.txt"));
      if (*p.Reason == '\0') {
        EXPECT_EQ(problem, std::nullopt);
        continue;
      }
      if (problem == std::nullopt) {
        ADD_FAILURE() << "written";
        continue;
      }
      if (!problem->empty()) {
        EXPECT_NE(problem->find(p.Reason), std::string::npos) << *problem;
      }
      struct stat after {};
      EXPECT_EQ(::lstat(w.Path, &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino) << "what was there stays";
    }
  }
}

// A link at the spool's path was never the log's spool: the record goes to the database past it.
TEST(FileWriters, ARecordGoesToTheDatabasePastARefusedSpool) {
  test::TempCurrentDir dir;
  dir.WriteFile("victim.txt", "root:x:0:0\n");
  ASSERT_EQ(::symlink("victim.txt", "p.db.spool"), 0);
  prodlog::ProductionLog log({true, "p.db", "b", "o", ""});
  const prodlog::LogRecord r = Sample(log);
  const prodlog::WriteReport w = log.Write(r);
  EXPECT_EQ(w.How, prodlog::Kept::Written);
  EXPECT_EQ(w.SpoolRefused, "p.db.spool: a symbolic link");
  EXPECT_NE(log.Message(r, w).find("record " + r.Id + " written"), std::string::npos);
  EXPECT_EQ(dir.ReadFile("victim.txt"), "root:x:0:0\n");
  EXPECT_TRUE(fs::is_symlink("p.db.spool"));
  // And so does the next one: the link stays as it is.
  EXPECT_EQ(log.Write(Sample(log)).How, prodlog::Kept::Written);
}

// The rule is for the last part of a path: a folder reached through a link is the user's own.
TEST(FileWriters, ALogInAFolderReachedThroughALinkIsWritten) {
  test::TempCurrentDir dir;
  fs::create_directory("real");
  ASSERT_EQ(::symlink("real", "linked"), 0);
  EXPECT_EQ(WriteLog("linked/p.db"), std::nullopt);
  EXPECT_TRUE(fs::exists("real/p.db"));
}

// The lock of the sender to a server is made beside the log when records wait for it.
TEST(FileWriters, TheSendersLockIsNeverMadeThroughALink) {
  test::TempCurrentDir dir;
  ASSERT_EQ(WriteLog("p.db"), std::nullopt);
  ASSERT_EQ(::symlink("made.txt", "p.db.floor-lock"), 0);
  prodlog::FloorSender sender("p.db", "postgresql://127.0.0.1:1/none", nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!sender.Status().Checked && std::chrono::steady_clock::now() < until)
    sender.Drain(std::chrono::milliseconds(20));
  sender.Stop();
  EXPECT_TRUE(sender.Status().Checked);
  EXPECT_FALSE(fs::exists("made.txt"));
}

}  // namespace
}  // namespace trimlex
