#pragma once
// The production log in an embedded SQLite database file: write-ahead journal, a sync at every
// commit, one transaction per record, and a busy wait so that several programs on one PC write
// the same file at once. Opening brings an older log up to this program's schema and refuses a
// newer one.

#include <memory>
#include <string>

#include "log/log_store.h"
#include "log/sqlite_db.h"

namespace trimlex::prodlog {

// How long a write waits for another program's transaction before it gives up.
inline constexpr int kBusyTimeoutMs = 3000;

// The store in the database file `path` (made, with its tables, when missing); nothing, with
// `problem` saying why, when the file cannot be opened, is no database or has a newer schema.
std::unique_ptr<LogStore> OpenSqliteStore(const std::string& path, std::string& problem);

// The database file `path` itself, opened as the store opens it (made when missing, in the
// write-ahead journal with a sync at every commit, brought up to this program's schema), for the
// log's other tables; nothing, with `problem` saying why, as for the store.
Db OpenLogDb(const std::string& path, std::string& problem);

}  // namespace trimlex::prodlog
