#pragma once
// The records of the production log as the reports read them, and the filters that choose them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_reader.h"

namespace trimlex::prodlog {

// What the reports take of the log: every filter left empty lets all records through.
struct Filter {
  std::string SinceUtc = {};  // started at or after, the log's UTC text
  std::string UntilUtc = {};  // started before
  std::string Device = {}, File = {}, Lot = {}, Bench = {}, Result = {}, Operation = {};
  std::string Serial = {};  // the serial number of a serialized chip, in decimal
};

struct StepRecord {
  int64_t Seq = 0;
  std::string Step, Result;
};

// One row of `operations`, with its steps when they were asked for.
struct OperationRecord {
  std::string Id, StartedUtc;
  int64_t DurationMs = 0;
  std::string Bench, Operator, Lot, Port, DevicePath, Firmware, Device, Package, Operation, File,
      Checksum, Sha256, Result;
  std::optional<int64_t> FailAddress;
  std::string Reason, Version;
  std::string Job, JobSha256;  // the production job it ran for; empty outside a job
  std::optional<int64_t> Serial;
  std::string Cause;  // one of ops/causes.h; empty for a pass
  std::vector<StepRecord> Steps;
};

// Sets the filter's time bounds from local times as a person gives them (ParseLocal's forms; a
// date alone as `until` takes in its whole day). False when one cannot be read.
bool SetTimeBounds(Filter& filter, std::string_view since, std::string_view until);

// The names of the columns of `operations`, in the table's order.
extern const std::vector<std::string_view> kOperationColumns;

// The SQL condition of `filter` ("" when it lets everything through, else " WHERE ...") with
// its parameters numbered from 1 in the order BindFilter binds them.
std::string WhereClause(const Filter& filter);
void BindFilter(Statement& statement, const Filter& filter);

// Calls `each` for every record `filter` lets through, in the order they started.
void ForEachOperation(const LogReader& log, const Filter& filter, bool withSteps,
                      const std::function<void(const OperationRecord&)>& each);

// A fail address as the reports show it: four hex digits, "1A2F".
std::string AddressText(int64_t address);
// The address AddressText wrote; none for a text that is not hex digits.
std::optional<int64_t> AddressFromText(std::string_view text);

}  // namespace trimlex::prodlog
