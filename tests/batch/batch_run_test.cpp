// Whole batch command lines run in-process, with a serial line on which no port opens: what a
// command does before and around its chip work (the files it loads and hashes, the options it
// takes, the JSON line of every ending), without a programmer.

#include "batch/batch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "batch/file_report.h"
#include "host/file_system.h"
#include "log/record_fields.h"
#include "tests/support/port_choice_line.h"
#include "tests/support/test_program.h"

namespace trimlex {
namespace {

using nlohmann::json;

// A QM310 image, the same with its first byte changed, and an encryption table for it.
constexpr std::string_view kImageA =
    ":200000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20D0\r\n"
    ":00000001FF\r\n";
constexpr std::string_view kImageB =
    ":200000000202030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20CF\r\n"
    ":00000001FF\r\n";
constexpr std::string_view kTable =
    ":20000000101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2FF0\r\n"
    ":00000001FF\r\n";

struct Ending {
  int Code = 0;
  std::vector<json> Lines;  // standard output, a JSON value a line
  std::string Stderr;
};

// A temporary current directory that is also the home of the production log and its settings.
class BatchRun : public ::testing::Test {
 protected:
  BatchRun() {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* was = std::getenv(name);
      saved_.emplace_back(name, was != nullptr ? std::optional<std::string>(was) : std::nullopt);
      setenv(name, dir_.path().c_str(), 1);
    }
  }
  ~BatchRun() override {
    files::WatchReads({});
    for (const auto& [name, value] : saved_)
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }

  void Write(const std::string& name, std::string_view content) const {
    dir_.WriteFile(name, std::string(content));
  }

  Ending Run(const std::vector<std::string>& args, const HostLogOptions& log = {},
             const HostSerialOptions& serial = {}) const {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Ending e;
    e.Code = batch::Run(args, serial, log, [](ReceiveRing&) {
      return std::make_unique<test::PortChoiceLine>(std::initializer_list<int>{});
    });
    std::istringstream out(testing::internal::GetCapturedStdout());
    e.Stderr = testing::internal::GetCapturedStderr();
    for (std::string line; std::getline(out, line);)
      e.Lines.push_back(json::parse(line, nullptr, false));
    return e;
  }

  // A job for lot L1 of three QM310 from A.HEX, with the table T.ENC.
  void NewJob() const {
    Write("A.HEX", kImageA);
    Write("T.ENC", kTable);
    const Ending e = Run({"job", "new", "LOT.toml", "A.HEX", "--device", "QM310", "--table",
                          "T.ENC", "--count", "3", "--lot", "L1"});
    ASSERT_EQ(e.Code, 0) << e.Stderr;
  }

 protected:
  test::TempCurrentDir dir_;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string ChecksumOf(const std::string& file) {
  return batch::LoadReport(file, 1, batch::ImageFormat::Ihex, 0).ChecksumText;
}

// A racer swaps the image for another between two reads of it and back after the next: the image
// loaded is the image hashed, whichever read the swap falls between, and a run of a job loads
// only the job's image or none. Each file is read once before the chip work.
TEST_F(BatchRun, TheImageLoadedIsTheImageHashed) {
  NewJob();
  Write("B.HEX", kImageB);
  const std::pair<std::string, std::string> a{prodlog::Sha256Hex(kImageA), ChecksumOf("A.HEX")};
  const std::pair<std::string, std::string> b{prodlog::Sha256Hex(kImageB), ChecksumOf("B.HEX")};
  ASSERT_NE(a.second, b.second);
  const std::vector<std::string> plain = {"program", "--device", "QM310",  "--table",
                                          "T.ENC",   "A.HEX",    "--json", "--quiet"};
  const std::vector<std::string> job = {"auto", "--job", "LOT.toml", "--json", "--quiet"};
  for (const auto& args : {plain, job}) {
    for (int swapAt = 0; swapAt <= 5; ++swapAt) {
      SCOPED_TRACE(args[0] + " swapped after read " + std::to_string(swapAt));
      std::map<std::string, int> reads;
      files::WatchReads([&](std::string_view name) {
        if (name != "A.HEX" && name != "T.ENC") return;
        const int n = ++reads[std::string(name)];
        if (name != "A.HEX" || swapAt == 0) return;
        if (n == swapAt) Write("A.HEX", kImageB);
        if (n == swapAt + 1) Write("A.HEX", kImageA);
      });
      const Ending e = Run(args);
      files::WatchReads({});
      Write("A.HEX", kImageA);
      ASSERT_EQ(e.Lines.size(), 1u) << e.Stderr;
      const json& r = e.Lines[0];
      if (swapAt == 0) {
        EXPECT_EQ(reads, (std::map<std::string, int>{{"A.HEX", 1}, {"T.ENC", 1}}));
      }
      if (e.Code == 3) {
        EXPECT_EQ(r["reason"], "A.HEX changed: its SHA-256 is not the job's");
        continue;
      }
      EXPECT_EQ(e.Code, 4) << e.Stderr;  // no port opens: the files were taken
      const std::pair<std::string, std::string> loaded{r.value("sha256", ""),
                                                       r.value("checksum", "")};
      if (args == job) {
        EXPECT_EQ(loaded, a);
      } else {
        EXPECT_TRUE(loaded == a || loaded == b) << r.dump();
      }
    }
  }
}

// How a bench takes its serial numbers is the bench's: a run of a job takes --serial-block
// (and, with no port, ends on the link), while an option that changes the chip is refused.
TEST_F(BatchRun, ARunOfAJobTakesTheBenchsSerialBlock) {
  NewJob();
  const Ending taken =
      Run({"auto", "--job", "LOT.toml", "--serial-block", "10", "--json", "--quiet"});
  EXPECT_EQ(taken.Code, 4) << taken.Stderr;
  const Ending refused = Run({"auto", "--job", "LOT.toml", "--secure", "--quiet"});
  EXPECT_EQ(refused.Code, 2);
  EXPECT_NE(refused.Stderr.find("--secure is not for a run of a job"), std::string::npos);
}

// A run of a signed job on a bench that trusts nobody: its record names the signer, and a job
// edited after signing is refused before the port is opened.
TEST_F(BatchRun, ARunOfASignedJobNamesItsSigner) {
  NewJob();
  ASSERT_EQ(Run({"key", "new", "alice", "--no-passphrase"}).Code, 0);
  ASSERT_EQ(Run({"job", "sign", "LOT.toml", "--key", "alice.key"}).Code, 0);
  const Ending run = Run({"auto", "--job", "LOT.toml", "--json", "--quiet"});
  EXPECT_EQ(run.Code, 4) << run.Stderr;  // no programmer behind the port
  ASSERT_EQ(run.Lines.size(), 1u);
  EXPECT_TRUE(run.Lines[0].value("signer", "").starts_with("ed25519:")) << run.Lines[0];
  Write("LOT.toml", dir_.ReadFile("LOT.toml") + "# edited\n");
  const Ending edited = Run({"auto", "--job", "LOT.toml", "--json", "--quiet"});
  EXPECT_EQ(edited.Code, 3);
  EXPECT_NE(edited.Stderr.find("LOT.toml: changed since ed25519:"), std::string::npos)
      << edited.Stderr;
  EXPECT_EQ(edited.Lines.at(0).value("result", ""), "file") << edited.Lines[0];
}

// Every number and time on the command line is read whole, or the command is a usage error whose
// message names the option; what is read whole is taken.
TEST_F(BatchRun, NumbersAndTimesAreReadWholeOrRefused) {
  Write("A.HEX", kImageA);
  const std::vector<std::string> chip = {"--device", "QM310", "A.HEX", "--quiet", "--no-log"};
  const auto with = [&chip](std::vector<std::string> args) {
    args.insert(args.begin() + 1, chip.begin(), chip.end());
    return args;
  };
  struct Case {
    std::vector<std::string> Args;
    std::string Option;  // named in the message
  };
  const Case refused[] = {
      {{"log", "list", "--until", "2027-01-02 16:18:57junk"}, "--until"},
      {{"log", "list", "--since", "2027-02-29"}, "--since"},
      {{"log", "export", "--json", "--serial=1e3"}, "--serial"},
      {{"log", "list", "--serial", "12345678901234567890"}, "--serial"},
      {{"log", "list", "--serial", "-1"}, "--serial"},
      {{"log", "summary", "--shifts", "06:00,25:00"}, "--shifts"},
      {{"checksum", "--device", "QM310", "--offset", "1e3", "A.HEX"}, "--offset"},
      {{"checksum", "--device", "QM310", "--offset", " 5", "A.HEX"}, "--offset"},
      {with({"program", "--offset", "0x"}), "--offset"},
      {with({"program", "--offset", "4294967296"}), "--offset"},
      {with({"auto", "--serial-block", "5x"}), "--serial-block"},
      {with({"auto", "--serial-block", "0"}), "--serial-block"},
      {with({"auto", "--serial-block", "99999999999999999999"}), "--serial-block"},
      {with({"auto", "--log-drain", "5s"}), "--log-drain"},
      {with({"program", "--serial", "0x0FF0:4:be:1e3"}), "--serial"},
      {with({"program", "--serial", "0x0FF0:4:be:12345678901234567890"}), "--serial"},
      {{"job", "new", "J.toml", "A.HEX", "--device", "QM310", "--count", "3.0"}, "--count"},
      {{"job", "new", "J.toml", "A.HEX", "--device", "QM310", "--count", "+3"}, "--count"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    const Ending e = Run(c.Args);
    EXPECT_EQ(e.Code, 2);
    EXPECT_EQ(e.Stderr.rfind("trimlex9: " + c.Option + ": ", 0), 0u) << e.Stderr;
  }
  HostLogOptions host;
  host.Drain = "1e3";
  const Ending hostDrain = Run(with({"auto"}), host);
  EXPECT_EQ(hostDrain.Code, 2);
  EXPECT_EQ(hostDrain.Stderr.rfind("trimlex9: --log-drain: ", 0), 0u) << hostDrain.Stderr;
  // Read whole: a log that is not there (3), a port that does not open (4), a checksum (0).
  const std::pair<std::vector<std::string>, int> taken[] = {
      {{"log", "list", "--until", "2027-01-02 16:18:57", "--serial", "0042"}, 3},
      {with({"program", "--offset", "0x10", "--log-drain", "600"}), 4},
      {{"checksum", "--device", "QM310", "--offset", "010", "A.HEX"}, 0},
  };
  for (const auto& [args, code] : taken)
    EXPECT_EQ(Run(args).Code, code) << testing::PrintToString(args);
}

// With --json every ending writes exactly one JSON line, the last one: endings with no record of
// their own say the command, the result, the exit status and the reason.
TEST_F(BatchRun, EveryEndingWritesOneJsonLine) {
  NewJob();
  Write("BAD.toml", "name = 1\n");
  Write("NOT.db", "not a database");
  const std::vector<std::string> chip = {"--device", "QM310", "A.HEX", "--json", "--quiet"};
  const auto with = [&chip](std::vector<std::string> args) {
    args.insert(args.begin() + 1, chip.begin(), chip.end());
    return args;
  };
  struct Case {
    std::vector<std::string> Args;
    std::string Command, Result;
    int Code;
  };
  const Case cases[] = {
      {with({"auto", "--bogus"}), "auto", "usage", 2},
      {with({"auto", "--serial-block", "0"}), "auto", "usage", 2},
      {with({"program", "--serial", "0x0FF0:4:be"}), "program", "usage", 2},
      {with({"program", "--serial", "0x0FF0:4:be:1", "--no-log"}), "program", "usage", 2},
      {{"program", "--device", "QM999", "A.HEX", "--json"}, "program", "usage", 2},
      {{"auto", "--device", "QM310", "--json"}, "auto", "usage", 2},
      {{"auto", "--job", "BAD.toml", "--json"}, "auto", "usage", 2},
      {{"auto", "--job", "NONE.toml", "--json"}, "auto", "file", 3},
      {{"auto", "--job", "LOT.toml", "--json", "--secure"}, "auto", "usage", 2},
      {{"checksum", "A.HEX", "--json"}, "checksum", "usage", 2},
      {{"log", "list", "--json", "--until", "2027-01-02 16:18:57junk"}, "log list", "usage", 2},
      {{"log", "export", "--json", "--log", "NOT.db"}, "log export", "file", 3},
      {{"log", "serials", "--json", "--log", "NOT.db"}, "log serials", "file", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    const Ending e = Run(c.Args);
    EXPECT_EQ(e.Code, c.Code) << e.Stderr;
    ASSERT_EQ(e.Lines.size(), 1u) << e.Stderr;
    const json& end = e.Lines[0];
    EXPECT_EQ(end["command"], c.Command);
    EXPECT_EQ(end["result"], c.Result);
    EXPECT_EQ(end["exitCode"], c.Code);
    const std::string reason = end.value("reason", "?");  // a job's problems joined by "; "
    EXPECT_NE(e.Stderr.find(reason.substr(0, reason.find("; "))), std::string::npos) << reason;
  }
  // A lot whose tally cannot be read; a chip command that ends on its port has its record.
  std::filesystem::create_directory("trimlex9");
  Write("trimlex9/production.db", "not a database");
  const Ending unknown = Run({"auto", "--job", "LOT.toml", "--json"});
  ASSERT_EQ(unknown.Lines.size(), 1u) << unknown.Stderr;
  EXPECT_EQ(unknown.Lines[0]["result"], "file");
  const Ending port = Run(with({"program", "--no-log"}));
  ASSERT_EQ(port.Lines.size(), 1u) << port.Stderr;
  EXPECT_EQ(port.Lines[0]["exitCode"], 4);
}

// Whole command lines as the program reads them, host options first: a mistyped command word is
// a usage error that names the word meant, a host option after the command word is told to go
// before it, the short forms stand for their options, and --port takes a device path that the
// record then names. A chip command's last line on standard error is its verdict.
TEST_F(BatchRun, CommandLinesAsTheProgramReadsThem) {
  Write("A.HEX", kImageA);
  Write("EMPTY.HEX", ":00000001FF\r\n");
  const std::string fullScreen = "(the full screen)";
  const auto run = [this, &fullScreen](const std::vector<std::string>& args) {
    const HostOptions o = ParseHostOptions(args, batch::IsCommandWord);
    if (const std::string typo = batch::MistypedCommand(o); !typo.empty())
      return Ending{2, {}, "trimlex9: " + typo + "\n"};
    if (o.Batch.empty()) return Ending{0, {}, fullScreen};
    return Run(o.Batch, o.Log, o.Serial);
  };
  struct Case {
    std::vector<std::string> Args;
    int Code;
    std::string Said;       // the last line on standard error, its time as T
    std::string Port = {};  // of the JSON record
  };
  const Case cases[] = {
      {{"--simulate", "progam", "x.hex"},
       2,
       "trimlex9: unknown command 'progam' (did you mean 'program'?)"},
      {{"Verfiy", "--bogus"}, 2, "trimlex9: unknown command 'Verfiy' (did you mean 'verify'?)"},
      {{"checksums", "A.HEX"},
       2,
       "trimlex9: unknown command 'checksums' (did you mean 'checksum'?)"},
      // What the full screen takes, or has a file's or a port's mark, stays the full screen's.
      {{"QM310", "44pin"}, 0, fullScreen},
      {{"progam.HEX"}, 0, fullScreen},
      {{"/COM2", "progam"}, 0, fullScreen},
      {{"status"}, 0, fullScreen},
      {{"program", "--simulate", "-d", "QM310", "A.HEX"},
       2,
       "trimlex9: --simulate is a host option: put it before the command word (trimlex9 "
       "--simulate program ...)"},
      {{"blank", "-d", "QM310", "--com1=/dev/ttyUSB0"},
       2,
       "trimlex9: --com1=/dev/ttyUSB0 is a host option: put it before the command word (trimlex9 "
       "--com1=/dev/ttyUSB0 blank ...)"},
      {{"program", "-d", "QM310", "-p", "/COM3", "A.HEX"},
       2,
       "trimlex9: --port: cannot read /COM3 (give /COM1, /COM2 or a device path)"},
      {{"--simulate", "program", "-d", "QM310", "-p", "/dev/ttyUSB0", "A.HEX"},
       2,
       "trimlex9: --port /dev/ttyUSB0: the simulated programmer is on /COM1"},
      {{"job", "new", "J.toml", "A.HEX", "-d", "QM310", "--count", "2", "-p", "/dev/ttyUSB0"},
       2,
       "trimlex9: --port: a job names /COM1 or /COM2, not a device path"},
      {{"program", "-d", "QM310", "-p", "/nonexistent/ttyUSB9", "-jq", "--no-log", "A.HEX"},
       4,
       "trimlex9: program QM310: /nonexistent/ttyUSB9: no such device after T s: link",
       "/nonexistent/ttyUSB9"},
      {{"--no-log", "verify", "-d", "qm310", "-p", "/com2", "-j", "A.HEX"},
       4,
       "trimlex9: verify QM310: COM2 : no such device after T s: link",
       "COM2"},
      // --quiet keeps a pass silent, not a failure.
      {{"--simulate", "auto", "-d", "QM310", "EMPTY.HEX", "--no-log", "-q"},
       3,
       "trimlex9: auto QM310: EMPTY.HEX: No File in Buffer after T s: file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    const Ending e = run(c.Args);
    EXPECT_EQ(e.Code, c.Code) << e.Stderr;
    const std::string last = e.Stderr.substr(e.Stderr.rfind('\n', e.Stderr.size() - 2) + 1);
    EXPECT_EQ(std::regex_replace(last, std::regex(R"(after [0-9]+\.[0-9] s)"), "after T s"),
              c.Said == fullScreen ? c.Said : c.Said + "\n");
    if (!c.Port.empty()) {
      ASSERT_EQ(e.Lines.size(), 1u) << e.Stderr;
      EXPECT_EQ(e.Lines[0]["port"], c.Port);
    }
  }
  // -j asks for the JSON ending of a command line that does not parse, as --json does.
  const Ending usage = run({"program", "-qj", "--bogus", "A.HEX"});
  ASSERT_EQ(usage.Lines.size(), 1u) << usage.Stderr;
  EXPECT_EQ(usage.Lines[0]["result"], "usage");
}

}  // namespace
// The way of verifying is `--verify=WAY` or the word after `--verify` when it is a way; a bare
// `--verify` before the image leaves the image the command's file. Without a programmer the
// command then ends at the port (exit 4) with the file in its record; a way that is none is a
// usage error.
TEST_F(BatchRun, AVerifyWayIsGivenWithItsOptionAndABareVerifyLeavesTheFile) {
  Write("A.HEX", kImageA);
  const struct {
    std::vector<std::string> Verify;
    int Code;
  } cases[] = {
      {{"--verify"}, 4},
      {{"--verify=readback"}, 4},
      {{"--verify", "programmer"}, 4},
      {{"--verify=programmer"}, 4},
      {{"--no-verify"}, 4},
      {{"--verify=twice"}, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"program", "-d", "QM310", "--json", "--quiet", "--no-log"};
    args.insert(args.end(), c.Verify.begin(), c.Verify.end());
    args.push_back("A.HEX");
    SCOPED_TRACE(c.Verify.back());
    const Ending e = Run(args);
    EXPECT_EQ(e.Code, c.Code) << e.Stderr;
    if (c.Code == 4) {
      ASSERT_EQ(e.Lines.size(), 1u) << e.Stderr;
      EXPECT_EQ(e.Lines[0]["file"], "A.HEX");
    }
  }
}

}  // namespace trimlex
