#pragma once
// The production log as the front ends use it: the settings in force, a record begun with the
// fields every record shares, and the write of a finished record. A record that the store cannot
// take goes to the spool file beside the log, which the next write that reaches the store takes
// in first; a record that not even the spool takes is reported lost. Nothing here stops or
// changes chip work: a write only reports how it went.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "log/floor_sender.h"
#include "log/log_record.h"
#include "log/log_store.h"
#include "ops/outcome.h"

namespace trimlex {
struct Station;
}

namespace trimlex::prodlog {

// The wait at the end of a run for the floor's server to take the records, by default and at
// most, in seconds.
inline constexpr int kDefaultDrainS = 5;
inline constexpr int kLongestDrainS = 600;

struct LogSettings {
  bool Enabled = true;
  std::string Path;  // the database file
  std::string Bench;
  std::string Operator;
  std::string Lot;
  std::string Server = {};      // the floor's database server (a connection URI); empty: none
  int DrainS = kDefaultDrainS;  // how long the end of a run waits for the server at most
  bool DrainValid = true;       // false when the drain setting given cannot be read
};

// How a record was kept.
enum class Kept { Written, Spooled, Lost };

struct WriteReport {
  Kept How = Kept::Written;
  std::string Problem;  // why the store did not take it (and the spool, when lost)
  // Written: the spool at the log's path that was refused (a link, no regular file) and left as
  // it was; it holds no record of this program's, so the record went to the store past it.
  std::string SpoolRefused;
};

// The steps of a pass as the log names them: blank or erase, program, verify, security; pass,
// fail or interrupted.
std::vector<LogStep> LogSteps(const std::vector<StepNote>& steps);

// How an operation ended, as the log keeps it, from the outcome the operation returned; `serial`
// is the number a serialized chip was programmed with.
OperationEnd EndOf(const Outcome& outcome, std::optional<int64_t> serial = std::nullopt);

// The record of the operation `operation` (the log's name of it) that started at `started` and
// took `durationMs`, on the bench and for the operator and lot of `settings`: what the station
// worked with and how the operation ended, a new id and this program's version.
LogRecord RecordOf(const LogSettings& settings, std::string operation,
                   std::chrono::system_clock::time_point started, int64_t durationMs,
                   const StationFacts& station, const OperationEnd& end);

// What `st` knows of the operation it ran: the programmer's firmware, the device keyword, the
// package and the buffer's checksum. The front end adds the rest: the port as it was named, the
// device behind it, the files and the job.
StationFacts FactsOf(const Station& st);

// Opens the store of a log file.
using StoreOpener =
    std::function<std::unique_ptr<LogStore>(const std::string& path, std::string& problem)>;

class ProductionLog {
 public:
  explicit ProductionLog(LogSettings settings, StoreOpener open = nullptr);

  const LogSettings& Settings() const { return settings_; }
  std::string SpoolPath() const { return settings_.Path + ".spool"; }

  // A new record: its id, its start, the bench, operator and lot, this program's version.
  LogRecord Begin(std::string operation, std::chrono::system_clock::time_point started) const;
  // Writes a finished record (the spool's first, when it holds any).
  WriteReport Write(const LogRecord& r);

  // The records of this run that did not reach the store, and the latest reason.
  int Spooled() const { return spooled_; }
  int Lost() const { return lost_; }
  const std::string& LastProblem() const { return lastProblem_; }

  // The message of a record that did not reach the store, for standard error.
  std::string Message(const LogRecord& r, const WriteReport& w) const;

  // From now on every record written goes on to the floor's server (Settings().Server; none
  // without one), sent beside the chip work; `notice` hears the sender's lines, on its thread.
  void SendToFloor(FloorSender::Notice notice);
  // The sender, while records go to a server.
  const FloorSender* Floor() const { return floor_.get(); }
  // Waits at most Settings().DrainS for the server to take what waits and ends the sending;
  // what was left is in the status (and stays in the embedded log for the next run).
  FloorStatus EndSending();
  // The message of records left for the next run, for standard error; empty when none is.
  std::string BehindMessage(const FloorStatus& s) const;

 private:
  bool WriteToStore(const LogRecord& r, std::string& problem);
  bool TakeInSpool(std::string& problem);

  LogSettings settings_;
  StoreOpener open_;
  std::unique_ptr<LogStore> store_;
  int spooled_ = 0;
  int lost_ = 0;
  std::string lastProblem_;
  std::unique_ptr<FloorSender> floor_;  // last: it ends first
};

// Appends the record as one line to the spool file, synced; false with `problem` when it could
// not (the file is left as it was).
bool AppendToSpool(const std::string& spool, const LogRecord& r, std::string& problem);

}  // namespace trimlex::prodlog
