#include "batch/station.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "batch/command_line.h"
#include "batch/events.h"
#include "batch/exit_codes.h"
#include "batch/image_files.h"
#include "batch/lot_places.h"
#include "batch/station_view.h"
#include "devices/device_table.h"
#include "host/escape.h"
#include "host/file_system.h"
#include "host/signals.h"

namespace trimlex::batch {

namespace {

using nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

constexpr auto kProgressEvery = std::chrono::milliseconds(250);  // at most 4 a second
constexpr int kInputPollMs = 100;  // how soon the operator's input sees the run end
constexpr auto kWaitPoll = std::chrono::milliseconds(50);  // how soon a wait sees a signal
constexpr int kBoardColumns = 56;                          // of a slot's step on the board

// What a slot is doing, as the operator's keys find it.
enum class SlotState { Working, Waiting, Go, Done };

// What the slots share besides the log and the lot: the view, the events, and the operator's
// go for each slot.
struct Floor {
  Floor(StationView& view, EventStream* events, size_t slots)
      : View(view), Events(events), States(slots, SlotState::Working), Kept(slots, 0) {}

  StationView& View;
  EventStream* Events;
  std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<SlotState> States;
  bool Quit = false;  // q or the end of input: no next chip in any slot
  // A script's lines that came before their slot waited (the operator's keys are never kept: a
  // key pressed while a slot works would start a chip not yet swapped): each slot's own, and
  // the empty lines for whichever slot waits first.
  std::vector<int> Kept;
  int KeptForAny = 0;

  // Starts the next chip in slot `n` (from 0), or with `keep` its next wait; false when it
  // neither waits nor is kept.
  bool Go(size_t n, bool keep) {
    const std::lock_guard lock(Mutex);
    if (States[n] != SlotState::Waiting) {
      if (keep && States[n] != SlotState::Done) ++Kept[n];
      return keep && States[n] != SlotState::Done;
    }
    States[n] = SlotState::Go;
    Changed.notify_all();
    return true;
  }
  // Starts every waiting slot, or with `keep` and none waiting the next that waits; false when
  // it did neither.
  bool GoAll(bool keep) {
    const std::lock_guard lock(Mutex);
    int started = 0;
    for (SlotState& s : States)
      if (s == SlotState::Waiting) {
        s = SlotState::Go;
        ++started;
      }
    if (started == 0 && keep) ++KeptForAny;
    Changed.notify_all();
    return started > 0 || keep;
  }
  // Slot `n` begins to wait: true when a kept line starts its next chip at once.
  bool TakeKept(size_t n) {
    int& kept = Kept[n] > 0 ? Kept[n] : KeptForAny;
    if (kept == 0) return false;
    --kept;
    return true;
  }
  // No next chip in any slot; the lines kept go too when the operator said q.
  void EndRun(bool dropKept = false) {
    const std::lock_guard lock(Mutex);
    Quit = true;
    if (dropKept) {
      std::fill(Kept.begin(), Kept.end(), 0);
      KeptForAny = 0;
    }
    Changed.notify_all();
  }
  bool Ended() {
    const std::lock_guard lock(Mutex);
    return Quit;
  }
  bool AllDone() {
    const std::lock_guard lock(Mutex);
    return std::all_of(States.begin(), States.end(),
                       [](SlotState s) { return s == SlotState::Done; });
  }
};

// The front end of one slot: every change of the slot (a step begun, its progress, its end, a
// line said, a chip's result, the wait for the operator) goes through here to the view and the
// event stream.
class SlotFront : public Progress::Watcher {
 public:
  SlotFront(Floor& floor, size_t index, const ChipCommand& c, RunLot* lot)
      : floor_(floor), index_(index), c_(c), lot_(lot) {}

  void Begun(const Progress& p) override {
    floor_.View.Step(index_, p.Line(kBoardColumns), true);
    Emit("step-start", {{"step", p.Step()}, {"total", p.Total()}});
    lastProgress_ = SteadyClock::now();
  }
  void Moved(const Progress& p) override {
    const auto now = SteadyClock::now();
    floor_.View.Step(index_, p.Line(kBoardColumns), false);
    if (now - lastProgress_ < kProgressEvery) return;
    lastProgress_ = now;
    Emit("progress", {{"step", p.Step()}, {"done", p.Done()}, {"total", p.Total()}});
  }
  void Ended(const Progress& p) override {
    Emit("step-end", {{"step", p.Step()}, {"done", p.Done()}, {"total", p.Total()}});
    floor_.View.Step(index_, "", true);
  }
  void Said(const std::string& line) override {
    floor_.View.Say(index_, line, true);
    Emit("message", {{"text", line}});
  }

  void ChipResult(const json& record) {
    const int code = record.value("exitCode", 0);
    const std::string result = code == 0 ? "pass" : record.value("result", std::string("failed"));
    floor_.View.Say(index_, "", false, result);
    Emit("chip-result", {{"result", result}, {"exitCode", code}, {"record", record}});
    if (lot_ != nullptr) floor_.View.Lot(lot_->Tally());
  }

  // Waits for the operator's go for the next chip: true when it came, false when the run ends
  // (q, the end of input, a termination signal).
  bool NextChip() {
    {
      const std::lock_guard lock(floor_.Mutex);
      if (floor_.TakeKept(index_)) return NotedSignal() == 0;
      if (floor_.Quit) return false;
      floor_.States[index_] = SlotState::Waiting;
    }
    const std::string key =
        index_ < 9 ? std::to_string(index_ + 1) : std::to_string(index_ + 1) + " and Enter";
    floor_.View.Step(index_, "next chip: put it in and press " + key, true);
    Emit("waiting");
    std::unique_lock lock(floor_.Mutex);
    while (floor_.States[index_] != SlotState::Go && !floor_.Quit && NotedSignal() == 0)
      floor_.Changed.wait_for(lock, kWaitPoll);
    const bool go = floor_.States[index_] == SlotState::Go;
    floor_.States[index_] = SlotState::Working;
    return go && NotedSignal() == 0;
  }

  void Presence(const char* event) { Emit(event); }

  void Start() {
    Emit("run-start", {{"command", c_.Command},
                       {"device", c_.Device != 0 ? std::string(DeviceKeyword(c_.Device)) : ""}});
  }
  void Finish(int code) {
    {
      const std::lock_guard lock(floor_.Mutex);
      floor_.States[index_] = SlotState::Done;
      floor_.Changed.notify_all();
    }
    floor_.View.Step(index_, code == 0 ? "done" : "ended: exit " + std::to_string(code), true);
    Emit("run-end", {{"exitCode", code}});
  }

 private:
  void Emit(const std::string& kind, json fields = json::object()) {
    if (floor_.Events != nullptr) floor_.Events->Emit(kind, c_.Slot, PortName(), std::move(fields));
  }
  std::string PortName() const {
    return c_.PortPath.empty() ? "/COM" + std::to_string(c_.Port) : c_.PortPath;
  }

  Floor& floor_;
  size_t index_;
  const ChipCommand& c_;
  RunLot* lot_;
  SteadyClock::time_point lastProgress_{};
};

// The operator's terminal in raw mode (each key as it is typed, no echo) while the run lasts.
class RawKeys {
 public:
  explicit RawKeys(int fd) : fd_(fd) {
    raw_ = tcgetattr(fd, &saved_) == 0;
    if (!raw_) return;
    termios t = saved_;
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    raw_ = tcsetattr(fd, TCSANOW, &t) == 0;
  }
  ~RawKeys() {
    if (raw_) tcsetattr(fd_, TCSANOW, &saved_);
  }
  RawKeys(const RawKeys&) = delete;
  RawKeys& operator=(const RawKeys&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool raw_ = false;
};

// The operator's keys or lines, read until the run ends: a slot's number starts its next chip
// (on a terminal a single key does, up to nine slots), Enter alone every waiting slot, q ends
// the run after the chips in progress; so does the end of input.
class OperatorInput {
 public:
  // `endAtEnd`: the end of input ends the run (not hands-free, where the slots need no line).
  OperatorInput(Floor& floor, int fd, bool terminal, size_t slots, bool endAtEnd)
      : floor_(floor), fd_(fd), terminal_(terminal), slots_(slots), endAtEnd_(endAtEnd) {}

  void Run() {
    std::optional<RawKeys> raw;
    if (terminal_) raw.emplace(fd_);
    std::string typed;
    while (!floor_.AllDone() && NotedSignal() == 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, kInputPollMs) <= 0) continue;
      char c = 0;
      if (read(fd_, &c, 1) != 1) {  // the end of input
        if (endAtEnd_) floor_.EndRun();
        return;
      }
      if (c == '\n' || c == '\r') {
        Line(typed);
        typed.clear();
      } else if (terminal_ && (c == 'q' || c == 'Q')) {
        Line("q");
        typed.clear();
      } else if (terminal_ && slots_ <= 9 && c >= '1' && c <= '9') {
        Line(std::string(1, c));
      } else {
        typed += c;
      }
    }
    floor_.EndRun();
  }

 private:
  void Line(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t");
    const std::string word = first == std::string::npos
                                 ? ""
                                 : line.substr(first, line.find_last_not_of(" \t") - first + 1);
    if (word.empty()) {
      if (!floor_.GoAll(!terminal_)) floor_.View.Note("no slot waits for its next chip");
      return;
    }
    if (word == "q") {
      floor_.View.Note("the run ends after the chips in progress");
      floor_.EndRun(true);
      return;
    }
    const bool number =
        word.find_first_not_of("0123456789") == std::string::npos && word.size() < 4;
    const size_t n = number ? std::stoul(word) : 0;
    if (n < 1 || n > slots_) {
      floor_.View.Note("no slot " + EscapeControls(word) + " (1 to " + std::to_string(slots_) +
                       ", Enter for every waiting slot, q ends the run)");
      return;
    }
    if (!floor_.Go(n - 1, !terminal_))
      floor_.View.Note("slot " + word + " does not wait for its next chip");
  }

  Floor& floor_;
  int fd_;
  bool terminal_;
  size_t slots_;
  bool endAtEnd_;
};

// The exit status of the station from its slots'.
int StationCode(const std::vector<int>& codes) {
  return *std::max_element(codes.begin(), codes.end());
}

}  // namespace

std::string SlotCommand(const ChipCommand& base, const StationSlot& slot, size_t number,
                        ChipCommand& c) {
  c = base;
  c.Slot = slot.Name.empty() ? std::to_string(number) : slot.Name;
  if (std::string p = PortProblem(slot.Port); !p.empty()) return "slot " + c.Slot + ": " + p;
  const std::string upper = UpperCase(slot.Port);
  c.PortPath = upper == "/COM1" || upper == "/COM2" ? "" : slot.Port;
  c.Port = upper == "/COM2" ? 2 : 1;
  if (!slot.Package.empty()) {
    c.Plcc = UpperCase(slot.Package) == "44PIN";
    if (c.Plcc && c.Device != 0 && DeviceTable::Entry(c.Device).AdaptorRequired)
      return "slot " + c.Slot + ": " + std::string(DeviceKeyword(c.Device)) +
             " fits the 40-pin socket only";
  }
  return "";
}

int RunStation(const ChipCommand& base, const StationPlan& plan, const WireMaker& wires,
               int input) {
  const Ending end(base.Command, base.Json);
  std::vector<ChipCommand> commands(plan.Slots.size());
  std::vector<std::string> titles;
  for (size_t i = 0; i < plan.Slots.size(); ++i) {
    if (std::string p = SlotCommand(base, plan.Slots[i], i + 1, commands[i]); !p.empty())
      return end.Say(Exit::Usage, p);
    const std::string port = commands[i].PortPath.empty()
                                 ? "/COM" + std::to_string(commands[i].Port)
                                 : commands[i].PortPath;
    titles.push_back(std::to_string(i + 1) + " " +
                     (plan.Slots[i].Name.empty() ? port : plan.Slots[i].Name));
  }
  // Every slot programs the bytes read once, whatever happens to the file during the run.
  ChipCommand shared = base;
  if (!shared.ImageBytes && !shared.File.empty() &&
      (base.Command == "program" || base.Command == "verify" || base.Command == "auto"))
    shared.ImageBytes = files::ReadRegularFile(shared.File, kMaxImageFileBytes);
  for (ChipCommand& c : commands)
    c.ImageBytes = shared.ImageBytes;

  std::unique_ptr<EventStream> events;
  if (!plan.Events.empty()) {
    std::string problem;
    if (!(events = EventStream::Open(plan.Events, problem))) return end.Say(Exit::File, problem);
  }
  std::unique_ptr<RunLot> lot;
  if (base.Lot) {
    std::string problem;
    if (!(lot = OpenRunLot(base, problem))) return end.Say(Exit::File, problem);
  }
  const std::shared_ptr<LogKeeper> log = OpenChipLog(base);
  StationView view(stderr, isatty(STDERR_FILENO) != 0, titles, base.Quiet);
  if (lot) view.Lot(lot->Tally());
  Floor floor(view, events.get(), commands.size());

  std::atomic<int>& signal = NotedSignal();
  signal = 0;
  std::vector<int> codes(commands.size(), 0);
  {
    const SignalNotes notes(signal);
    std::vector<std::unique_ptr<SlotFront>> fronts;
    std::vector<SlotHooks> hooks(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
      fronts.push_back(std::make_unique<SlotFront>(floor, i, commands[i], lot.get()));
      SlotFront* f = fronts.back().get();
      hooks[i] = {[f] { return f->NextChip(); }, [f](const json& r) { f->ChipResult(r); }, f,
                  [&floor] { return floor.Ended(); },
                  [f](const char* event) { f->Presence(event); }};
    }
    std::vector<std::thread> slots;
    for (size_t i = 0; i < commands.size(); ++i)
      slots.emplace_back([&, i] {
        fronts[i]->Start();
        codes[i] = RunPortWork(commands[i], {wires, *log, lot.get(), &hooks[i]});
        fronts[i]->Finish(codes[i]);
      });
    // The operator's input matters only while a slot may wait for its next chip (hands-free:
    // for the q that ends the run).
    std::thread keys;
    if (base.Repeat || base.HandsFree)
      keys = std::thread([&] {
        OperatorInput(floor, input, isatty(input) != 0, commands.size(), !base.HandsFree).Run();
      });
    for (std::thread& t : slots)
      t.join();
    floor.EndRun();
    if (keys.joinable()) keys.join();
  }
  const int code = StationCode(codes);
  if (lot) view.Note("Tally: " + LotLine(lot->Tally()));
  EndChipLog(*log, base.Json);
  return signal != 0 ? 128 + signal : code;
}

namespace {

// What refuses the station of the options: empty when nothing does.
std::string StationRefusal(const ChipCommand& c, const ChipOptions& o, const HostSide& host) {
  const std::string& w = c.Command;
  if (w != "program" && w != "verify" && w != "blank" && w != "erase" && w != "auto")
    return w + " works on one port: a station runs program, verify, blank, erase or auto";
  if (!o.Slots.empty() && !o.Ports.empty())
    return "--slots names the station's ports: no --port with it";
  if (o.Events == "-" && c.Json)
    return "--events=- and --json would both write standard output: give --events=FILE";
  if (!c.Trace.empty()) return "a wire trace is one port's: no --trace for a station";
  if (host.Serial.Simulate && (o.Ports.size() > 1 || !o.Slots.empty()))
    return "the simulated programmer is one, on /COM1: a station needs a port for each slot";
  return "";
}

}  // namespace

int RunStationOf(const ChipCommand& c, const ChipOptions& o, const HostSide& host) {
  const Ending end(c.Command, c.Json);
  if (const std::string refused = StationRefusal(c, o, host); !refused.empty())
    return end.Say(Exit::Usage, refused);
  StationPlan plan{{}, o.Events};
  if (!o.Slots.empty()) {
    SlotsRead read = ReadSlotsFile(o.Slots);
    if (!read.Problem.empty()) return end.Say(Exit::Usage, read.Problem);
    plan.Slots = std::move(read.Slots);
  } else if (o.Ports.empty()) {
    plan.Slots.push_back(
        {"", c.PortPath.empty() ? "/COM" + std::to_string(c.Port) : c.PortPath, ""});
  } else {
    for (const std::string& port : o.Ports)
      plan.Slots.push_back({"", port, ""});
  }
  if (plan.Slots.size() > kMostSlots)
    return end.Say(Exit::Usage,
                   "a station drives " + std::to_string(kMostSlots) + " slots at most");
  for (size_t i = 0; i < plan.Slots.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (UpperCase(plan.Slots[i].Port) == UpperCase(plan.Slots[j].Port))
        return end.Say(Exit::Usage, "--port " + EscapeControls(plan.Slots[i].Port) +
                                        " is given twice: one programmer per slot");
  return RunStation(c, plan, HostWire(host.MakeLine), STDIN_FILENO);
}

}  // namespace trimlex::batch
