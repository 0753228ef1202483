/*
 * Copies a floor server's log into a new embedded log file. CopyServerLog connects, makes the file
 * and lets Copy fill it: schema first, then operations and steps page by page, then the lots in
 * one query. The reads lie between BeginReading and EndReading and the inserts in one local
 * transaction, so a failure at any step fails the whole copy. ServerLogCopy puts such a file in a
 * temporary folder and removes both when it is destroyed.
 */
#include "log/floor_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/floor_server.h"
#include "log/sqlite_schema.h"
#include "log/sqlite_store.h"

namespace trimlex::prodlog {

namespace {

// Rows a query brings from the server at a time.
constexpr size_t kRowsPerFetch = 5000;

// Fields are bound by position, counting from 1, so a row's order must be that of the statement's
// parameters.
bool InsertRows(sqlite3_stmt* insert, const std::vector<FloorRow>& rows, std::string& problem) {
  for (const FloorRow& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      const int at = static_cast<int>(c) + 1;
      if (row[c]) {
        Bind(insert, at, *row[c]);
      } else {
        BindNull(insert, at);
      }
    }
    if (!Run(insert, problem)) return false;
  }
  return true;
}

// Every row of one table, in the server's key order.
bool CopyTable(FloorServer& server, sqlite3* db, std::string_view table, size_t columns,
               std::string& problem) {
  // One placeholder per column: four columns give VALUES (?, ?, ?, ?). No columns are named, so
  // the server's rows must come in the table's own column order.
  std::string sql = "INSERT INTO " + std::string(table) + " VALUES (?";
  for (size_t c = 1; c < columns; ++c)
    sql += ", ?";
  sql += ")";
  const StatementHandle insert = Prepare(db, sql, problem);
  if (!insert) return false;
  std::vector<FloorRow> rows;
  FloorRow last;
  bool ok = true;
  do {
    // The last row copied tells the server where to go on; the first page has none.
    ok = server.Rows(table, last.empty() ? nullptr : &last, kRowsPerFetch, rows, problem) &&
         InsertRows(insert.get(), rows, problem);
    // An empty page has no back(), and it comes up when the row count is a multiple of the page
    // size: 10000 rows take two full pages and an empty third, while 12000 end with a page of
    // 2000.
    if (ok && !rows.empty()) last = rows.back();
  } while (ok && rows.size() == kRowsPerFetch);
  return ok;
}

// The places of the production lots, with their counts: a few rows per lot and bench, read in one
// query.
bool CopyLots(FloorServer& server, sqlite3* db, std::string& problem) {
  constexpr std::string_view kColumns =
      "job_sha256, job, lot, count, server, bench, holder, places, done, at_work, server_knows, "
      "updated_utc";
  const std::optional<std::vector<FloorRow>> rows =
      server.Read("SELECT " + std::string(kColumns) + " FROM lots", {}, problem);
  if (!rows) return false;
  const StatementHandle insert = Prepare(db,
                                         "INSERT INTO lots (" + std::string(kColumns) +
                                             ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                         problem);
  return insert && InsertRows(insert.get(), *rows, problem);
}

bool Copy(FloorServer& server, sqlite3* db, const std::string& path, std::string& problem) {
  return MigrateSqlite(db, path, problem) && Exec(db, "PRAGMA synchronous = OFF", problem) &&
         Exec(db, "BEGIN", problem) && server.BeginReading(problem) &&
         CopyTable(server, db, "operations", kOperationColumns.size(), problem) &&
         CopyTable(server, db, "steps", kStepColumns.size(), problem) &&
         CopyLots(server, db, problem) && server.EndReading(problem) && Exec(db, "COMMIT", problem);
}

}  // namespace

bool CopyServerLog(const std::string& uri, const std::string& path, std::string& problem) {
  const std::unique_ptr<FloorServer> server = FloorServer::ConnectForReading(uri, problem);
  if (!server) return false;
  // Made here, empty (an empty file is an empty database), so that no file already there is
  // written over.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // With O_EXCL a file already there ends up here too, so nothing is unlinked on this path.
  if (fd < 0) {
    problem = path + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  Db db = OpenLogFile(path, SQLITE_OPEN_READWRITE, problem);
  if (!db) {
    unlink(path.c_str());
    return false;
  }
  if (Copy(*server, db.get(), path, problem)) return true;
  // The database is closed before its file is removed.
  db.reset();
  unlink(path.c_str());
  return false;
}

std::unique_ptr<ServerLogCopy> ServerLogCopy::Make(const std::string& uri, std::string& problem) {
  const char* tmp = std::getenv("TMPDIR");
  // A TMPDIR that is unset or not an absolute path gives way to /tmp. mkdtemp writes the folder's
  // real name over the X's in this string.
  std::string folder =
      std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/trimlex9-floor-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    problem =
        "cannot make a folder for the server's log in " + folder + ": " + std::strerror(errno);
    return nullptr;
  }
  // Made before the copy starts, so that its destructor removes the folder when the copy fails.
  std::unique_ptr<ServerLogCopy> copy(new ServerLogCopy(folder));
  if (!CopyServerLog(uri, copy->path_, problem)) return nullptr;
  return copy;
}

ServerLogCopy::~ServerLogCopy() {
  // rmdir removes an empty folder only, so the files SQLite may leave beside the database go
  // first.
  for (const char* end : {"", "-journal", "-wal", "-shm"})
    unlink((path_ + end).c_str());
  rmdir(folder_.c_str());
}

}  // namespace trimlex::prodlog
