#pragma once
// Brings an embedded log database up to this program's schema version, in one transaction, and
// refuses a log newer than this program knows.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

namespace trimlex::prodlog {

// The schema version of the log in `db`, 0 for an empty database; nothing, with `problem`, for a
// database of another program's (or one that cannot be read). Only reads.
std::optional<int64_t> LogVersion(sqlite3* db, const std::string& path, std::string& problem);

// False, with `problem` saying why, when the log is newer or a statement fails; `path` names
// the log in that message.
bool MigrateSqlite(sqlite3* db, const std::string& path, std::string& problem);

}  // namespace trimlex::prodlog
