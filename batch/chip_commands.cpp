#include "batch/chip_commands.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "batch/batch_front.h"
#include "batch/ending.h"
#include "batch/exit_codes.h"
#include "batch/job_signature.h"
#include "batch/lot_places.h"
#include "batch/lot_tally.h"
#include "batch/progress.h"
#include "batch/table_file.h"
#include "batch/verdict_line.h"
#include "buffers/buffer_state.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/escape.h"
#include "host/file_system.h"
#include "host/named_line.h"
#include "host/operator_line.h"
#include "host/pauses.h"
#include "host/real_clock.h"
#include "host/receive_ring.h"
#include "host/serial_line.h"
#include "host/signals.h"
#include "host/wire_trace.h"
#include "link/link_status.h"
#include "link/programmer.h"
#include "link/serial_port.h"
#include "log/json_line.h"
#include "log/log_time.h"
#include "log/operations.h"
#include "log/production_log.h"
#include "log/record_fields.h"
#include "log/status_rows.h"
#include "ops/auto_sequence.h"
#include "ops/blank_security.h"
#include "ops/causes.h"
#include "ops/chip_presence.h"
#include "ops/chip_status.h"
#include "ops/encryption_array.h"
#include "ops/op_context.h"
#include "ops/ops_state.h"
#include "ops/program_verify.h"
#include "ops/read_device.h"
#include "ops/socket_probe.h"
#include "ops/station.h"
#include "ops/verify_read_back.h"

namespace trimlex::batch {

namespace {

using nlohmann::json;

// The termination signal that arrived, 0 while none did. The operation in hand stops the way ESC
// stops it where the protocol has an abort; otherwise at its next bounded wait.
std::atomic<int> gSignal{0};

// What one batch chip command works with: the station, whose pauses tick the progress line (a
// blank check, an erase and the security steps are one long wait for the programmer's reply),
// and the front end that asks nobody.
struct Session {
  Session(SerialLine& line, Clock& clock, const BatchAnswers& answers, Progress& progress)
      : Pauses(clock, [&progress] { progress.Tick(); }),
        Station(line, Pauses),
        Front(answers, progress) {
    // A verify by read-back brings the whole ROM, as a read does.
    Front.Planned = [this](OpStage stage) {
      const bool readBack = stage == OpStage::Verifying && Station.Settings.VerifyByReadBack &&
                            !Station.Link.GangMode;
      return BytesToSend(Station.Buf, DeviceTable::Entry(Station.Device), Station.Settings,
                         readBack ? OpStage::Reading : stage);
    };
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  OpContext Ops() { return Station.Ops(Front); }

  PauseClock Pauses;
  trimlex::Station Station;
  BatchFront Front;
};

std::string LogOperation(const std::string& command) {
  if (command == "secure") return "security";
  if (command == "encrypt") return "encryption";
  return command;
}

// The chip operation of the command word (program verifies after it, encrypt locks the array
// after it, each unless the first did not complete or a signal came); its outcome.
Outcome RunOperation(const ChipCommand& c, Session& s) {
  const OpContext op = s.Ops();
  const std::string& w = c.Command;
  const auto then = [&](Outcome first, Outcome (*next)(const OpContext&), bool wanted) {
    return wanted && s.Station.Link.LinkState == Link::Complete && gSignal == 0 ? next(op) : first;
  };
  if (w == "blank" || w == "erase") return BlankOrErase(op);
  if (w == "program") return then(ProgramChip(op), VerifyChip, c.Verify);
  if (w == "verify") return VerifyChip(op);
  if (w == "read") return ReadDevice(op);
  if (w == "secure") return ProgramSecurity(op);
  if (w == "auto") return AutoSequence(op);
  return then(ProgramEncryptionArray(op), SecureEncryptionArray, true);
}

bool NeedsImage(const std::string& w) {
  return w == "program" || w == "verify" || w == "auto";
}

using Clock = std::chrono::system_clock;

// The log's result of a command that ended with the exit status `code` before or after its chip
// operation (a refusal, a signal, a file): a read whose file was not written read the chip all
// the same.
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

// One record of a chip command, or of a pass of the automatic sequence: what the production log
// keeps of the chip work, typed, beside the fields only the batch record has. Its JSON line and
// its log record are both made from it.
struct ChipRecord {
  std::string Command;
  prodlog::StationFacts Station;
  prodlog::OperationEnd End;
  int Pass = 0;  // the pass of the automatic sequence, from 1; 0 for a command's own record
  json Own = json::object();  // the batch's own fields: lot, table, gang, bytes, exitCode, ...
};

// The log's fields a chip record gives in its own way or not at all: the log's id (logId once the
// log kept the record), its start (the chip record's is to the second), the bench, the operator,
// the lot (a chip record names the lot of a job only), the operation (the command names it) and
// the result (pass or the reason).
constexpr std::array<std::string_view, 7> kNotInChipRecord = {
    "logId", "start", "bench", "operator", "lot", "operation", "result"};

// The JSON line's object of `c`, whose log record is `r`: the log's other fields under their
// export names where they have a value, the pass's number and steps, and the batch's own fields.
json RecordJson(const ChipRecord& c, const prodlog::LogRecord& r) {
  json j = c.Own;
  prodlog::ForEachField(r, [&j](const prodlog::RecordField& f, const auto& value) {
    if (std::find(kNotInChipRecord.begin(), kNotInChipRecord.end(), f.Name) !=
        kNotInChipRecord.end())
      return;
    using Value = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<Value, std::string>) {
      if (!value.empty()) j[f.Name] = value;
    } else if constexpr (std::is_same_v<Value, int64_t>) {
      j[f.Name] = value;
    } else if (value) {
      j[f.Name] =
          f.Kind == prodlog::FieldKind::Address ? json(prodlog::AddressText(*value)) : json(*value);
    }
  });
  j["command"] = c.Command;
  if (c.Pass > 0) {
    j["pass"] = c.Pass;
    j["steps"] = json::array();
    for (const prodlog::LogStep& step : c.End.Steps)
      j["steps"].push_back({{"step", step.Step}, {"result", step.Result}});
  }
  return j;
}

}  // namespace

// The production log of a command, one for all the slots of a station: each write holds the
// lock.
class LogKeeper {
 public:
  explicit LogKeeper(const ChipCommand& c) : settings_(c.Log) {
    if (c.Log.Enabled && c.Command != "info") log_.emplace(c.Log);
    // The sender's lines (the server lost, the server back) go out as they come.
    if (log_)
      log_->SendToFloor([](const std::string& line) {
        std::fprintf(stderr, "trimlex9: %s\n", EscapeControls(line).c_str());
      });
  }

  bool Open() const { return log_.has_value(); }
  const prodlog::LogSettings& Settings() const { return settings_; }

  // Writes `r` and says in `record` how the log kept it: the message of a record that missed
  // the log or was kept with a warning (empty when none), and whether it was written.
  bool Write(const prodlog::LogRecord& r, json& record, std::string& message) {
    const std::lock_guard lock(mutex_);
    const prodlog::WriteReport w = log_->Write(r);
    record["logId"] = r.Id;
    record["log"] = w.How == prodlog::Kept::Written   ? "written"
                    : w.How == prodlog::Kept::Spooled ? "spooled"
                                                      : "lost";
    if (const prodlog::FloorSender* floor = log_->Floor())
      record["logWaiting"] = floor->Status().Waiting;
    if (w.How == prodlog::Kept::Written) {
      if (!w.SpoolRefused.empty()) {
        message = log_->Message(r, w);
        record["logWarning"] = message;
      }
      return true;
    }
    message = log_->Message(r, w);
    record["logError"] = message;
    return false;
  }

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
    std::fputs(prodlog::JsonLine(end).c_str(), stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
  prodlog::LogSettings settings_;
  std::optional<prodlog::ProductionLog> log_;
};

namespace {

// The records of one port's chip work: a record of each chip operation from the opening of the
// port on (a command that ended before, on its file or its options, did no chip work) into the
// log, and the serial number of each serialized chip settled by the chip's result.
class Recorder {
 public:
  // The status row of the command's bench and slot (`c.Slot`, empty on one port) is kept while
  // its log is: a step at each step of the chip work, the result after each record, and
  // "stopped" once the port's work has ended.
  Recorder(LogKeeper& log, const ChipCommand& c) : log_(log) {
    if (log.Open())
      status_.emplace(c.Log.Path, prodlog::StatusRow{c.Log.Bench, c.Slot, "", 0, "",
                                                     c.Lot ? c.Lot->Lot : c.Log.Lot,
                                                     c.Lot ? c.Lot->JobSha256 : ""});
  }
  ~Recorder() {
    if (status_ && status_->Row().SinceMs != 0) status_->Stop();
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void Arm() { armed_ = log_.Open(); }
  // No record of what follows goes to the log: it is no chip operation.
  void Disarm() { armed_ = false; }
  void SerialsFrom(SerialChips* serials) { serials_ = serials; }
  // The status row: a step of the chip work begins.
  void Step(std::string_view step) {
    if (status_) status_->Step(step);
  }

  // Writes the log record of a closed record that started at `started` and took `durationMs`
  // and says in it how the log kept it, and settles the chip's serial number (`sent` when the
  // chip may hold it); when either missed the log, one line on standard error says so. The
  // record's JSON object.
  json Keep(ChipRecord& record, int code, bool sent, Clock::time_point started, int64_t durationMs,
            Progress& progress) {
    const std::optional<uint64_t> serial = serials_ != nullptr ? serials_->Number() : std::nullopt;
    if (serial) record.End.Serial = static_cast<int64_t>(*serial);
    const prodlog::LogRecord r = prodlog::RecordOf(log_.Settings(), LogOperation(record.Command),
                                                   started, durationMs, record.Station, record.End);
    const std::string id = armed_ ? Write(r, record.Own, progress) : "";
    if (armed_ && status_) status_->Result(r.Result);
    if (serial) Settle(record.Own, code, sent, id, progress);
    return RecordJson(record, r);
  }

  // The exit status of the command: a chip that passed but whose record missed the log is told
  // apart from a plain pass.
  int ExitCode(int code) const { return code == 0 && !allWritten_ ? Code(Exit::NotLogged) : code; }

 private:
  // Writes `r` and says in `record` how the log kept it; the record's id in the log.
  std::string Write(const prodlog::LogRecord& r, json& record, Progress& progress) {
    std::string message;
    if (!log_.Write(r, record, message)) allWritten_ = false;
    if (!message.empty()) progress.Say("trimlex9: " + message);
    return r.Id;
  }

  // A number the log did not take as settled stays reserved and is burnt when next seen: the
  // chip holds a number that is not on record as used.
  void Settle(json& record, int code, bool sent, const std::string& id, Progress& progress) {
    const bool chipFailed = code == Code(Exit::ChipFailed) || code == Code(Exit::Socket);
    std::string problem;
    const uint64_t number = serials_->Number().value_or(0);
    if (serials_->ChipDone(code, chipFailed, sent, id, problem)) return;
    record["serialError"] =
        "serial " + std::to_string(number) + " is not settled in the production log: " + problem;
    progress.Say("trimlex9: " + record["serialError"].get<std::string>());
    allWritten_ = false;
  }

  LogKeeper& log_;
  SerialChips* serials_ = nullptr;
  std::optional<prodlog::StatusBoard> status_;  // of this bench and slot
  bool armed_ = false;
  bool allWritten_ = true;
};

// How a command or a pass ended: its exit status, the reason in the programmer's words, the
// cause (ops/causes.h; for a link fault or a signal it follows from the status), whether the
// chip may hold the serial number it was given, and the log's result where a chip operation's
// outcome gave it (else it follows from the exit status).
struct Verdict {
  int Code = 0;
  std::string Reason;
  std::string Cause = {};
  bool NumberSent = true;
  std::string_view Result = {};
};

// The verdict of a chip operation's outcome: its result gives the exit status.
Verdict VerdictOf(const Outcome& o, bool sent) {
  return {Code(ExitOfResult(o.Result)), o.Reason, std::string(o.Cause), sent, o.Result};
}

std::string CauseOf(const Verdict& v) {
  if (!v.Cause.empty() || v.Code == 0) return v.Cause;
  if (v.Code == Code(Exit::Link)) return std::string(prodlog::cause::kLinkFault);
  if (v.Code > 128) return std::string(prodlog::cause::kInterrupted);
  return "";
}

// The byte `buffer` holds at the record's fail address; none without either.
std::optional<uint8_t> HeldAtFailure(const ChipRecord& record, const std::vector<uint8_t>* buffer) {
  const std::optional<int64_t>& at = record.End.FailAddress;
  if (buffer == nullptr) return std::nullopt;
  return at && *at < static_cast<int64_t>(buffer->size())
             ? std::optional<uint8_t>((*buffer)[static_cast<size_t>(*at)])
             : std::nullopt;
}

// Ends a record: the result, the exit status, the times, the production log's record. It is
// printed with --json, and its verdict line is said on standard error (a pass's not with
// --quiet); `buffer` is the ROM buffer the chip work had, none before it.
int Close(ChipRecord& record, const Verdict& v, Clock::time_point started, const ChipCommand& c,
          Progress& progress, Recorder& recorder, const std::vector<uint8_t>* buffer,
          const SlotHooks* slot) {
  const int code = v.Code;
  record.End.Result = v.Result.empty() ? ResultOf(code) : v.Result;
  record.End.Reason = v.Reason;
  record.End.Cause = CauseOf(v);
  record.Own["result"] = code == 0 ? "pass" : v.Reason;
  record.Own["exitCode"] = code;
  record.Own["start"] = prodlog::UtcText(started, prodlog::UtcPrecision::Seconds);
  const int64_t durationMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  const json line = recorder.Keep(record, code, v.NumberSent, started, durationMs, progress);
  if (code != 0 || !c.Quiet)
    progress.Say(VerdictLine(line, HeldAtFailure(record, buffer), c.Repeat));
  if (c.Json) std::fputs(prodlog::JsonLine(line).c_str(), stdout);
  if (slot != nullptr && slot->ChipResult) slot->ChipResult(line);
  return code;
}

// The job's fields of every record of its lot.
void NameJob(ChipRecord& record, const LotRun& lot) {
  record.Station.Job = lot.JobName;
  record.Own["lot"] = lot.Lot;
  record.Station.JobSha256 = lot.JobSha256;
  record.Station.Signer = lot.Signer;
}

json TallyJson(const LotTally& t) {
  return {{"passed", t.Passed}, {"failed", t.Failed}, {"left", t.Left()}};
}

// Why the files of a lot may not go into a chip: the image's or the table's bytes, whose
// SHA-256 are `imageSha` and `tableSha` (empty when there were none to read), are not what the
// job's hashes name. Empty while they are.
std::string ChangedFile(const ChipCommand& c, const std::string& imageSha,
                        const std::string& tableSha) {
  if (imageSha != c.Lot->ImageSha256)
    return EscapeControls(c.File) + " changed: its SHA-256 is not the job's";
  if (!c.Table.empty() && tableSha != c.Lot->TableSha256)
    return EscapeControls(c.Table) + " changed: its SHA-256 is not the job's";
  return "";
}

// The same for the lot's files read again before the next chip: the bytes loaded were the job's,
// so a file that is no longer the job's is no longer what the chips get.
std::string ChangedSinceLoaded(const ChipCommand& c) {
  const auto sha = [](const std::string& file) { return prodlog::FileSha256(file).value_or(""); };
  const std::string changed = ChangedFile(c, sha(c.File), c.Table.empty() ? "" : sha(c.Table));
  return !changed.empty() ? changed
                          : ReleaseChangedSince(c.Lot->JobFile, c.Lot->JobSha256, c.Lot->Signer);
}

// The image of a command that programs, verifies or sequences one: the bytes a job's check read,
// else the file read once, hashed and loaded from the same bytes.
ImageLoad ImageOf(const ChipCommand& c) {
  if (c.ImageBytes) return LoadImageBytes(*c.ImageBytes, c.File, c.Device, c.Format, c.Offset);
  return LoadImage(c.File, c.Device, c.Format, c.Offset);
}

// The encryption table `name` of a command, as its image.
TableFile TableOf(const ChipCommand& c, const std::string& name) {
  return c.TableBytes ? LoadTableText(*c.TableBytes, c.Device) : LoadTableFile(name, c.Device);
}

// The programmer greeted afresh: one that is gone (a simulator restarted or swapped behind the
// port's path, a cable plugged in again) is met on the port opened again by its path. True when
// it answers.
bool GreetedAgain(Session& s, int port) {
  const auto greeted = [&s] {
    TermReadyHandshake(s.Ops());
    return s.Station.Link.ProgrammerPresent;
  };
  if (greeted()) return true;
  s.Station.Port.Close();
  return s.Station.Port.Open(port, 9600, 'N', 8, 1) && greeted();
}

// The passes of the automatic sequence: a record of each with its steps, the tally after each
// with --repeat, and between two chips the wait for the operator. In a lot, the chips left are
// counted down, and before each chip the job's files are checked again. The exit status is 0
// when every pass passed, else that of the last pass that failed.
class Passes {
 public:
  Passes(const ChipCommand& c, Session& s, const ChipRecord& base, Progress& progress,
         Recorder& recorder, RunLot* lot, SerialChips* serials, const SlotHooks* slot)
      : c_(c),
        s_(s),
        base_(base),
        progress_(progress),
        recorder_(recorder),
        lot_(lot),
        serials_(serials),
        slot_(slot),
        started_(Clock::now()) {}

  void Over(const Outcome& outcome) {
    ++ran_;
    const int signal = gSignal;
    const Verdict v = signal != 0 ? Verdict{128 + signal, "interrupted", "", s_.Front.ImageSent}
                                  : VerdictOf(outcome, s_.Front.ImageSent);
    const int code = v.Code;
    ChipRecord pass = base_;
    pass.Pass = ran_;
    pass.End.Steps = prodlog::LogSteps(outcome.Steps);
    pass.End.FailAddress = outcome.FailAddress;
    if (outcome.ChipByte) pass.Own["chipByte"] = *outcome.ChipByte;
    pass.Own["bytes"] = s_.Station.Buf.BufferHasData ? s_.Station.Buf.LastDataAddress + 1 : 0;
    LotTally tally;
    if (c_.Lot) {
      tally = lot_->ChipOver(code, CauseOf(v), progress_);
      pass.Own["tally"] = TallyJson(tally);
      progress_.Trailer(tally.Text());
    }
    Close(pass, v, started_, c_, progress_, recorder_, &s_.Station.Buf.RomBuffer, slot_);
    lastCode_ = code;
    if (code == 0) {
      ++passed_;
    } else {
      lastFailure_ = code;
      if (prodlog::cause::Judged(CauseOf(v))) ++failed_;
    }
    if (c_.Lot)
      progress_.Say("Tally: " + tally.Text());
    else if (c_.Repeat)
      progress_.Say("Tally: passed " + std::to_string(passed_) + ", failed " +
                    std::to_string(failed_) + ", passes " + std::to_string(ran_));
    s_.Front.NewPass();
    s_.Station.Link.ResetSeen = false;
  }

  // Waits for the operator's line: true when the next chip is in and the programmer answers a
  // fresh greeting; end of input, "q" or a termination signal (at once, during the wait too)
  // ends, and so does a lot with no chip left or whose files changed, and a programmer that
  // answers neither on the open line nor on the port opened again.
  bool NextChip() {
    if (c_.Lot && lot_->Tally().Left() == 0) {
      progress_.Say(lot_->NoneLeft());
      return false;
    }
    if (gSignal != 0) return false;
    if (c_.HandsFree) {
      if (!Waited(PresenceEnd::ChipOut)) return false;
    } else if (slot_ != nullptr) {
      if (!slot_->NextChip()) return false;
    } else if (!OperatorSaidNext()) {
      return false;
    }
    if (c_.Lot) stop_ = ChangedSinceLoaded(c_);
    started_ = Clock::now();
    return stop_.empty() && GreetAgain();
  }

  // Takes the place in the lot and the serial number of the chip that is in: true when the pass
  // may run.
  bool ChipIn() {
    if (c_.HandsFree) {
      if (!Waited(PresenceEnd::ChipIn)) return false;
      started_ = Clock::now();
    }
    if (lot_ != nullptr && !PlaceIn()) return false;
    if (serials_ == nullptr) return true;
    const SerialRefusal r = serials_->NextChip(s_.Station.Buf, s_.Ops().Entry.RomSize, progress_);
    if (r.Exit == Exit::Pass) return true;
    stopped_ = r;
    lastFailure_ = Code(r.Exit);
    return false;
  }

  int ran() const { return ran_; }
  // The lot had no place left for the next chip.
  bool NoneLeft() const { return noneLeft_; }
  // What stopped the passes before a chip, when a serial number could not be taken.
  const std::optional<SerialRefusal>& Stopped() const { return stopped_; }
  int ExitCode() const { return lastFailure_; }
  // What ended the passes between two chips, after the `signal` that arrived (0: none): a lot's
  // file that changed, a serial number that could not be taken, a signal while no chip was at
  // work. The exit status and the reason; nothing when the last pass ended them.
  std::optional<std::pair<int, std::string>> EndedBetween(int signal) const {
    if (!stop_.empty()) return std::pair{Code(Exit::File), stop_};
    if (stopped_) return std::pair{Code(stopped_->Exit), stopped_->Reason};
    if (signal != 0 && lastCode_ != 128 + signal) return std::pair{128 + signal, "interrupted"};
    return std::nullopt;
  }

 private:
  // The operator's line: true for the next chip, false at end of input, "q" or a signal.
  bool OperatorSaidNext() {
    progress_.Say("Next chip: put it in the socket and press Enter (Ctrl-C ends the run)");
    // The records so far reach their reader before the wait: a script may answer on them.
    std::fflush(stdout);
    std::string line;
    if (ReadOperatorLine(STDIN_FILENO, gSignal, line) != LineRead::Line) return false;
    const size_t first = line.find_first_not_of(" \t\r");
    const size_t last = line.find_last_not_of(" \t\r");
    return first == std::string::npos || line.substr(first, last - first + 1) != "q";
  }

  // Hands-free: waits until the socket holds a chip (ChipIn) or is empty (ChipOut), the line
  // opened again by its path while the programmer does not answer; false when a signal (or, in
  // a station, the operator's q) ended the wait.
  bool Waited(PresenceEnd wanted) {
    progress_.Say(wanted == PresenceEnd::ChipIn
                      ? "Waiting for a chip in the socket (Ctrl-C ends the run)"
                      : "Take the chip out of the socket (Ctrl-C ends the run)");
    std::fflush(stdout);
    const PresenceHooks hooks{
        [this] { return gSignal != 0 || (slot_ != nullptr && slot_->Stopped()); },
        [this] {
          s_.Station.Port.Close();
          return static_cast<bool>(s_.Station.Port.Open(c_.Port, 9600, 'N', 8, 1));
        },
        [this](PresenceLine line) {
          progress_.Say(line == PresenceLine::Lost ? "No Response: opening the port again"
                                                   : "The programmer answers again");
          if (slot_ != nullptr)
            slot_->Presence(line == PresenceLine::Lost ? "line-lost" : "line-back");
        }};
    const OpContext op = s_.Ops();
    const PresenceEnd end = wanted == PresenceEnd::ChipIn ? WaitForChipIn(op, s_.Pauses, hooks)
                                                          : WaitForChipOut(op, s_.Pauses, hooks);
    if (end == PresenceEnd::Stopped) return false;
    progress_.Say(std::string("Socket: ") + PresenceEndName(end));
    if (slot_ != nullptr)
      slot_->Presence(end == PresenceEnd::ChipIn ? "chip-inserted" : "chip-removed");
    return true;
  }

  bool GreetAgain() {
    if (GreetedAgain(s_, c_.Port)) return true;
    if (gSignal != 0) return false;  // the signal ends the run, not the link
    stopped_ = SerialRefusal{Exit::Link, "No Response"};
    lastFailure_ = Code(Exit::Link);
    return false;
  }

  // The chip's place in the lot: true when it has it.
  bool PlaceIn() {
    const LotPlaces::Refusal r = lot_->ChipIn(progress_);
    if (r.Reason.empty()) return true;
    noneLeft_ = r.NoneLeft;
    if (r.NoneLeft) return false;
    stopped_ = SerialRefusal{r.Exit, r.Reason};
    lastFailure_ = Code(r.Exit);
    if (ran_ > 0) progress_.Say("trimlex9: " + r.Reason);
    return false;
  }

  const ChipCommand& c_;
  Session& s_;
  const ChipRecord& base_;
  Progress& progress_;
  Recorder& recorder_;
  RunLot* lot_;
  SerialChips* serials_;
  const SlotHooks* slot_;
  std::optional<SerialRefusal> stopped_;
  Clock::time_point started_;
  int ran_ = 0;
  int passed_ = 0;
  int failed_ = 0;  // chips judged failed: not the passes that judged no chip
  int lastFailure_ = 0;
  bool noneLeft_ = false;
  int lastCode_ = 0;  // of the last pass
  std::string stop_;
};

// The record of a command as it starts: the command, the package, the port, the version, and
// the device and the file when it names them.
ChipRecord CommandRecord(const ChipCommand& c) {
  ChipRecord record;
  record.Command = c.Command;
  record.Station.Package = c.Plcc ? "44PIN" : "40PIN";
  record.Station.Port = c.PortPath.empty() ? "COM" + std::to_string(c.Port) : c.PortPath;
  record.Station.Slot = c.Slot;
  if (c.Device != 0) record.Station.Device = DeviceKeyword(c.Device);
  record.Station.File = c.File;
  return record;
}

// The command verifies with the programmer's VERIFY (a gang programmer's verify is that too).
bool ProgrammersVerify(const ChipCommand& c) {
  const bool verifies =
      c.Command == "verify" || c.Command == "auto" || (c.Command == "program" && c.Verify);
  return verifies && !c.VerifyByReadBack;
}

// The station as the command sets it up: the device, the package, the settings (no question is
// asked), the image in the ROM buffer (its checksum in the record) and the table in the
// encryption buffer.
void SetUpStation(Station& st, const ChipCommand& c, int device, const ImageLoad* image,
                  const TableFile* table, ChipRecord& record) {
  const DeviceEntry& entry = DeviceTable::Entry(device);
  st.Device = device;
  st.PackageSuffix = c.Plcc ? "/44" : "/40";
  st.Settings = OpSettings{.ConfirmProgram = false,
                           .ConfirmSecurity = false,
                           .VerifyAll = c.VerifyAll,
                           .Encrypting = !c.Table.empty(),
                           .VerifyByReadBack = c.VerifyByReadBack,
                           .ClearResultFirst = ProgrammersVerify(c)};
  st.Buf.RomBuffer.assign(kRomBufferSize, 0xFF);
  if (image != nullptr) {
    std::copy(image->Rom.begin(), image->Rom.end(), st.Buf.RomBuffer.begin());
    ComputeBufferStatistics(st.Buf, entry.RomSize);
    RefreshChecksumText(st.Buf);
    record.Station.Checksum = prodlog::FactsOf(st).Checksum;
  }
  if (table != nullptr) {
    st.Buf.EncryptionBuffer = table->Table;
    st.Buf.EncBufferEmpty = false;
  }
}

// The greeting: TERM READY, the status when the programmer answered it; true when a programmer
// is present and answers.
bool Greeted(const OpContext& op) {
  TermReadyHandshake(op);
  if (op.Link.LinkState >= Link::Working && op.Link.LinkState <= Link::Ready) CollectStatus(op);
  return op.Link.ProgrammerPresent && op.Link.LinkState != Link::NoResponse;
}

// Why the programmer that answered may not do the command's chip work: firmware too old for the
// device, or a gang programmer for a serial run or a lot. None when it may.
std::optional<Verdict> ProgrammerRefused(const ChipCommand& c, const LinkStatus& link,
                                         const DeviceEntry& entry, bool serials) {
  if (c.Device != 0 && link.FirmwareRevision < entry.MinFirmwareRevision)
    return Verdict{Code(Exit::Link), "firmware " + link.FirmwareRevision + " is too old for " +
                                         std::string(DeviceKeyword(c.Device)) + " (needs " +
                                         std::string(entry.MinFirmwareRevision) + ")"};
  // Every socket of a gang programmer gets the one image: its chips would share a number.
  if (serials && link.GangMode)
    return Verdict{Code(Exit::Usage),
                   "a gang programmer programs one image into every socket: no --serial"};
  // A lot takes a place per chip, and the programmer does not say how many sockets it fills.
  if (c.Lot && link.GangMode)
    return Verdict{Code(Exit::Usage),
                   "a gang programmer does not say how many sockets it fills: no --job"};
  return std::nullopt;
}

// info: the programmer's firmware and mode, and with a device the look into the socket (the
// device's command; the rest is the programmer's own).
void Info(const ChipCommand& c, const OpContext& op, ChipRecord& record) {
  std::string socket;
  if (c.Device != 0) {
    socket = SocketStateName(ProbeSocket(op));
    record.Own["socket"] = socket;
  }
  if (!c.Json)
    std::printf("programmer present, firmware %s, %s%s\n", op.Link.FirmwareRevision.c_str(),
                op.Link.GangMode ? "gang mode" : "single",
                socket.empty() ? "" : (", socket: " + socket).c_str());
}

// The file of a read that passed, written from the buffer (its checksum in the record); a
// verdict when it could not be written.
std::optional<Verdict> WriteReadFile(const ChipCommand& c, Station& st, const DeviceEntry& entry,
                                     ChipRecord& record) {
  BufferState& buf = st.Buf;
  ComputeBufferStatistics(buf, entry.RomSize);
  RefreshChecksumText(buf);
  std::tm now{};
  const std::time_t t = std::time(nullptr);
  localtime_r(&t, &now);
  const SaveHeader header{c.Device, buf.ChecksumText, buf.FillPercent, now};
  const auto rom = std::span<const uint8_t>(buf.RomBuffer).first(entry.RomSize);
  record.Station.Checksum = prodlog::FactsOf(st).Checksum;
  if (std::string why; !WriteImageFile(c.File, rom, header, c.Write, &why))
    return Verdict{Code(Exit::File), EscapeControls(c.File) + ": ERROR Writing file" +
                                         (why.empty() ? "" : " (" + why + ")")};
  return std::nullopt;
}

// The command's chip operation, after the serial number of a chip to program is taken: its
// verdict, its fail address, the read's file, the bytes in the record.
Verdict ChipWork(const ChipCommand& c, Session& s, SerialChips* serials, Progress& progress,
                 ChipRecord& record) {
  Station& st = s.Station;
  const DeviceEntry& entry = DeviceTable::Entry(st.Device);
  st.Link.ResetSeen = false;
  const SerialRefusal refusal = serials != nullptr && c.Command == "program"
                                    ? serials->NextChip(st.Buf, entry.RomSize, progress)
                                    : SerialRefusal{};
  const Outcome done = refusal.Exit == Exit::Pass ? RunOperation(c, s) : Outcome{};
  Verdict verdict = refusal.Exit == Exit::Pass ? VerdictOf(done, true)
                                               : Verdict{Code(refusal.Exit), refusal.Reason};
  record.End.FailAddress = done.FailAddress;
  if (done.ChipByte) record.Own["chipByte"] = *done.ChipByte;
  if (verdict.Code == 0 && c.Command == "read")
    if (auto unwritten = WriteReadFile(c, st, entry, record)) verdict = std::move(*unwritten);
  record.Own["bytes"] = c.Command == "encrypt" ? EncryptionTableSize(c.Device)
                        : st.Buf.BufferHasData ? st.Buf.LastDataAddress + 1
                                               : 0;
  return verdict;
}

// What a command loads before its port opens: the image, the table, the serial numbers and the
// lot's places. Each may refuse the command, which then ends on its file.
struct Loaded {
  std::optional<ImageLoad> Image;
  std::optional<TableFile> Table;
  std::unique_ptr<SerialChips> Serials;
  std::unique_ptr<RunLot> OwnLot;  // the lot of a command on one port
  RunLot* Lot = nullptr;           // the lot the chips count in: its own, or the station's
};

// Loads what the command names, its hashes and names into the record; the verdict of a file or
// a lot that refuses it, else none.
std::optional<Verdict> Load(const ChipCommand& c, const DeviceEntry& entry, ChipRecord& record,
                            Progress& progress, Loaded& l) {
  if (NeedsImage(c.Command)) {
    l.Image = ImageOf(c);
    record.Station.Sha256 = l.Image->Sha256;
    if (!l.Image->Error.empty())
      return Verdict{Code(Exit::File), EscapeControls(c.File) + ": " + l.Image->Error};
    // The operations do no chip work for an empty buffer (the screens say so and no more).
    const auto rom = std::span<const uint8_t>(l.Image->Rom).first(entry.RomSize);
    if (std::all_of(rom.begin(), rom.end(), [](uint8_t b) { return b == 0xFF; }))
      return Verdict{Code(Exit::File), EscapeControls(c.File) + ": No File in Buffer"};
  }
  const std::string& tableName = c.Command == "encrypt" ? c.File : c.Table;
  if (!tableName.empty()) {
    if (c.Command != "encrypt") record.Own["table"] = tableName;
    l.Table = TableOf(c, tableName);
    if (c.Command == "encrypt") record.Station.Sha256 = l.Table->Sha256;
    if (!l.Table->Error.empty())
      return Verdict{Code(Exit::File), EscapeControls(tableName) + ": " + l.Table->Error};
  }
  // What was loaded is what the job's hashes name, or no chip gets it.
  if (c.Lot) {
    if (const std::string changed = ChangedFile(c, l.Image->Sha256, l.Table ? l.Table->Sha256 : "");
        !changed.empty())
      return Verdict{Code(Exit::File), changed};
  }
  if (c.Serial) {
    record.Own["serialName"] = c.Serial->Name;
    SerialRefusal refusal;
    l.Serials = SerialChips::Start(*c.Serial, std::span(l.Image->Rom).first(entry.RomSize),
                                   progress, refusal);
    if (!l.Serials) return Verdict{Code(refusal.Exit), refusal.Reason};
  }
  if (c.Lot && l.Lot == nullptr) {
    std::string problem;
    l.OwnLot = OpenRunLot(c, problem);
    if (!l.OwnLot) return Verdict{Code(Exit::File), problem};
    l.Lot = l.OwnLot.get();
  }
  if (c.Command == "read" && !c.Force && std::filesystem::exists(c.File))
    return Verdict{Code(Exit::File), EscapeControls(c.File) + " exists (--force overwrites it)"};
  return std::nullopt;
}

// The line to the programmer: the host's line on a clock that wakes when a byte comes, with the
// wire trace in front of it when the command asks for one.
class HostProgrammerWire : public ProgrammerWire {
 public:
  // False, with the problem, when the trace file cannot be written.
  bool Open(const ChipCommand& c, const LineMaker& makeLine, std::string& problem) {
    ring_.SetOnPush([this] { clock_.Notify(); });
    clock_.Attach(nullptr, &ring_);
    std::unique_ptr<WireTrace> trace;
    if (!c.Trace.empty() && !(trace = WireTrace::Open(c.Trace, clock_, problem))) return false;
    line_ = WithTrace(makeLine(ring_), std::move(trace));
    return true;
  }
  trimlex::Clock& clock() override { return clock_; }
  SerialLine& line() override { return *line_; }

 private:
  RealClock clock_;
  ReceiveRing ring_;
  std::unique_ptr<SerialLine> line_;
};

// How the command ended at the programmer: its verdict, the place a chip of a lot took, and
// whether a programmer answered (when none did, the verdict ends the command at once).
struct AtProgrammer {
  Verdict Ended;
  LotPlaces::Refusal Place = {};
  bool Answered = true;
};

// The programmer's side of the command: the port opened, the greeting, the firmware, a lot's
// place for a chip outside the automatic sequence, then the command's chip work; the port is
// closed again.
AtProgrammer AtTheProgrammer(const ChipCommand& c, Session& s, const Loaded& l, Progress& progress,
                             ChipRecord& record) {
  Station& st = s.Station;
  const OpenResult opened = st.Port.Open(c.Port, 9600, 'N', 8, 1);
  if (!opened) {
    const std::string port =
        c.PortPath.empty() ? "COM" + std::to_string(c.Port) + " " + EscapeControls(opened.Device)
                           : EscapeControls(c.PortPath);
    return {{Code(Exit::Link), port + ": " + std::string(OpenFaultText(opened.Fault))}, {}, false};
  }
  record.Station.DevicePath = opened.Device;
  const OpContext op = s.Ops();
  if (!Greeted(op)) {
    st.Port.Close();
    return {{Code(Exit::Link), "No Response"}, {}, false};
  }
  QueryFirmware(op);
  record.Station.Firmware = prodlog::FactsOf(st).Firmware;
  record.Own["gang"] = st.Link.GangMode;
  // A chip of a lot outside the automatic sequence takes its place here, before its work.
  const LotPlaces::Refusal place = l.Lot != nullptr && c.Command != "auto" && !st.Link.GangMode
                                       ? l.Lot->ChipIn(progress)
                                       : LotPlaces::Refusal{};
  Verdict verdict;
  if (auto refused =
          ProgrammerRefused(c, st.Link, DeviceTable::Entry(st.Device), l.Serials != nullptr)) {
    verdict = std::move(*refused);
  } else if (const std::string why = c.HandsFree ? HandsFreeRefusal(op) : ""; !why.empty()) {
    verdict = {Code(Exit::Usage), why};
  } else if (!place.Reason.empty()) {
    verdict = {Code(place.Exit), place.Reason};
  } else if (c.Command == "info") {
    Info(c, op, record);
  } else {
    verdict = ChipWork(c, s, l.Serials.get(), progress, record);
  }
  bool said = true;
  st.Programmer.SayGoodbye(said);
  st.Port.Close();
  verdict.NumberSent = s.Front.ImageSent;
  return {verdict, place};
}

}  // namespace

int RunPortWork(const ChipCommand& c, const PortWork& work) {
  const auto started = std::chrono::system_clock::now();
  const SlotHooks* slot = work.Slot;
  Progress progress(stderr, c.Quiet, isatty(STDERR_FILENO) != 0);
  if (slot != nullptr) progress.WatchedBy(slot->Watcher);
  Recorder recorder(work.Log, c);
  // info without a device greets the programmer as any device's command does.
  const int device = c.Device != 0 ? c.Device : 1;
  ChipRecord record = CommandRecord(c);
  Loaded l;
  l.Lot = work.Lot;
  if (c.Lot) {
    NameJob(record, *c.Lot);
    progress.Trailer((work.Lot != nullptr ? work.Lot->Tally()
                                          : LotTally{c.Lot->Count, c.Lot->Passed, c.Lot->Failed})
                         .Text());
  }
  // A signal that comes while the record is kept (a busy log waits up to its time) still ends
  // the command as a signal does; the record keeps the chip's status.
  const std::vector<uint8_t>* buffer = nullptr;  // the session's, once it has one
  const auto finish = [&](const Verdict& v) {
    const int status =
        recorder.ExitCode(Close(record, v, started, c, progress, recorder, buffer, slot));
    return gSignal != 0 ? 128 + gSignal : status;
  };

  if (auto refused = Load(c, DeviceTable::Entry(device), record, progress, l))
    return finish(*refused);
  recorder.SerialsFrom(l.Serials.get());
  std::string problem;
  const std::unique_ptr<ProgrammerWire> wire = work.MakeWire(c, problem);
  if (!wire) return finish({Code(Exit::Usage), problem});
  // A station notes the signals once for all its slots.
  std::optional<SignalNotes> signals;
  if (slot == nullptr) {
    gSignal = 0;
    signals.emplace(gSignal);
  }
  BatchAnswers answers{c.IdentifyOff, c.Secure, c.Lock, c.Repeat, &gSignal};
  Session s(wire->line(), wire->clock(), answers, progress);
  SetUpStation(s.Station, c, device, l.Image ? &*l.Image : nullptr, l.Table ? &*l.Table : nullptr,
               record);
  buffer = &s.Station.Buf.RomBuffer;
  Passes passes(c, s, record, progress, recorder, l.Lot, l.Serials.get(), slot);
  s.Front.passOver = [&passes](const Outcome& pass) { passes.Over(pass); };
  s.Front.NextChip = [&passes] { return passes.NextChip(); };
  s.Front.ChipIn = [&passes] { return passes.ChipIn(); };
  s.Front.StepBegun = [&recorder](std::string_view step) { recorder.Step(step); };

  recorder.Arm();
  const AtProgrammer at = AtTheProgrammer(c, s, l, progress, record);
  if (!at.Answered) return finish(at.Ended);
  // The passes of the automatic sequence had their records; the command has none of its own but
  // for what ended it between two chips: the JSON says why, the log has the chips' records only.
  if (passes.ran() > 0) {
    const auto between = passes.EndedBetween(gSignal);
    if (!between) return gSignal != 0 ? 128 + gSignal : recorder.ExitCode(passes.ExitCode());
    recorder.Disarm();
    if (c.Lot) record.Own["tally"] = TallyJson(l.Lot->Tally());
    return finish({between->first, between->second});
  }
  // No chip of a lot with no place left: the run ends as that of a lot found complete at start
  // (a station's slot says so on its line; the station ends the run once).
  if (passes.NoneLeft() || at.Place.NoneLeft) {
    recorder.Disarm();
    if (slot != nullptr) return Code(Exit::Pass);
    return Ending(c.Command, c.Json).Write(Exit::Pass, "", LotEndingFields(*c.Lot, l.Lot->Tally()));
  }
  if (const auto& stopped = passes.Stopped()) return finish({Code(stopped->Exit), stopped->Reason});
  if (gSignal != 0) return finish({128 + gSignal, "interrupted"});
  if (c.Lot) {
    const LotTally tally = l.Lot->ChipOver(at.Ended.Code, CauseOf(at.Ended), progress);
    record.Own["tally"] = TallyJson(tally);
    progress.Say("Tally: " + tally.Text());
  }
  return finish(at.Ended);
}

nlohmann::json LotEndingFields(const LotRun& lot, const LotTally& tally) {
  return {{"job", lot.JobName},
          {"lot", lot.Lot},
          {"jobSha256", lot.JobSha256},
          {"tally", TallyJson(tally)}};
}

LineMaker LineOf(const ChipCommand& c, const LineMaker& hostLine) {
  if (c.PortPath.empty()) return hostLine;
  return [path = c.PortPath](ReceiveRing& ring) { return MakeNamedLine(ring, path, path); };
}

WireMaker HostWire(const LineMaker& hostLine) {
  return [hostLine](const ChipCommand& c, std::string& problem) -> std::unique_ptr<ProgrammerWire> {
    auto wire = std::make_unique<HostProgrammerWire>();
    if (!wire->Open(c, LineOf(c, hostLine), problem)) return nullptr;
    return wire;
  };
}

std::shared_ptr<LogKeeper> OpenChipLog(const ChipCommand& c) {
  return std::make_shared<LogKeeper>(c);
}

void EndChipLog(LogKeeper& log, bool asJson) {
  log.End(asJson);
}

std::unique_ptr<RunLot> OpenRunLot(const ChipCommand& c, std::string& problem) {
  std::unique_ptr<LotPlaces> places =
      LotPlaces::Open(*c.Lot, c.Log, c.Lot->Passed + c.Lot->Failed, problem);
  if (!places) {
    problem = "production log " + EscapeControls(c.Log.Path) + ": " + problem;
    return nullptr;
  }
  return std::make_unique<RunLot>(std::move(places),
                                  LotTally{c.Lot->Count, c.Lot->Passed, c.Lot->Failed});
}

std::atomic<int>& NotedSignal() {
  return gSignal;
}

int RunChipCommand(const ChipCommand& c, const LineMaker& makeLine) {
  LogKeeper log(c);
  const int code = RunPortWork(c, {HostWire(makeLine), log, nullptr, nullptr});
  log.End(c.Json);
  return code;
}

}  // namespace trimlex::batch
