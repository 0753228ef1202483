#pragma once
// The production log's records as data for other programs: CSV by RFC 4180 and JSON objects.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "log/operations.h"
#include "log/summary.h"

namespace trimlex::prodlog {

// One CSV field: quoted when it holds a comma, a double quote, CR or LF, its quotes doubled.
std::string CsvField(std::string_view text);
// One CSV line of the fields, ended by CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

// The CSV heading: the records' field names of the JSON output, and "steps".
std::vector<std::string> CsvHeading();
// A record's fields under that heading; its steps as "step:result" separated by blanks.
std::vector<std::string> CsvFields(const LogRecord& r);

// A record as an object under the chip commands' field names (logId, start, durationMs,
// failAddress, ...); "steps" (seq, step, result) when `withSteps`.
nlohmann::json OperationJson(const LogRecord& r, bool withSteps);
// A summary's group as an object: its label, counts, yield and the tallies; a bench's also its
// line faults (lineFaults).
nlohmann::json GroupJson(const Group& g);

}  // namespace trimlex::prodlog
