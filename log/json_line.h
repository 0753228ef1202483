#pragma once
// What the batch commands print with --json: one JSON value a line, each object stamped with the
// version of the shape docs/batch-record.schema.json describes, so that a script can tell which
// field names and forms it reads.

#include <nlohmann/json.hpp>
#include <string>

namespace trimlex::prodlog {

// The shape of the JSON output. Raised when a field is renamed, retyped or dropped (2: the log's
// records take the chip records' names, and every fail address is four hex digits).
inline constexpr int kJsonSchemaVersion = 2;

// `value` as one line ended by LF, `schemaVersion` in it (in each element of an array of
// objects); text that is no UTF-8 is replaced by U+FFFD, not refused.
std::string JsonLine(nlohmann::json value);

}  // namespace trimlex::prodlog
