#pragma once
// One record of the production log: one chip operation of either front end, or one pass of the
// automatic sequence with its steps. It holds what the log keeps and nothing else (no file
// contents, no secrets); the record goes to a store in one piece.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace trimlex::prodlog {

struct LogStep {
  std::string Step;    // blank erase program verify security encryption
  std::string Result;  // pass or fail
};

// What a station worked with in one operation: the port, the programmer, the chip and the files,
// each empty where there was none.
struct StationFacts {
  std::string Port;        // COM1 or COM2, or the path a batch command named
  std::string DevicePath;  // the serial device behind the port
  std::string Firmware;
  std::string Device;     // the device keyword
  std::string Package;    // 40PIN or 44PIN
  std::string File;       // the image or table file, or the file a read writes
  std::string Checksum;   // the buffer checksum as the status line shows it
  std::string Sha256;     // of the file's bytes
  std::string Job;        // the production job it ran for
  std::string JobSha256;  // of the job file
  std::string Slot;       // the station's slot; empty for a command on one port
  std::string Signer;     // fingerprint of the key that signed the job; empty when unsigned
};

// How an operation ended, in plain values that either front end has.
struct OperationEnd {
  std::string Result;  // one of kResults
  std::string Reason;  // in the programmer's and the screens' own words
  std::string Cause;   // one of ops/causes.h; empty for a pass
  std::optional<int64_t> FailAddress;
  std::vector<LogStep> Steps;
  std::optional<int64_t> Serial;  // the serial number a serialized chip was programmed with
};

// The record: the operation, when and where it ran and by whom, what the station worked with and
// how the operation ended.
struct LogRecord : StationFacts, OperationEnd {
  std::string Id;          // a UUID, made where the operation ran
  std::string StartedUtc;  // ISO 8601 UTC with milliseconds
  int64_t DurationMs = 0;
  std::string Bench;
  std::string Operator;
  std::string Lot;
  std::string Operation;
  std::string Version;
};

// What a field of the record holds, and how the log and the exports keep it.
enum class FieldKind {
  Text,     // a std::string
  Count,    // an int64_t
  Address,  // a fail address: null where there is none; the exports give four hex digits
  Serial,   // a serial number: left out of a JSON object where there is none
};

// One field of the record: its column (of `operations`, of the floor's table and the spool
// line's key), its name in the exports (the chip commands' JSON records' name), the schema
// version that added it (a spool line of an older program has none of it) and its member.
struct RecordField {
  std::string_view Column;
  std::string_view Name;
  FieldKind Kind;
  int Since;
  std::variant<std::string LogRecord::*, int64_t LogRecord::*, std::optional<int64_t> LogRecord::*>
      Member;
};

// Every field but the steps (a table of their own), in the columns' order: the order of the
// inserts, of the selects and of the CSV export.
inline constexpr std::array<RecordField, 25> kRecordFields = {{
    {"id", "logId", FieldKind::Text, 1, &LogRecord::Id},
    {"started_utc", "start", FieldKind::Text, 1, &LogRecord::StartedUtc},
    {"duration_ms", "durationMs", FieldKind::Count, 1, &LogRecord::DurationMs},
    {"bench", "bench", FieldKind::Text, 1, &LogRecord::Bench},
    {"operator", "operator", FieldKind::Text, 1, &LogRecord::Operator},
    {"lot", "lot", FieldKind::Text, 1, &LogRecord::Lot},
    {"port", "port", FieldKind::Text, 1, &LogRecord::Port},
    {"device_path", "devicePath", FieldKind::Text, 1, &LogRecord::DevicePath},
    {"firmware", "firmware", FieldKind::Text, 1, &LogRecord::Firmware},
    {"device", "device", FieldKind::Text, 1, &LogRecord::Device},
    {"package", "package", FieldKind::Text, 1, &LogRecord::Package},
    {"operation", "operation", FieldKind::Text, 1, &LogRecord::Operation},
    {"file", "file", FieldKind::Text, 1, &LogRecord::File},
    {"checksum", "checksum", FieldKind::Text, 1, &LogRecord::Checksum},
    {"sha256", "sha256", FieldKind::Text, 1, &LogRecord::Sha256},
    {"result", "result", FieldKind::Text, 1, &LogRecord::Result},
    {"fail_address", "failAddress", FieldKind::Address, 1, &LogRecord::FailAddress},
    {"reason", "reason", FieldKind::Text, 1, &LogRecord::Reason},
    {"version", "version", FieldKind::Text, 1, &LogRecord::Version},
    {"job", "job", FieldKind::Text, 2, &LogRecord::Job},
    {"job_sha256", "jobSha256", FieldKind::Text, 2, &LogRecord::JobSha256},
    {"serial", "serial", FieldKind::Serial, 3, &LogRecord::Serial},
    {"cause", "cause", FieldKind::Text, 6, &LogRecord::Cause},
    {"slot", "slot", FieldKind::Text, 8, &LogRecord::Slot},
    {"signer", "signer", FieldKind::Text, 8, &LogRecord::Signer},
}};

// Calls `visit(field, value)` for every field of `r` in the columns' order, `value` the member
// itself (const when `r` is).
template <typename Record, typename Visit>
void ForEachField(Record& r, Visit&& visit) {
  for (const RecordField& f : kRecordFields)
    std::visit([&](auto member) { visit(f, r.*member); }, f.Member);
}

// The names of the columns of `operations`, in the table's order.
extern const std::vector<std::string_view> kOperationColumns;

// The record as one JSON object (the spool file's line) and back; nothing when a field is missing
// or of the wrong kind.
nlohmann::json ToJson(const LogRecord& r);
std::optional<LogRecord> FromJson(const nlohmann::json& j);

}  // namespace trimlex::prodlog
