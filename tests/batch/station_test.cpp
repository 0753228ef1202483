// Stations run in-process, each slot on a simulated programmer of its own in virtual time: every
// slot's chip is programmed and verified while a slot whose programmer fails ends on its own, a
// lot's budget holds across the slots, and every event stream is checked against its schema.
// Beside them, what refuses a station before it starts: its slots file and its options.

#include "batch/station.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "batch/batch.h"
#include "batch/chip_options.h"
#include "batch/ending.h"
#include "batch/station_view.h"
#include "host/testing/virtual_clock.h"
#include "host/testing/virtual_line.h"
#include "log/record_fields.h"
#include "sim/programmer_sim.h"
#include "tests/support/hang_guard.h"
#include "tests/support/test_program.h"

namespace trimlex {
namespace {

using nlohmann::json;

constexpr std::string_view kImage =
    ":200000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20D0\r\n"
    ":00000001FF\r\n";

// One slot's programmer: a simulator behind a virtual line on a virtual clock of the slot's own.
class VirtualWire : public batch::ProgrammerWire {
 public:
  explicit VirtualWire(ProgrammerSim& sim) {
    line_.Bind(clock_);
    clock_.Attach(nullptr, &line_.Ring());
    line_.AttachPeer(1, &sim);
  }
  Clock& clock() override { return clock_; }
  SerialLine& line() override { return line_; }

 private:
  VirtualClock clock_;
  VirtualLine line_;
};

// A temporary directory that is the log's home, with A.HEX, and a simulator per slot.
class Station : public ::testing::Test {
 protected:
  Station() {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
      setenv(name, dir_.path().c_str(), 1);
    dir_.WriteFile("A.HEX", std::string(kImage));
  }

  // The simulators of `slots` slots, `options` for those it names (from 1).
  void Sims(size_t slots, const std::map<size_t, SimOptions>& options = {}) {
    for (size_t n = 1; n <= slots; ++n) {
      const auto o = options.find(n);
      sims_.push_back(
          std::make_unique<ProgrammerSim>(o != options.end() ? o->second : SimOptions{}));
    }
  }

  struct Run {
    int Code = 0;
    std::vector<json> Records;  // standard output with --json
    std::vector<json> Events;
    std::string Stderr;
  };

  // Runs `word` with the options `o` in a slot per simulator (ports /dev/slotN), the operator's
  // lines from `input` (-1: none); the events are checked against their schema.
  Run RunOn(const std::string& word, batch::ChipOptions o, int input = -1) {
    o.Log.Path = "log.db";
    batch::ChipCommand c;
    EXPECT_EQ(batch::Compose(word, o, {}, batch::Ending(word, true), c), 0);
    if (lot_) c.Lot = *lot_;
    batch::StationPlan plan{{}, "events.jsonl"};
    for (size_t n = 1; n <= sims_.size(); ++n)
      plan.Slots.push_back({n == 2 ? "left" : "", "/dev/slot" + std::to_string(n), ""});
    const batch::WireMaker wires = [this](const batch::ChipCommand& slot, std::string&) {
      const size_t n = std::stoul(slot.PortPath.substr(std::string("/dev/slot").size()));
      return std::make_unique<VirtualWire>(*sims_[n - 1]);
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Run r;
    r.Code = batch::RunStation(c, plan, wires, input >= 0 ? input : open("/dev/null", O_RDONLY));
    std::istringstream out(testing::internal::GetCapturedStdout());
    r.Stderr = testing::internal::GetCapturedStderr();
    for (std::string line; std::getline(out, line);)
      r.Records.push_back(json::parse(line));
    const std::string checker = TRIMLEX_FIXTURES "/../e2e/check_events.py";
    EXPECT_EQ(std::system(("python3 " + checker + " events.jsonl").c_str()), 0);
    std::ifstream events("events.jsonl");
    for (std::string line; std::getline(events, line);)
      r.Events.push_back(json::parse(line));
    return r;
  }

  static batch::ChipOptions Program() {
    batch::ChipOptions o;
    o.Device = "QM310";
    o.File = "A.HEX";
    o.Json = true;
    o.Quiet = true;
    return o;
  }

  bool Programmed(size_t n) const {
    const std::vector<uint8_t>& rom = sims_[n - 1]->Chip().Rom;
    for (int i = 0; i < 32; ++i)
      if (rom[static_cast<size_t>(i)] != i + 1) return false;
    return true;
  }

  test::TempCurrentDir dir_;
  std::vector<std::unique_ptr<ProgrammerSim>> sims_;
  std::optional<batch::LotRun> lot_;
};

// Eight and sixteen slots at once: every slot's chip is programmed and verified but in the slot
// whose chip fails and the one whose programmer is silent; each ends with its own record and
// status, and the station with the highest (the link fault).
TEST_F(Station, EverySlotWorksOnItsOwnAndAFaultStaysInItsSlot) {
  for (const size_t slots : {8u, 16u}) {
    SCOPED_TRACE(std::to_string(slots) + " slots");
    const test::HangGuard guard(120);
    sims_.clear();
    SimOptions failing;
    failing.FailAtAddress = 5;
    SimOptions silent;
    silent.Silent = true;
    Sims(slots, {{3, failing}, {slots, silent}});
    const Run r = RunOn("program", Program());
    EXPECT_EQ(r.Code, 4) << r.Stderr;
    ASSERT_EQ(r.Records.size(), slots) << r.Stderr;
    std::map<std::string, int> codes;
    for (const json& record : r.Records)
      codes[record["slot"]] = record["exitCode"];
    for (size_t n = 1; n <= slots; ++n) {
      const std::string slot = n == 2 ? "left" : std::to_string(n);
      const int expected = n == 3 ? 1 : n == slots ? 4 : 0;
      EXPECT_EQ(codes[slot], expected) << "slot " << slot;
      EXPECT_EQ(Programmed(n), expected == 0) << "slot " << slot;
    }
    std::map<std::string, int> ends;
    for (const json& e : r.Events)
      if (e["event"] == "run-end") ends[e["slot"]] = e["exitCode"];
    EXPECT_EQ(ends, codes);
  }
}

// Writes the number of each slot that waits for its next chip into `to`, as an operator would,
// until `stop`: the operator's lines come only when a slot asks for one.
void Operator(const std::string& events, int to, const std::atomic<bool>& stop) {
  size_t seen = 0;
  while (!stop) {
    std::ifstream in(events);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    for (; seen < lines.size(); ++seen) {
      const json e = json::parse(lines[seen], nullptr, false);
      if (e.is_discarded()) break;  // a line being written
      if (e["event"] != "waiting") continue;
      const std::string slot = e["slot"] == "left" ? "2" : e["slot"].get<std::string>();
      const std::string said = slot + "\n";
      EXPECT_EQ(write(to, said.data(), said.size()), static_cast<ssize_t>(said.size()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Two slots run a lot of five chip after chip: the lot's one budget gives exactly five places
// between them, and the tally of the last chip says the lot is complete. (An erasable part: the
// automatic sequence erases the one chip each simulator holds, as it would a fresh one.)
TEST_F(Station, TheLotsCountHoldsAcrossSlots) {
  const test::HangGuard guard(120);
  Sims(2);
  lot_ = batch::LotRun{"job", "L1", std::string(64, 'a'), 5, prodlog::Sha256Hex(kImage), "", 0, 0};
  batch::ChipOptions o = Program();
  o.Device = "QM9X490";
  o.Repeat = true;
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  std::atomic<bool> stop = false;
  std::thread op(Operator, "events.jsonl", pipe[1], std::cref(stop));
  const Run r = RunOn("auto", o, pipe[0]);
  stop = true;
  op.join();
  close(pipe[1]);
  EXPECT_EQ(r.Code, 0) << r.Stderr;
  int passed = 0;
  for (const json& record : r.Records)
    if (record.contains("pass")) passed += record["exitCode"] == 0 ? 1 : 0;
  EXPECT_EQ(passed, 5) << r.Stderr;
  EXPECT_NE(r.Stderr.find("Tally: passed 5, failed 0, left 0"), std::string::npos) << r.Stderr;
}

// Hands-free, every slot looks into its own socket and starts its chip once it is in, before any
// step of it; the event stream says so slot by slot.
TEST_F(Station, HandsFreeEachSlotStartsOnItsOwnChip) {
  const test::HangGuard guard(120);
  Sims(3);
  batch::ChipOptions o = Program();
  o.HandsFree = true;
  const Run r = RunOn("auto", o);
  EXPECT_EQ(r.Code, 0) << r.Stderr;
  for (const std::string slot : {"1", "left", "3"}) {
    std::vector<std::string> kinds;
    for (const json& e : r.Events)
      if (e["slot"] == slot && e["event"] != "progress" && e["event"] != "message")
        kinds.push_back(e["event"]);
    ASSERT_GE(kinds.size(), 3u) << slot;
    EXPECT_EQ(kinds[1], "chip-inserted") << slot;
    EXPECT_EQ(kinds[2], "step-start") << slot;
  }
  for (size_t n = 1; n <= 3; ++n)
    EXPECT_TRUE(Programmed(n)) << n;
}

// The board: a line per slot, the titles lined up, the step under way (idle when none) and the
// last result, then the lot's line with its yield; every line fits the width.
TEST(StationBoard, HasALinePerSlotAndOneForTheLot) {
  batch::StationView view(stderr, false, {"1 left", "2 /dev/ttyUSB1"}, true);
  view.Step(0, "program  [####....]  50%", false);
  view.Say(1, "", false, "COMMS ERROR");
  view.Lot({10, 3, 1, 2});
  EXPECT_EQ(view.Board(80), (std::vector<std::string>{
                                "1 left          program  [####....]  50%",
                                "2 /dev/ttyUSB1  idle  | last: COMMS ERROR",
                                "lot: passed 3, failed 1, left 4, yield 75%",
                            }));
  for (const std::string& line : view.Board(20))
    EXPECT_LE(line.size(), 19u) << line;
}

// A slots file names every slot with its port and, optionally, its package; a file that does not
// is refused with the line of the problem.
TEST(SlotsFile, ReadsTheSlotsAndNamesTheLineOfAProblem) {
  const batch::SlotsRead good =
      batch::ReadSlotsText("S.toml",
                           "[[slot]]\nname = \"left\"\nport = \"/dev/serial/by-id/usb-A-if00\"\n"
                           "[[slot]]\nname = \"right\"\nport = \"/COM2\"\npackage = \"44pin\"\n");
  ASSERT_EQ(good.Problem, "");
  ASSERT_EQ(good.Slots.size(), 2u);
  EXPECT_EQ(good.Slots[0].Port, "/dev/serial/by-id/usb-A-if00");
  EXPECT_EQ(good.Slots[1].Package, "44PIN");
  const std::pair<std::string, std::string> bad[] = {
      {"[[slot]]\nname = \"a\"\n", "S.toml:1: slot: port is missing"},
      {"[[slot]]\nport = \"/dev/a\"\n", "S.toml:1: slot: name is missing"},
      {"[[slot]]\nname = \"a\"\nport = \"COM1\"\n", "S.toml:1: slot: cannot read port COM1"},
      {"[[slot]]\nname = \"a\"\nport = \"/dev/a\"\nsocket = 2\n",
       "S.toml:4: slot: unknown key socket"},
      {"[[slot]]\nname = \"a\"\nport = \"/dev/a\"\npackage = \"PLCC\"\n",
       "S.toml:1: slot: package PLCC is not 40PIN or 44PIN"},
      {"[[slot]]\nname = \"a\"\nport = \"/dev/a\"\n[[slot]]\nname = \"a\"\nport = \"/dev/b\"\n",
       "S.toml:4: slot: name a is taken"},
      {"[[slot]]\nname = \"a\"\nport = \"/dev/a\"\n[[slot]]\nname = \"b\"\nport = \"/dev/a\"\n",
       "S.toml:4: slot: port /dev/a is taken"},
      {"[[slot]]\nname = \"\\u001b[2J\"\nport = \"/dev/a\"\n", "has a control character"},
      {"port = \"/dev/a\"\n", "S.toml:1: unknown key port"},
      {"", "S.toml: no [[slot]] tables"},
      {"[[slot]\n", "S.toml:1: "},
  };
  for (const auto& [text, problem] : bad) {
    SCOPED_TRACE(text);
    const batch::SlotsRead read = batch::ReadSlotsText("S.toml", text);
    EXPECT_NE(read.Problem.find(problem), std::string::npos) << read.Problem;
    EXPECT_TRUE(read.Slots.empty());
  }
}

// What refuses a station before any port opens: usage errors, each with its reason.
TEST_F(Station, RefusesWhatCannotRunAsAStation) {
  dir_.WriteFile("S.toml", "[[slot]]\nname = \"a\"\nport = \"/dev/a\"\n");
  dir_.WriteFile("BAD.toml", "[[slot]]\nname = \"a\"\n");
  const std::vector<std::string> base = {"program", "--device", "QM310", "A.HEX", "--no-log"};
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--port", "/dev/a", "--port", "/dev/b", "--events=-", "--json"}, "standard output"},
      {{"--slots", "S.toml", "--port", "/dev/a"}, "no --port with it"},
      {{"--slots", "BAD.toml"}, "BAD.toml:1: slot: port is missing"},
      {{"--port", "/dev/a", "--port", "/dev/a"}, "given twice"},
      {{"--port", "/dev/a", "--port", "/dev/b", "--trace", "T.TXT"}, "no --trace for a station"},
  };
  for (const auto& [extra, reason] : cases) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    SCOPED_TRACE(args.back());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = batch::Run(args, {}, {}, [](ReceiveRing&) { return nullptr; });
    const std::string said = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 2);
    EXPECT_NE(said.find(reason), std::string::npos) << said;
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(
      batch::Run({"read", "OUT.HEX", "--device", "QM310", "--port", "/dev/a", "--port", "/dev/b"},
                 {}, {}, [](ReceiveRing&) { return nullptr; }),
      2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("read works on one port"),
            std::string::npos);
}

}  // namespace
}  // namespace trimlex
