#pragma once
// A production log made in bulk for a benchmark: a new file with every migration of the schema,
// filled in one transaction with no journal (nothing else reads it while it is made), then
// handed to the program's own write-ahead log. The benchmarks' statements throw on a fault: a
// benchmark that cannot make its log has nothing to measure.

#include <cstdio>
#include <stdexcept>
#include <string>

#include "log/schema.h"
#include "log/sqlite_db.h"

namespace trimlex::bench {

inline void Run(sqlite3* db, const std::string& sql) {
  if (std::string problem; !prodlog::Exec(db, sql.c_str(), problem))
    throw std::runtime_error(problem);
}

inline void Run(sqlite3_stmt* s) {
  if (std::string problem; !prodlog::Run(s, problem)) throw std::runtime_error(problem);
}

inline prodlog::StatementHandle Prepared(sqlite3* db, const std::string& sql) {
  std::string problem;
  prodlog::StatementHandle s = prodlog::Prepare(db, sql, problem);
  if (!s) throw std::runtime_error(problem);
  return s;
}

std::string Printed(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// The new log at `path`, of this program's schema, in its open transaction.
inline prodlog::Db BeginBulkLog(const std::string& path) {
  std::string problem;
  prodlog::Db db = prodlog::OpenDb(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, problem);
  if (!db) throw std::runtime_error(problem);
  Run(db.get(), "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -262144");
  Run(db.get(), "BEGIN");
  for (int n = 0; n < prodlog::kSchemaVersion; ++n)
    Run(db.get(), std::string(prodlog::kMigrations[n]) +
                      "UPDATE schema_version SET version = " + std::to_string(n + 1) + ";");
  return db;
}

// The log's rows are in: committed, and the log in the write-ahead mode the program keeps.
inline void EndBulkLog(sqlite3* db) {
  Run(db, "COMMIT");
  Run(db, "PRAGMA journal_mode = WAL");
}

}  // namespace trimlex::bench
