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

#include "log/log_record.h"
#include "log/log_store.h"

namespace trimlex::prodlog {

struct LogSettings {
  bool Enabled = true;
  std::string Path;  // the database file
  std::string Bench;
  std::string Operator;
  std::string Lot;
};

// How a record was kept.
enum class Kept { Written, Spooled, Lost };

struct WriteReport {
  Kept How = Kept::Written;
  std::string Problem;  // why the store did not take it (and the spool, when lost)
};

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

 private:
  bool WriteToStore(const LogRecord& r, std::string& problem);
  bool TakeInSpool(std::string& problem);

  LogSettings settings_;
  StoreOpener open_;
  std::unique_ptr<LogStore> store_;
  int spooled_ = 0;
  int lost_ = 0;
  std::string lastProblem_;
};

// Appends the record as one line to the spool file, synced; false with `problem` when it could
// not (the file is left as it was).
bool AppendToSpool(const std::string& spool, const LogRecord& r, std::string& problem);

}  // namespace trimlex::prodlog
