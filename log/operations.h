#pragma once
// The records of the production log as the reports read them, and the filters that choose them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_reader.h"
#include "log/log_record.h"

namespace trimlex::prodlog {

// What the reports take of the log: every filter left empty lets all records through.
struct Filter {
  std::string SinceUtc = {};  // started at or after, the log's UTC text
  std::string UntilUtc = {};  // started before
  std::string Device = {}, File = {}, Lot = {}, Bench = {}, Result = {}, Operation = {};
  std::string Serial = {};  // the serial number of a serialized chip, in decimal
};

// Sets the filter's time bounds from local times as a person gives them (ParseLocal's forms; a
// date alone as `until` takes in its whole day). False when one cannot be read.
bool SetTimeBounds(Filter& filter, std::string_view since, std::string_view until);

// The SQL condition of `filter` ("" when it lets everything through, else " WHERE ...") with
// its parameters numbered from 1 in the order BindFilter binds them.
std::string WhereClause(const Filter& filter);
void BindFilter(Statement& statement, const Filter& filter);

// Calls `each` for every record (its steps when `withSteps`) `filter` lets through, in the order
// they started.
void ForEachOperation(const LogReader& log, const Filter& filter, bool withSteps,
                      const std::function<void(const LogRecord&)>& each);

// A fail address as the reports show it: four hex digits, "1A2F".
std::string AddressText(int64_t address);
// The address AddressText wrote; none for a text that is not hex digits.
std::optional<int64_t> AddressFromText(std::string_view text);

}  // namespace trimlex::prodlog
