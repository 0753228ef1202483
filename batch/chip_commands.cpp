#include "batch/chip_commands.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "batch/batch_front.h"
#include "batch/exit_codes.h"
#include "batch/lot_tally.h"
#include "batch/progress.h"
#include "batch/table_file.h"
#include "buffers/buffer_state.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/console.h"
#include "host/display.h"
#include "host/escape.h"
#include "host/file_system.h"
#include "host/keyboard.h"
#include "host/real_clock.h"
#include "host/receive_ring.h"
#include "host/screen.h"
#include "host/serial_line.h"
#include "host/speaker.h"
#include "host/wire_trace.h"
#include "link/link_status.h"
#include "link/programmer.h"
#include "link/serial_port.h"
#include "log/operation_notes.h"
#include "log/production_log.h"
#include "log/record_fields.h"
#include "ops/auto_sequence.h"
#include "ops/blank_security.h"
#include "ops/chip_status.h"
#include "ops/encryption_array.h"
#include "ops/op_context.h"
#include "ops/ops_state.h"
#include "ops/program_verify.h"
#include "ops/read_device.h"

namespace trimlex::batch {

namespace {

using nlohmann::json;

// The termination signal that arrived, 0 while none did. The operation in hand stops the way ESC
// stops it where the protocol has an abort; otherwise at its next bounded wait.
std::atomic<int> gSignal{0};

extern "C" void NoteSignal(int sig) {
  gSignal = sig;
}

class SignalNotes {
 public:
  SignalNotes() {
    struct sigaction sa {};
    sa.sa_handler = NoteSignal;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < kSignals.size(); ++i)
      sigaction(kSignals[i], &sa, &old_[i]);
  }
  ~SignalNotes() {
    for (size_t i = 0; i < kSignals.size(); ++i)
      sigaction(kSignals[i], &old_[i], nullptr);
  }
  SignalNotes(const SignalNotes&) = delete;
  SignalNotes& operator=(const SignalNotes&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
  std::array<struct sigaction, 3> old_{};
};

class NoKeys : public Keyboard {
 public:
  bool KeyPressed() override { return false; }
  uint8_t TakeKey() override { return 0; }
};

class NoSpeaker : public Speaker {
 public:
  void Sound(int) override {}
  void NoSound() override {}
};

// What one batch chip command works with: a console nobody sees (it gives the protocol's pauses),
// the serial driver and the programmer behind it, and the state the operations keep.
struct Session {
  Session(SerialLine& line, RealClock& clock, const BatchAnswers& answers, Progress& progress)
      : Con(Screen, Display, Keys, clock, Speaker), Port(line, Con), Front(answers, progress) {}

  OpContext Ops() {
    return OpContext{Programmer, Link,     ops,  Buf, Device, DeviceTable::Entry(Device),
                     Suffix,     Settings, Front};
  }

  trimlex::Screen Screen;
  NullDisplay Display;
  NoKeys Keys;
  NoSpeaker Speaker;
  Console Con;
  SerialPort Port;
  trimlex::Programmer Programmer{Port, Con};
  LinkStatus Link;
  OpsState ops;
  BufferState Buf;
  BatchFront Front;
  int Device = 1;
  std::string Suffix = "/40";
  OpSettings Settings;
};

struct Outcome {
  batch::Exit Exit = Exit::Pass;
  std::string Reason;  // in the programmer's and the screens' own words
};

std::string IsoTime(std::chrono::system_clock::time_point t) {
  const std::time_t s = std::chrono::system_clock::to_time_t(t);
  std::tm utc{};
  gmtime_r(&s, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

Exit ExitOf(std::string_view result) {
  if (result == "pass") return Exit::Pass;
  if (result == "socket") return Exit::Socket;
  if (result == "link") return Exit::Link;
  return Exit::ChipFailed;
}

// What the link status after the operation says, as an exit status and a reason.
Outcome OutcomeOf(const Session& s) {
  const prodlog::Outcome o = prodlog::OutcomeOf(s.Link, s.Front.Notes);
  return {ExitOf(o.Result), o.Reason};
}

void RunOperation(const ChipCommand& c, Session& s) {
  const OpContext op = s.Ops();
  const std::string& w = c.Command;
  if (w == "blank" || w == "erase") {
    BlankOrErase(op);
  } else if (w == "program") {
    ProgramChip(op);
    if (c.Verify && s.Link.LinkState == Link::Complete && gSignal == 0) VerifyDevice(op);
  } else if (w == "verify") {
    VerifyDevice(op);
  } else if (w == "read") {
    ReadDevice(op);
  } else if (w == "secure") {
    ProgramSecurity(op);
  } else if (w == "auto") {
    AutoSequence(op);
  } else if (w == "encrypt") {
    ProgramEncryptionArray(op);
    if (s.Link.LinkState == Link::Complete && gSignal == 0) SecureEncryptionArray(op);
  }
}

bool NeedsImage(const std::string& w) {
  return w == "program" || w == "verify" || w == "auto";
}

using Clock = std::chrono::system_clock;

// The log's result of a chip operation that ended with the exit status `code`. A read whose file
// was not written read the chip all the same.
std::string_view ResultOf(int code) {
  switch (code) {
    case Code(Exit::Pass):
    case Code(Exit::File):
      return "pass";
    case Code(Exit::ChipFailed):
      return "chip failed";
    case Code(Exit::Link):
      return "link";
    case Code(Exit::Socket):
      return "socket";
    default:
      return "interrupted";
  }
}

std::string LogOperation(const std::string& command) {
  if (command == "secure") return "security";
  if (command == "encrypt") return "encryption";
  return command;
}

std::string Text(const json& record, const char* field) {
  const auto at = record.find(field);
  return at != record.end() && at->is_string() ? at->get<std::string>() : "";
}

// The production log of one command: a record of each chip operation from the opening of the
// port on (a command that ended before, on its file or its options, did no chip work), and the
// serial number of each serialized chip settled by the chip's result.
class Recorder {
 public:
  explicit Recorder(const ChipCommand& c) {
    if (c.Log.Enabled && c.Command != "info") log_.emplace(c.Log);
    // The sender's lines (the server lost, the server back) go out as they come.
    if (log_)
      log_->SendToFloor([](const std::string& line) {
        std::fprintf(stderr, "trimlex9: %s\n", EscapeControls(line).c_str());
      });
  }

  void Arm() { armed_ = log_.has_value(); }
  // No record of what follows goes to the log: it is no chip operation.
  void Disarm() { armed_ = false; }
  void SerialsFrom(SerialChips* serials) { serials_ = serials; }

  // Writes the record of a closed JSON record and says in it how the log kept it, and settles
  // the chip's serial number; when either missed the log, one line on standard error says so.
  void Keep(json& record, int code, Clock::time_point started, Progress& progress) {
    const std::optional<uint64_t> serial = serials_ != nullptr ? serials_->Number() : std::nullopt;
    if (serial) record["serial"] = *serial;
    const std::string id = armed_ ? Write(record, code, started, serial, progress) : "";
    if (serial) Settle(record, code, id, progress);
  }

  // The exit status of the command: a chip that passed but whose record missed the log is told
  // apart from a plain pass.
  int ExitCode(int code) const { return code == 0 && !allWritten_ ? Code(Exit::NotLogged) : code; }

  // The end of the command: the floor's server is given the drain time to take what waits.
  // What is left stays in the embedded log for the next run: standard error says so, and with
  // --json one last line says how the sending ended.
  void End(bool asJson) {
    if (!log_ || !log_->Floor()) return;
    const prodlog::FloorStatus s = log_->EndSending();
    if (const std::string behind = log_->BehindMessage(s); !behind.empty())
      std::fprintf(stderr, "trimlex9: %s\n", EscapeControls(behind).c_str());
    if (!asJson) return;
    json end = {
        {"logServer", log_->Settings().Server}, {"logWaiting", s.Waiting}, {"logSent", s.Sent}};
    if (!s.Problem.empty()) end["logError"] = s.Problem;
    std::printf("%s\n", end.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
    std::fflush(stdout);
  }

 private:
  // The record's id in the log.
  std::string Write(json& record, int code, Clock::time_point started,
                    std::optional<uint64_t> serial, Progress& progress) {
    prodlog::LogRecord r = log_->Begin(LogOperation(Text(record, "command")), started);
    r.DurationMs = record["durationMs"].get<int64_t>();
    r.Port = Text(record, "port");
    r.DevicePath = Text(record, "devicePath");
    r.Firmware = Text(record, "firmware");
    r.Device = Text(record, "device");
    r.Package = Text(record, "package");
    r.File = Text(record, "file");
    r.Checksum = Text(record, "checksum");
    r.Sha256 = Text(record, "sha256");
    r.Result = ResultOf(code);
    r.Reason = Text(record, "reason");
    if (record.contains("failAddress")) r.FailAddress = record["failAddress"].get<int64_t>();
    r.Job = Text(record, "job");
    r.JobSha256 = Text(record, "jobSha256");
    if (record.contains("steps"))
      for (const json& step : record["steps"])
        r.Steps.push_back({step["step"].get<std::string>(), step["result"].get<std::string>()});
    if (serial) r.Serial = static_cast<int64_t>(*serial);
    const prodlog::WriteReport w = log_->Write(r);
    record["logId"] = r.Id;
    record["log"] = w.How == prodlog::Kept::Written   ? "written"
                    : w.How == prodlog::Kept::Spooled ? "spooled"
                                                      : "lost";
    if (const prodlog::FloorSender* floor = log_->Floor())
      record["logWaiting"] = floor->Status().Waiting;
    if (w.How == prodlog::Kept::Written) return r.Id;
    record["logError"] = log_->Message(r, w);
    progress.Say("trimlex9: " + log_->Message(r, w));
    allWritten_ = false;
    return r.Id;
  }

  // A number the log did not take as settled stays reserved and is burnt when next seen: the
  // chip holds a number that is not on record as used.
  void Settle(json& record, int code, const std::string& id, Progress& progress) {
    const bool chipFailed = code == Code(Exit::ChipFailed) || code == Code(Exit::Socket);
    std::string problem;
    const uint64_t number = serials_->Number().value_or(0);
    if (serials_->ChipDone(code, chipFailed, id, problem)) return;
    record["serialError"] =
        "serial " + std::to_string(number) + " is not settled in the production log: " + problem;
    progress.Say("trimlex9: " + record["serialError"].get<std::string>());
    allWritten_ = false;
  }

  SerialChips* serials_ = nullptr;
  std::optional<prodlog::ProductionLog> log_;
  bool armed_ = false;
  bool allWritten_ = true;
};

// Ends a record: the result, the exit status, the times, the production log's record. It is
// printed with --json, and the reason of a failure is said on standard error.
int Close(json& record, int code, const std::string& reason, Clock::time_point started,
          const ChipCommand& c, Progress& progress, Recorder& recorder) {
  record["result"] = code == 0 ? "pass" : reason;
  record["exitCode"] = code;
  if (!reason.empty()) record["reason"] = reason;
  record["start"] = IsoTime(started);
  record["durationMs"] =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  if (code != 0 && !reason.empty()) progress.Say("trimlex9: " + reason);
  recorder.Keep(record, code, started, progress);
  if (c.Json) std::printf("%s\n", record.dump().c_str());
  return code;
}

json StepsJson(const std::vector<prodlog::StepNote>& steps) {
  json all = json::array();
  for (const prodlog::StepNote& s : steps)
    all.push_back({{"step", prodlog::StepName(s)}, {"result", prodlog::StepResult(s)}});
  return all;
}

// The job's fields of every record of its lot.
void NameJob(json& record, const LotRun& lot) {
  record["job"] = lot.JobName;
  record["lot"] = lot.Lot;
  record["jobSha256"] = lot.JobSha256;
}

json TallyJson(const LotTally& t) {
  return {{"passed", t.Passed}, {"failed", t.Failed}, {"left", t.Left()}};
}

// Why the files of a lot may not go into the next chip: the image or the table no longer what
// the job's hash says. Empty while they are.
std::string ChangedFile(const ChipCommand& c) {
  if (prodlog::FileSha256(c.File) != c.Lot->ImageSha256)
    return EscapeControls(c.File) + " changed: its SHA-256 is not the job's";
  if (!c.Table.empty() && prodlog::FileSha256(c.Table) != c.Lot->TableSha256)
    return EscapeControls(c.Table) + " changed: its SHA-256 is not the job's";
  return "";
}

// The passes of the automatic sequence: a record of each with its steps, the tally after each
// with --repeat, and between two chips the wait for the operator. In a lot, the chips left are
// counted down, and before each chip the job's files are checked again. The exit status is 0
// when every pass passed, else that of the last pass that failed.
class Passes {
 public:
  Passes(const ChipCommand& c, Session& s, const json& base, Progress& progress, Recorder& recorder,
         LotTally& tally, SerialChips* serials)
      : c_(c),
        s_(s),
        base_(base),
        progress_(progress),
        recorder_(recorder),
        tally_(tally),
        serials_(serials),
        started_(Clock::now()) {}

  void Over() {
    ++ran_;
    const int signal = gSignal;
    const Outcome o = OutcomeOf(s_);
    const int code = signal != 0 ? 128 + signal : Code(o.Exit);
    const std::string reason = signal != 0 ? "interrupted" : o.Reason;
    json pass = base_;
    pass["pass"] = ran_;
    pass["steps"] = StepsJson(s_.Front.Notes.Steps);
    if (s_.Front.Notes.FailAddress) pass["failAddress"] = *s_.Front.Notes.FailAddress;
    pass["bytes"] = s_.Buf.BufferHasData ? s_.Buf.LastDataAddress + 1 : 0;
    if (c_.Lot) {
      tally_.Add(code, reason);
      pass["tally"] = TallyJson(tally_);
      progress_.Trailer(tally_.Text());
    }
    Close(pass, code, reason, started_, c_, progress_, recorder_);
    if (code == 0) {
      ++passed_;
    } else {
      lastFailure_ = code;
    }
    if (c_.Lot)
      progress_.Say("Tally: " + tally_.Text());
    else if (c_.Repeat)
      progress_.Say("Tally: passed " + std::to_string(passed_) + ", failed " +
                    std::to_string(ran_ - passed_) + ", passes " + std::to_string(ran_));
    s_.Front.NewPass();
    s_.Link.ResetSeen = false;
  }

  // Waits for the operator's line: true when the next chip is in; end of input or "q" ends, and
  // so does a lot with no chip left or whose files changed.
  bool NextChip() {
    if (c_.Lot && tally_.Left() == 0) {
      progress_.Say("Lot " + EscapeControls(c_.Lot->Lot) + " is complete: " + tally_.Text());
      return false;
    }
    progress_.Say("Next chip: put it in the socket and press Enter (EOF ends)");
    std::string line;
    if (!std::getline(std::cin, line) || gSignal != 0) return false;
    const size_t first = line.find_first_not_of(" \t\r");
    const size_t last = line.find_last_not_of(" \t\r");
    if (first != std::string::npos && line.substr(first, last - first + 1) == "q") return false;
    if (c_.Lot) stop_ = ChangedFile(c_);
    started_ = Clock::now();
    return stop_.empty();
  }

  // Takes the serial number of the chip that is in: true when the pass may run.
  bool ChipIn() {
    if (serials_ == nullptr) return true;
    const SerialRefusal r = serials_->NextChip(s_.Buf, s_.Ops().Entry.RomSize, progress_);
    if (r.Exit == Exit::Pass) return true;
    stopped_ = r;
    lastFailure_ = Code(r.Exit);
    if (ran_ > 0) progress_.Say("trimlex9: " + r.Reason);
    return false;
  }

  int ran() const { return ran_; }
  // What stopped the passes before a chip, when a serial number could not be taken.
  const std::optional<SerialRefusal>& Stopped() const { return stopped_; }
  int ExitCode() const { return lastFailure_; }
  // Why the lot stopped before a chip; empty when it did not.
  const std::string& Stop() const { return stop_; }

 private:
  const ChipCommand& c_;
  Session& s_;
  const json& base_;
  Progress& progress_;
  Recorder& recorder_;
  LotTally& tally_;
  SerialChips* serials_;
  std::optional<SerialRefusal> stopped_;
  Clock::time_point started_;
  int ran_ = 0;
  int passed_ = 0;
  int lastFailure_ = 0;
  std::string stop_;
};

// The command's chip work, its records kept by `recorder`; the exit status.
int RunChipWork(const ChipCommand& c, const LineMaker& makeLine, Recorder& recorder) {
  const auto started = std::chrono::system_clock::now();
  Progress progress(stderr, c.Quiet, isatty(STDERR_FILENO) != 0);
  const DeviceEntry& entry = DeviceTable::Entry(c.Device);
  json record = {{"command", c.Command},
                 {"device", DeviceKeyword(c.Device)},
                 {"package", c.Plcc ? "44PIN" : "40PIN"},
                 {"port", "COM" + std::to_string(c.Port)},
                 {"version", TRIMLEX_VERSION}};
  if (!c.File.empty()) record["file"] = c.File;
  LotTally tally;
  if (c.Lot) {
    NameJob(record, *c.Lot);
    tally = {c.Lot->Count, c.Lot->Passed, c.Lot->Failed};
    progress.Trailer(tally.Text());
  }
  const auto finish = [&](int code, const std::string& reason) {
    return recorder.ExitCode(Close(record, code, reason, started, c, progress, recorder));
  };

  if (NeedsImage(c.Command) || c.Command == "encrypt") {
    if (const auto sha = prodlog::FileSha256(c.File)) record["sha256"] = *sha;
  }
  std::optional<ImageLoad> image;
  if (NeedsImage(c.Command)) {
    image = LoadImage(c.File, c.Device, c.Format, c.Offset);
    if (!image->Error.empty())
      return finish(Code(Exit::File), EscapeControls(c.File) + ": " + image->Error);
    // The operations do no chip work for an empty buffer (the screens say so and no more).
    const auto rom = std::span<const uint8_t>(image->Rom).first(entry.RomSize);
    if (std::all_of(rom.begin(), rom.end(), [](uint8_t b) { return b == 0xFF; }))
      return finish(Code(Exit::File), EscapeControls(c.File) + ": No File in Buffer");
  }
  const std::string& tableName = c.Command == "encrypt" ? c.File : c.Table;
  std::optional<TableFile> table;
  if (!tableName.empty()) {
    if (c.Command != "encrypt") record["table"] = tableName;
    table = LoadTableFile(tableName, c.Device);
    if (!table->Error.empty())
      return finish(Code(Exit::File), EscapeControls(tableName) + ": " + table->Error);
  }
  // What was loaded is what the job's hashes name, or no chip gets it.
  if (c.Lot) {
    if (const std::string changed = ChangedFile(c); !changed.empty())
      return finish(Code(Exit::File), changed);
  }
  std::unique_ptr<SerialChips> serials;
  if (c.Serial) {
    record["serialName"] = c.Serial->Name;
    SerialRefusal refusal;
    serials = SerialChips::Start(*c.Serial, std::span(image->Rom).first(entry.RomSize), progress,
                                 refusal);
    if (!serials) return finish(Code(refusal.Exit), refusal.Reason);
    recorder.SerialsFrom(serials.get());
  }
  if (c.Command == "read" && !c.Force && std::filesystem::exists(c.File))
    return finish(Code(Exit::File), EscapeControls(c.File) + " exists (--force overwrites it)");

  RealClock clock;
  ReceiveRing ring;
  ring.SetOnPush([&clock] { clock.Notify(); });
  clock.Attach(nullptr, &ring);
  std::string problem;
  std::unique_ptr<WireTrace> trace;
  if (!c.Trace.empty() && !(trace = WireTrace::Open(c.Trace, clock, problem)))
    return finish(Code(Exit::Usage), problem);
  const std::unique_ptr<SerialLine> line = WithTrace(makeLine(ring), std::move(trace));
  gSignal = 0;
  const SignalNotes signals;
  BatchAnswers answers{c.IdentifyOff, c.Secure, c.Lock, c.Repeat, &gSignal};
  Session s(*line, clock, answers, progress);
  s.Device = c.Device;
  s.Suffix = c.Plcc ? "/44" : "/40";
  s.Settings = OpSettings{false, false, c.VerifyAll, !c.Table.empty()};
  s.Buf.RomBuffer.assign(kRomBufferSize, 0xFF);
  if (image) {
    std::copy(image->Rom.begin(), image->Rom.end(), s.Buf.RomBuffer.begin());
    ComputeBufferStatistics(s.Buf, entry.RomSize);
    RefreshChecksumText(s.Buf);
    record["checksum"] = s.Buf.ChecksumText;
  }
  if (table) {
    s.Buf.EncryptionBuffer = table->Table;
    s.Buf.EncBufferEmpty = false;
  }
  Passes passes(c, s, record, progress, recorder, tally, serials.get());
  s.Front.passOver = [&passes] { passes.Over(); };
  s.Front.NextChip = [&passes] { return passes.NextChip(); };
  s.Front.ChipIn = [&passes] { return passes.ChipIn(); };

  recorder.Arm();
  const OpenResult opened = s.Port.Open(c.Port, 9600, 'N', 8, 1);
  if (!opened) {
    return finish(Code(Exit::Link), "COM" + std::to_string(c.Port) + " " +
                                        EscapeControls(opened.Device) + ": " +
                                        std::string(OpenFaultText(opened.Fault)));
  }
  record["devicePath"] = opened.Device;
  const OpContext op = s.Ops();
  TermReadyHandshake(op);
  if (s.Link.LinkState >= Link::Working && s.Link.LinkState <= Link::Ready) CollectStatus(op);
  if (!s.Link.ProgrammerPresent || s.Link.LinkState == Link::NoResponse) {
    s.Port.Close();
    return finish(Code(Exit::Link), "No Response");
  }
  QueryFirmware(op);
  record["firmware"] = s.Link.FirmwareRevision;
  record["gang"] = s.Link.GangMode;
  Outcome outcome;
  if (s.Link.FirmwareRevision < entry.MinFirmwareRevision) {
    outcome = {Exit::Link, "firmware " + s.Link.FirmwareRevision + " is too old for " +
                               std::string(DeviceKeyword(c.Device)) + " (needs " +
                               std::string(entry.MinFirmwareRevision) + ")"};
  } else if (serials && s.Link.GangMode) {
    // Every socket of a gang programmer gets the one image: its chips would share a number.
    outcome = {Exit::Usage, "a gang programmer programs one image into every socket: no --serial"};
  } else if (c.Command == "info") {
    record["socket"] = s.Link.SocketEmpty     ? "empty"
                       : s.Link.ChipFaulty    ? "faulty"
                       : s.Link.ForeignDevice ? "foreign part"
                       : s.Link.DeviceSecured ? "secured"
                                              : "chip";
    if (!c.Json)
      std::printf("programmer present, firmware %s, %s, socket: %s\n",
                  s.Link.FirmwareRevision.c_str(), s.Link.GangMode ? "gang mode" : "single",
                  record["socket"].get<std::string>().c_str());
  } else {
    s.Link.ResetSeen = false;
    const SerialRefusal refusal = serials && c.Command == "program"
                                      ? serials->NextChip(s.Buf, entry.RomSize, progress)
                                      : SerialRefusal{};
    if (refusal.Exit == Exit::Pass) RunOperation(c, s);
    outcome = refusal.Exit == Exit::Pass ? OutcomeOf(s) : Outcome{refusal.Exit, refusal.Reason};
    if (s.Front.Notes.FailAddress) record["failAddress"] = *s.Front.Notes.FailAddress;
    if (outcome.Exit == Exit::Pass && c.Command == "read") {
      ComputeBufferStatistics(s.Buf, entry.RomSize);
      RefreshChecksumText(s.Buf);
      std::tm now{};
      const std::time_t t = std::time(nullptr);
      localtime_r(&t, &now);
      const SaveHeader header{c.Device, s.Buf.ChecksumText, s.Buf.FillPercent, now};
      const auto rom = std::span<const uint8_t>(s.Buf.RomBuffer).first(entry.RomSize);
      record["checksum"] = s.Buf.ChecksumText;
      if (!WriteImageFile(c.File, rom, header, c.Write))
        outcome = {Exit::File, EscapeControls(c.File) + ": ERROR Writing file"};
    }
    record["bytes"] = c.Command == "encrypt" ? EncryptionTableSize(c.Device)
                      : s.Buf.BufferHasData  ? s.Buf.LastDataAddress + 1
                                             : 0;
  }
  bool said = true;
  s.Programmer.SayGoodbye(said);
  s.Port.Close();
  // The passes of the automatic sequence had their records; the command has none of its own.
  if (!passes.Stop().empty()) {
    // The lot stopped between two chips: the JSON says why, the log has the chips' records only.
    recorder.Disarm();
    record["tally"] = TallyJson(tally);
    return finish(Code(Exit::File), passes.Stop());
  }
  if (passes.ran() > 0) return gSignal != 0 ? 128 + gSignal : recorder.ExitCode(passes.ExitCode());
  if (const auto& stopped = passes.Stopped()) return finish(Code(stopped->Exit), stopped->Reason);
  if (gSignal != 0) {
    const int sig = gSignal;
    return finish(128 + sig, "interrupted");
  }
  if (c.Lot) {
    tally.Add(Code(outcome.Exit), outcome.Reason);
    record["tally"] = TallyJson(tally);
    progress.Say("Tally: " + tally.Text());
  }
  return finish(Code(outcome.Exit), outcome.Reason);
}

}  // namespace

int RunChipCommand(const ChipCommand& c, const LineMaker& makeLine) {
  Recorder recorder(c);
  const int code = RunChipWork(c, makeLine, recorder);
  recorder.End(c.Json);
  return code;
}

}  // namespace trimlex::batch
