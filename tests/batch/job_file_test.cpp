// Job files: what a broken job is told (the key and line of each problem, and the exit status),
// and a job written by `job new` reading back as it was written.

#include "batch/job_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "batch/job_commands.h"
#include "devices/device_table.h"
#include "log/record_fields.h"
#include "tests/support/test_program.h"

namespace trimlex {
namespace {

using batch::Job;
using batch::JobProblem;

// SetUp writes these same strings to disk and the expected hashes are computed from them, so a
// file and its hash cannot drift apart.
constexpr char kImage[] =
    ":200000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20D0\r\n"
    ":00000001FF\r\n";
// One byte at 0x1000: past the ROM of a 4k device.
constexpr char kBigImage[] = ":01100000AA45\r\n:00000001FF\r\n";
constexpr char kTable[] =
    ":10000000101112131415161718191A1B1C1D1E1F78\r\n"
    ":10001000202122232425262728292A2B2C2D2E2F68\r\n"
    ":00000001FF\r\n";

// JobText turns this job into the text that the cases edit, so their search strings depend on the
// exact values here, such as count = 3 or QM310.
Job SoundJob() {
  Job job;
  job.Name = "Door controller";
  job.Lot = "L1";
  job.Count = 3;
  job.Device = DeviceNumberOf("QM310");
  job.Image = "A.HEX";
  // JobText is given this job directly, so the hash has to be filled in here for the image check
  // to pass. NewJob works hashes out by itself: the round trip below never sets TableSha256, yet
  // reads it back.
  job.ImageSha256 = prodlog::Sha256Hex(kImage);
  job.VerifyAll = false;
  return job;
}

// One line of the text replaced (or a line added after it), as an engineer's edit would.
std::string Edited(std::string text, const std::string& from, const std::string& to) {
  // Only the first match is changed, so a short piece such as A.HEX must first occur where the
  // case means it. A piece that is not found is recorded as a failure and the text comes back
  // unedited.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class JobFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("A.HEX", kImage);
    dir_.WriteFile("BIG.HEX", kBigImage);
    dir_.WriteFile("T.ENC", kTable);
  }
  // Each test gets a new fixture object and with it a new folder, so a LOT.toml written by one
  // test is not seen by the exists check of another.
  test::TempCurrentDir dir_;
};

struct Broken {
  const char* What;
  std::string From, To;  // the edit of the sound job's text
  // The problems expected, in order: line, key, a part of the text.
  std::vector<std::tuple<int, std::string, std::string>> Problems;
  // 2 when the job's own text is at fault, 3 when only its files are: missing, or not matching
  // their hash. With both kinds together it is 2, as the last case shows.
  int Exit;
};

TEST_F(JobFileTest, EachProblemOfABrokenJobNamesItsKeyAndLine) {
  const std::string sound = batch::JobText(SoundJob());
  // The unedited text has to pass first, or a problem below could come from the job itself and not
  // from the edit. This also needs A.HEX on disk, as the check compares the image with its hash.
  ASSERT_TRUE(batch::CheckJobText("LOT.toml", sound).Problems.empty());
  const std::string sha = prodlog::Sha256Hex(kImage);
  const Broken cases[] = {
      {"unknown key",
       "count = 3\n",
       "count = 3\ncolour = \"red\"\n",
       {{6, "colour", "unknown key"}},
       2},
      {"unknown key in a table",
       "port = \"COM1\"\n",
       "port = \"COM1\"\nspeed = 9600\n",
       {{11, "chip.speed", "unknown key"}},
       2},
      {"wrong type",
       "count = 3",
       "count = \"3\"",
       {{5, "count", "an integer expected, not a string"}},
       2},
      {"a table of the wrong type",
       "[chip]\n",
       "chip = 1\n[chipset]\n",
       {{7, "chip", "a table expected, not an integer"}, {8, "chipset", "unknown key"}},
       2},
      {"missing key", "lot = \"L1\"\n", "", {{1, "lot", "missing"}}, 2},
      {"missing key of a table", "port = \"COM1\"\n", "", {{7, "chip.port", "missing"}}, 2},
      {"missing table",
       "\n[sequence]\nclear = \"blank\"\nverify = \"defined\"\n"
       "security = false\nlock = false\nidentify_off = false\n",
       "",
       {{0, "sequence", "missing"}},
       2},
      {"syntax", "count = 3", "count = = 3", {{5, "", ""}}, 2},
      {"count of none", "count = 3", "count = 0", {{5, "count", "not between 1"}}, 2},
      {"unknown device", "QM310", "QM999", {{8, "chip.device", "unknown device QM999"}}, 2},
      {"a package the device has no socket for",
       "device = \"QM310\"\npackage = \"40PIN\"",
       "device = \"QM3660\"\npackage = \"44PIN\"",
       {{9, "chip.package", "QM3660 fits the 40-pin socket only"}},
       2},
      {"a port that is none", "COM1", "COM3", {{10, "chip.port", "not COM1 or COM2"}}, 2},
      {"the image does not fit the device",
       "file = \"A.HEX\"\nsha256 = \"" + sha,
       "file = \"BIG.HEX\"\nsha256 = \"" + prodlog::Sha256Hex(kBigImage),
       {{8, "chip.device", "the image does not fit QM310"}},
       2},
      {"not a hash", sha, "62d4", {{14, "image.sha256", "not 64 lower-case hex digits"}}, 2},
      {"an image that is not its hash",
       sha,
       std::string(64, '0'),
       {{14, "image.sha256", "A.HEX differs from it (the file's is " + sha}},
       3},
      {"a missing image", "A.HEX", "NONE.HEX", {{13, "image.file", "NONE.HEX: File not found"}}, 3},
      {"a table without its hash",
       "format = \"ihex\"\n",
       "format = \"ihex\"\ntable = \"T.ENC\"\n",
       {{16, "image.table", "no image.table_sha256"}},
       2},
      {"a table that is not its hash",
       "format = \"ihex\"\n",
       "format = \"ihex\"\ntable = \"T.ENC\"\ntable_sha256 = \"" + sha + "\"\n",
       {{17, "image.table_sha256", "T.ENC differs from it"}},
       3},
      {"a verify by no known way",
       "verify = \"defined\"\n",
       "verify = \"defined\"\nverify_by = \"eye\"\n",
       {{20, "sequence.verify_by", "not readback or programmer"}},
       2},
      {"a blank check on an erasable part",
       "QM310",
       "QM9X490",
       {{18, "sequence.clear", "QM9X490 is erased, not blank checked"}},
       2},
      {"a lock without a table",
       "lock = false",
       "lock = true",
       {{21, "sequence.lock", "only with an image.table"}},
       2},
      {"a serial scheme of the wrong form",
       "identify_off = false\n",
       "identify_off = false\n[serial]\nscheme = \"0x0FF0:4:be\"\n",
       {{24, "serial.scheme", "it has 4 to 6 fields"}},
       2},
      {"a serial number outside the ROM",
       "identify_off = false\n",
       "identify_off = false\n[serial]\nscheme = \"0x0FFE:4:be:1000\"\n",
       {{24, "serial.scheme", "outside the ROM"}},
       2},
      {"a password in the log target",
       "count = 3\n",
       "count = 3\nlog = \"postgresql://line:secret@db/floor\"\n",
       {{6, "log", "a password does not belong in a job file"}},
       2},
      // A malformed job is malformed, whatever its files.
      {"a missing file and an unknown key",
       "file = \"A.HEX\"\n",
       "file = \"NONE.HEX\"\nsize = 1\n",
       {{13, "image.file", "NONE.HEX: File not found"}, {14, "image.size", "unknown key"}},
       2},
  };
  for (const Broken& b : cases) {
    SCOPED_TRACE(b.What);
    const std::string text = Edited(sound, b.From, b.To);
    const batch::JobRead read = batch::CheckJobText("LOT.toml", text);
    std::vector<std::tuple<int, std::string, std::string>> got;
    for (const JobProblem& p : read.Problems)
      got.emplace_back(p.Line, p.Key, p.Text);
    // Fatal, because the loop below indexes got by the expected count. The edited text is printed
    // since the line numbers refer to it.
    ASSERT_EQ(got.size(), b.Problems.size()) << text;
    for (size_t i = 0; i < b.Problems.size(); ++i) {
      EXPECT_EQ(std::get<0>(got[i]), std::get<0>(b.Problems[i]));
      EXPECT_EQ(std::get<1>(got[i]), std::get<1>(b.Problems[i]));
      // Line and key must match exactly but the text only in part, so the rest of a message may be
      // reworded without breaking the case.
      EXPECT_NE(std::get<2>(got[i]).find(std::get<2>(b.Problems[i])), std::string::npos)
          << std::get<2>(got[i]);
    }
    EXPECT_EQ(batch::JobExitCode(read.Problems), b.Exit);
  }
}

TEST_F(JobFileTest, AProblemLineNamesTheFileTheLineAndTheKey) {
  EXPECT_EQ(batch::ProblemLine("LOT.toml", {14, "image.sha256", "not 64 lower-case hex digits"}),
            "LOT.toml:14: image.sha256: not 64 lower-case hex digits");
  EXPECT_EQ(batch::ProblemLine("LOT.toml", {0, "sequence", "missing"}),
            "LOT.toml: sequence: missing");
  // A job file that cannot be read is itself one problem, with the same status as a missing image.
  const batch::JobRead none = batch::ReadJob("NONE.toml");
  ASSERT_EQ(none.Problems.size(), 1u);
  EXPECT_EQ(batch::JobExitCode(none.Problems), 3);
}

TEST_F(JobFileTest, ANewJobReadsBackAsWrittenFromItsOwnFolder) {
  std::filesystem::create_directory("jobs");
  Job job = SoundJob();
  job.Table = "T.ENC";
  // A lock is refused without an image table, so this needs the table set above.
  job.Lock = true;
  job.Security = false;
  job.IdentifyOff = true;
  job.VerifyByReadBack = false;
  job.Plcc = true;
  job.Port = 2;
  job.Serial = "0x0FF0:4:be:1000";
  job.Log = "floor.db";
  // The quotes and the tab have to be escaped on writing and restored on reading; left raw, the
  // quotes would end the TOML string early.
  job.Name = "Door \"controller\"\trev C";
  ASSERT_EQ(batch::NewJob("jobs/LOT.toml", job, false), 0);
  const batch::JobRead read = batch::ReadJob("jobs/LOT.toml");
  for (const JobProblem& p : read.Problems)
    ADD_FAILURE() << batch::ProblemLine("LOT.toml", p);
  const Job& back = read.Job;
  // NewJob was given A.HEX as seen from the current folder and writes it as seen from the job's
  // folder. JobPath goes the other way by putting the job's folder in front.
  EXPECT_EQ(back.Image, "../A.HEX");
  EXPECT_EQ(batch::JobPath("jobs/LOT.toml", back.Image), "jobs/../A.HEX");
  EXPECT_EQ(back.ImageSha256, prodlog::Sha256Hex(kImage));
  EXPECT_EQ(back.Table, "../T.ENC");
  EXPECT_EQ(back.TableSha256, prodlog::Sha256Hex(kTable));
  // The image, the table and their hashes are compared separately above because NewJob rewrites or
  // fills them; the fields listed here must come back unchanged.
  EXPECT_EQ(
      std::tie(back.Name, back.Lot, back.Count, back.Device, back.Plcc, back.Port, back.VerifyAll,
               back.VerifyByReadBack, back.Security, back.Lock, back.IdentifyOff, back.Serial,
               back.Log),
      std::tie(job.Name, job.Lot, job.Count, job.Device, job.Plcc, job.Port, job.VerifyAll,
               job.VerifyByReadBack, job.Security, job.Lock, job.IdentifyOff, job.Serial, job.Log));
  EXPECT_EQ(read.Sha256, prodlog::FileSha256("jobs/LOT.toml"));
  // An existing job is replaced only when asked to be.
  EXPECT_EQ(batch::NewJob("jobs/LOT.toml", SoundJob(), false), 3);
  // This is the hash of the job file itself, so an equal value shows that the refused call left
  // the file as it was, and the different one below that the replacement was written.
  EXPECT_EQ(batch::ReadJob("jobs/LOT.toml").Sha256, read.Sha256);
  EXPECT_EQ(batch::NewJob("jobs/LOT.toml", SoundJob(), true), 0);
  EXPECT_NE(batch::ReadJob("jobs/LOT.toml").Sha256, read.Sha256);
}

TEST_F(JobFileTest, ANewJobWithAProblemIsNotWritten) {
  Job job = SoundJob();
  job.Image = "BIG.HEX";
  // The status tells the two failures apart: 2 for an image that does not fit the device, 3 for
  // one that is not there. The single look for LOT.toml at the end covers both calls.
  EXPECT_EQ(batch::NewJob("LOT.toml", job, false), 2);
  job.Image = "NONE.HEX";
  EXPECT_EQ(batch::NewJob("LOT.toml", job, false), 3);
  EXPECT_FALSE(std::filesystem::exists("LOT.toml"));
}

}  // namespace
}  // namespace trimlex
