#pragma once
// The production log opened for reading: the database file read-only, its schema version checked
// against the one this program knows, and the prepared statements the reports run on it.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "log/sqlite_db.h"

namespace trimlex::prodlog {

// A fault of the database while a report reads it (a corrupt page, a statement it refuses): the
// database's problem, thrown out of the report's loops to the command that runs it.
struct LogError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class LogReader {
 public:
  // Opens the log at `path` read-only. Nothing when it cannot be read as a production log of a
  // version up to kSchemaVersion; `problem` then says why in one line.
  static std::unique_ptr<LogReader> Open(const std::string& path, std::string& problem);
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;

  sqlite3* Db() const { return db_.get(); }
  // The column of the operations' causes, or an empty text for a log from before they were kept
  // (a log is read as it is: reading never migrates it).
  std::string_view CauseColumn() const { return version_ >= kCauseVersion ? "cause" : "''"; }
  // The schema version the log holds.
  int64_t Version() const { return version_; }

  // The column of the signers of the jobs, or an empty text for a log from before they were kept.
  std::string_view SignerColumn() const { return version_ >= kSignerVersion ? "signer" : "''"; }

  // The first schema version whose operations name their cause.
  static constexpr int64_t kCauseVersion = 6;
  // The first schema version whose operations name the signer of their job.
  static constexpr int64_t kSignerVersion = 8;

 private:
  explicit LogReader(prodlog::Db db) : db_(std::move(db)) {}
  prodlog::Db db_;
  int64_t version_ = 0;
};

// One prepared statement; its parameters are bound from 1 and its columns read from 0. The texts
// it returns stay valid until the next Step().
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Bind(int index, std::string_view text);
  // True while there is a row to read; a fault of the database throws LogError.
  bool Step();
  // Ready to run again, its parameters unbound.
  void Reset();
  std::string_view Text(int column) const;
  int64_t Int(int column) const;
  std::optional<int64_t> OptionalInt(int column) const;

 private:
  StatementHandle stmt_;
};

}  // namespace trimlex::prodlog
