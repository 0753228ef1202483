// One whole session as the operator has it, kept as a golden transcript in
// tests/fixtures/sessions: start-up with the choices preset, blank check, program, verify, read
// ROM, one pass of the automatic sequence, the configuration menu and quit. The screen is taken
// every time the program waits for the next key, and the wire (every byte each way, with the
// pauses between them) at the end. A change of structure must leave all of it as it was.
// TRIMLEX_UPDATE_GOLDEN=1 rewrites the transcript (read the change in `git diff` first).
// The same session with the production log on, a sound one and one that cannot be written,
// leaves the transcript as it is and a record of each chip operation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/keys.h"
#include "log/production_log.h"
#include "shell/main_loop.h"
#include "shell/program.h"
#include "tests/log/log_db.h"
#include "tests/support/golden.h"
#include "tests/support/sim_program.h"

namespace trimlex {
namespace {

using test::GoldenDump;
using test::SimProgram;
using test::TempCurrentDir;

struct Step {
  const char* What;
  uint8_t Code;
  bool Extended;
};

constexpr const char* kImage =
    ":200000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20D0\r\n"
    ":1800200048454C4C4F2C205452494D4C45583821007FFF102E7E80E9E7\r\n"
    ":00000001FF\r\n";

// The session's transcript; with `logPath`, the program writes its production log there (a
// path relative to the session's folder).
std::string SessionTranscript(const std::vector<Step>& steps, const std::string& logPath = "",
                              std::vector<std::vector<std::string>>* rows = nullptr,
                              std::string* spool = nullptr) {
  TempCurrentDir dir;
  dir.WriteFile("A.HEX", kImage);
  // A spool asked for: a folder stands where the log should be.
  if (spool != nullptr) std::filesystem::create_directories(logPath);
  std::optional<prodlog::ProductionLog> log;
  if (!logPath.empty()) log.emplace(prodlog::LogSettings{true, logPath, "bench 1", "ann", "L1"});
  SimProgram s({}, false);
  s.p().Log = log ? &*log : nullptr;
  s.p().Shell.Arguments = {"/COM1", "QM310", "40PIN", "A.HEX"};
  ScriptedKeyboard& keys = s.Tp.keys();
  std::string transcript;
  for (const Step& step : steps) {
    keys.WhenAsked([&s, &transcript, what = step.What] {
      transcript += "=== screen before: " + std::string(what) + "\n" + GoldenDump(s.Tp.Host.Screen);
    });
    if (step.Extended)
      keys.TypeExtended(step.Code);
    else
      keys.TypeKey(step.Code);
  }
  try {
    Main(s.p());
  } catch (const ScriptExhausted&) {
    transcript += "=== the key script ran out\n";
  }
  if (rows != nullptr)
    *rows = test::QueryRows(logPath,
                            "SELECT operation, result, reason, file, checksum, sha256 != '', port, "
                            "device_path, firmware, device, package, bench, operator, lot, "
                            "duration_ms >= 0, fail_address, (SELECT group_concat(step || ' ' || "
                            "result, ', ') FROM steps WHERE operation_id = id) FROM operations "
                            "ORDER BY started_utc, rowid");
  if (spool != nullptr) *spool = dir.ReadFile(logPath + ".spool");
  return transcript + "=== wire\n" + s.Wire() + "\n";
}

const std::vector<Step> kSessionSteps = {
    {"F1 blank check", key::kF1, true},
    {"F2 program", key::kF2, true},
    {"Y, programming is sure", 'y', false},
    {"F3 verify", key::kF3, true},
    {"F7 read ROM", key::kF7, true},
    {"F5 automatic sequence", key::kF5, true},
    {"Esc, no next chip", key::kEsc, false},
    {"F9 setup", key::kF9, true},
    {"F3 configuration", key::kF3, true},
    {"Esc, configuration left", key::kEsc, false},
    {"Esc, setup left", key::kEsc, false},
    {"F10 quit", key::kF10, true},
    {"Y, quit", 'y', false},
};

void ExpectTheGoldenSession(const std::string& actual) {
  const std::filesystem::path golden =
      std::filesystem::path(TRIMLEX_FIXTURES) / "sessions" / "full_session.txt";
  if (std::getenv("TRIMLEX_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(golden.parent_path());
    std::ofstream(golden, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << "no transcript at " << golden << " (TRIMLEX_UPDATE_GOLDEN=1 writes it)";
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return;
  std::istringstream e(expected.str()), a(actual);
  std::string le, la;
  int line = 0;
  while (std::getline(e, le) && std::getline(a, la) && le == la)
    ++line;
  ADD_FAILURE() << "the session differs from " << golden << " at line " << line + 1
                << ":\n  expected: " << le << "\n  actual:   " << la;
}

TEST(FullSession, ScreensAndWireOfAWholeSessionStayAsTheyWere) {
  ExpectTheGoldenSession(SessionTranscript(kSessionSteps));
}

// The golden session with one pass of the automatic sequence run.
const std::vector<Step> kLoggedSteps = {
    {"F1 blank check", key::kF1, true},
    {"F2 program", key::kF2, true},
    {"Y, programming is sure", 'y', false},
    {"F3 verify", key::kF3, true},
    {"F7 read ROM", key::kF7, true},
    {"F5 automatic sequence", key::kF5, true},
    {"N, no security bit", 'n', false},
    {"Y, start", 'y', false},
    {"Esc, no next chip", key::kEsc, false},
    {"F10 quit", key::kF10, true},
    {"Y, quit", 'y', false},
};

TEST(FullSession, TheProductionLogHasEveryChipOperationAndChangesNoScreen) {
  std::vector<std::vector<std::string>> rows;
  EXPECT_EQ(SessionTranscript(kLoggedSteps, "log/p.db", &rows), SessionTranscript(kLoggedSteps));
  const auto row = [](const char* operation, const char* file, const char* checksum,
                      const char* digest, const char* steps) {
    return std::vector<std::string>{operation, "pass", "",        file,    checksum, digest,
                                    "COM1",    "",     "Rev 6.3", "QM310", "40PIN",  "bench 1",
                                    "ann",     "L1",   "1",       "NULL",  steps};
  };
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(std::vector(rows.begin(), rows.end() - 1),
            (std::vector<std::vector<std::string>>{
                row("blank", "", "", "0", "NULL"),
                row("program", "A.HEX", "$C229", "1", "NULL"),
                row("verify", "A.HEX", "$C229", "1", "NULL"),
                row("read", "", "$C229", "0", "NULL"),
            }));
  // The chip was programmed before: the pass fails its blank check at the first location.
  EXPECT_EQ(rows.back(),
            (std::vector<std::string>{"auto", "chip failed", "FAIL", "A.HEX", "$C229", "1", "COM1",
                                      "", "Rev 6.3", "QM310", "40PIN", "bench 1", "ann", "L1", "1",
                                      "0", "blank fail"}));
}

TEST(FullSession, ALogThatCannotBeWrittenChangesNoScreenAndKeepsEveryRecord) {
  std::string spool;
  EXPECT_EQ(SessionTranscript(kLoggedSteps, "p.db", nullptr, &spool),
            SessionTranscript(kLoggedSteps));
  EXPECT_EQ(std::count(spool.begin(), spool.end(), '\n'), 5) << spool;
}

}  // namespace
}  // namespace trimlex
