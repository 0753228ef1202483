#pragma once
// Brings an embedded log database up to this program's schema version, in one transaction, and
// refuses a log newer than this program knows.

#include <sqlite3.h>

#include <string>

namespace trimlex::prodlog {

// False, with `problem` saying why, when the log is newer or a statement fails; `path` names
// the log in that message.
bool MigrateSqlite(sqlite3* db, const std::string& path, std::string& problem);

}  // namespace trimlex::prodlog
