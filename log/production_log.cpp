#include "log/production_log.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "devices/device_table.h"
#include "host/escape.h"
#include "host/file_system.h"
#include "log/log_time.h"
#include "log/record_fields.h"
#include "log/sqlite_store.h"
#include "ops/station.h"

namespace trimlex::prodlog {

namespace {

// Reads errno, so it must run before any other call that could change it.
std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// A file descriptor that is closed at the end of its scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of nothing sets no errno; ENOSPC gives SystemError a reason to print instead of a
      // stale one.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string ReadAll(int fd) {
  std::string bytes;
  char chunk[8192];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace

bool AppendToSpool(const std::string& spool, const LogRecord& r, std::string& problem) {
  std::string reason;
  const Fd fd(files::OpenToAppend(spool, reason));
  if (fd.get() < 0) {
    problem = spool + ": " + reason;
    return false;
  }
  struct stat before {};
  if (flock(fd.get(), LOCK_EX) != 0 || fstat(fd.get(), &before) != 0) {
    problem = SystemError(spool);
    return false;
  }
  if (!WriteAll(fd.get(), ToJson(r).dump() + "\n") || fsync(fd.get()) != 0) {
    problem = SystemError(spool);
    // A line cut short would spoil the next one: the file goes back to its whole lines.
    if (ftruncate(fd.get(), before.st_size) == 0) fsync(fd.get());
    return false;
  }
  return true;
}

ProductionLog::ProductionLog(LogSettings settings, StoreOpener open)
    : settings_(std::move(settings)),
      open_(open ? std::move(open) : StoreOpener(OpenSqliteStore)) {}

LogRecord ProductionLog::Begin(std::string operation,
                               std::chrono::system_clock::time_point started) const {
  return RecordOf(settings_, std::move(operation), started, 0, {}, {});
}

std::vector<LogStep> LogSteps(const std::vector<StepNote>& steps) {
  std::vector<LogStep> all;
  for (const StepNote& s : steps)
    all.push_back({std::string(StepName(s)), std::string(StepResult(s))});
  return all;
}

OperationEnd EndOf(const Outcome& outcome, std::optional<int64_t> serial) {
  return {std::string(outcome.Result), outcome.Reason,          std::string(outcome.Cause),
          outcome.FailAddress,         LogSteps(outcome.Steps), serial};
}

LogRecord RecordOf(const LogSettings& settings, std::string operation,
                   std::chrono::system_clock::time_point started, int64_t durationMs,
                   const StationFacts& station, const OperationEnd& end) {
  LogRecord r;
  r.Id = NewUuid();
  r.StartedUtc = UtcText(started);
  r.DurationMs = durationMs;
  r.Bench = settings.Bench;
  r.Operator = settings.Operator;
  r.Lot = settings.Lot;
  r.Operation = std::move(operation);
  r.Version = TRIMLEX_VERSION;
  static_cast<StationFacts&>(r) = station;
  static_cast<OperationEnd&>(r) = end;
  return r;
}

StationFacts FactsOf(const Station& st) {
  StationFacts f;
  f.Firmware = st.Link.FirmwareRevision;
  f.Device = DeviceKeyword(st.Device);
  f.Package = st.PackageSuffix == "/44" ? "44PIN" : "40PIN";
  f.Checksum = st.Buf.ChecksumText;
  return f;
}

bool ProductionLog::WriteToStore(const LogRecord& r, std::string& problem) {
  if (!store_) {
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(settings_.Path).parent_path();
    // A bare file name has an empty parent and needs no directory. A failure here is not reported;
    // the opening that follows decides.
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    store_ = open_(settings_.Path, problem);
    if (!store_) return false;
  }
  if (store_->Write(r, problem)) return true;
  // A store that failed once is opened afresh for the next record: the fault may be gone.
  store_.reset();
  return false;
}

// Writes the spool's records to the store and empties the spool, under its lock so that no
// other program appends meanwhile. A line that does not read as a record (one cut short when
// a program ended in the middle of appending it, never reported kept) is dropped.
bool ProductionLog::TakeInSpool(std::string& problem) {
  const std::string spool = SpoolPath();
  // Looked at without following a link: a spool that is not there or empty holds nothing.
  struct stat st {};
  if (lstat(spool.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size == 0)) return true;
  std::string reason;
  const Fd fd(files::OpenToAppend(spool, reason));
  if (fd.get() < 0) {
    problem = spool + ": " + reason;
    return false;
  }
  if (flock(fd.get(), LOCK_EX) != 0) {
    problem = SystemError(spool);
    return false;
  }
  std::istringstream lines(ReadAll(fd.get()));
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (const std::optional<LogRecord> r = FromJson(j); r && !WriteToStore(*r, problem))
      return false;
  }
  if (ftruncate(fd.get(), 0) != 0 || fsync(fd.get()) != 0) {
    problem = SystemError(spool);
    return false;
  }
  return true;
}

WriteReport ProductionLog::Write(const LogRecord& r) {
  WriteReport w;
  // A link, what is no regular file or a file of other names at the spool's path is never
  // written (nor taken in): the record goes to the store past it, and the refusal is said.
  if (const std::string refused = files::InPlaceRefusal(SpoolPath()); !refused.empty()) {
    if (WriteToStore(r, w.Problem)) {
      w.SpoolRefused = SpoolPath() + ": " + refused;
      if (floor_) floor_->Wake();
      return w;
    }
    w.How = Kept::Lost;
    w.Problem += "; " + SpoolPath() + ": " + refused;
    ++lost_;
    lastProblem_ = w.Problem;
    return w;
  }
  if (TakeInSpool(w.Problem) && WriteToStore(r, w.Problem)) {
    if (floor_) floor_->Wake();
    return w;
  }
  std::string spoolProblem;
  if (AppendToSpool(SpoolPath(), r, spoolProblem)) {
    w.How = Kept::Spooled;
    ++spooled_;
  } else {
    w.How = Kept::Lost;
    // A spool refused as it was taken in is refused again: its reason is said once.
    if (w.Problem != spoolProblem) w.Problem += "; " + spoolProblem;
    ++lost_;
  }
  lastProblem_ = w.Problem;
  return w;
}

std::string ProductionLog::Message(const LogRecord& r, const WriteReport& w) const {
  if (w.How == Kept::Written)
    return "production log " + EscapeControls(settings_.Path) + ": record " + r.Id +
           " written, its spool refused and left as it is (" + EscapeControls(w.SpoolRefused) + ")";
  const std::string head = "production log " + EscapeControls(settings_.Path) + " not written (" +
                           EscapeControls(w.Problem) + ")";
  if (w.How == Kept::Spooled)
    return head + ": the record is kept in " + EscapeControls(SpoolPath());
  return head + ": record " + r.Id + " is lost";
}

void ProductionLog::SendToFloor(FloorSender::Notice notice) {
  // A second call changes nothing, even after EndSending, as the stopped sender stays in floor_.
  if (!settings_.Server.empty() && !floor_)
    floor_ = std::make_unique<FloorSender>(settings_.Path, settings_.Server, std::move(notice));
}

FloorStatus ProductionLog::EndSending() {
  if (!floor_) return {};
  const FloorStatus s = floor_->Drain(std::chrono::seconds(settings_.DrainS));
  floor_->Stop();
  return s;
}

std::string ProductionLog::BehindMessage(const FloorStatus& s) const {
  if (s.Waiting == 0) return "";
  return std::to_string(s.Waiting) + (s.Waiting == 1 ? " record is" : " records are") +
         " not on the log server " + settings_.Server + " yet" +
         (s.Problem.empty() ? "" : " (" + s.Problem + ")") + ": kept in " + settings_.Path +
         (s.Waiting == 1 ? ", it goes" : ", they go") + " with the next run or log sync";
}

}  // namespace trimlex::prodlog
