#pragma once
// One record of the production log: one chip operation of either front end, or one pass of the
// automatic sequence with its steps. It holds what the log keeps and nothing else (no file
// contents, no secrets); the record goes to a store in one piece.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace trimlex::prodlog {

struct LogStep {
  std::string Step;    // blank erase program verify security encryption
  std::string Result;  // pass or fail
};

struct LogRecord {
  std::string Id;          // a UUID, made where the operation ran
  std::string StartedUtc;  // ISO 8601 UTC with milliseconds
  int64_t DurationMs = 0;
  std::string Bench;
  std::string Operator;
  std::string Lot;
  std::string Port;  // COM1 or COM2
  std::string DevicePath;
  std::string Firmware;
  std::string Device;   // the device keyword
  std::string Package;  // 40PIN or 44PIN
  std::string Operation;
  std::string File;
  std::string Checksum;
  std::string Sha256;
  std::string Result;  // one of kResults
  std::optional<int64_t> FailAddress;
  std::string Reason;
  std::string Cause;  // one of ops/causes.h; empty for a pass
  std::string Version;
  std::string Job;        // the production job it ran for, empty outside a job
  std::string JobSha256;  // of the job file, empty outside a job
  std::vector<LogStep> Steps;
  std::optional<int64_t> Serial;  // the serial number a serialized chip was programmed with
};

// The record as one JSON object (the spool file's line) and back; nothing when a field is missing
// or of the wrong kind.
nlohmann::json ToJson(const LogRecord& r);
std::optional<LogRecord> FromJson(const nlohmann::json& j);

}  // namespace trimlex::prodlog
