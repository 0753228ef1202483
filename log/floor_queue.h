#pragma once
// The records of the bench's local log that one database server has not confirmed yet, oldest
// first. The local log is the embedded database every record is written to first; several
// programs on one PC write it at once, so this reads it as it grows and keeps the confirmations
// in its `floor_sent` table.

#include "log/sqlite_db.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "log/floor_batch.h"

namespace trimlex::prodlog {

class FloorQueue {
 public:
  // The queue of `server` in the log file `path`, which is brought up to this program's schema;
  // nothing, with `problem` saying why, when it cannot be opened. A log not made yet (no file,
  // not in the write-ahead journal's mode, no tables) is no fault: nothing, `problem` empty.
  static std::unique_ptr<FloorQueue> Open(const std::string& path, const std::string& server,
                                          std::string& problem);
  ~FloorQueue();
  FloorQueue(const FloorQueue&) = delete;
  FloorQueue& operator=(const FloorQueue&) = delete;

  // Up to `limit` of the oldest records not yet confirmed, with their steps; false with
  // `problem` when the log cannot be read. An empty batch: none is waiting.
  bool Next(int limit, FloorBatch& batch, std::string& problem);
  // Notes the batch's records as confirmed by the server; the next batch follows it.
  bool Confirm(const FloorBatch& batch, std::string& problem);
  // How many records wait; nothing with `problem` when the log cannot be read.
  std::optional<int64_t> Waiting(std::string& problem);
  // Every status row of the log (kStatusColumns), to be sent on where it changed; false with
  // `problem` when the log cannot be read.
  bool StatusRows(std::vector<FloorRow>& rows, std::string& problem);

 private:
  FloorQueue(Db db, std::string server) : db_(std::move(db)), server_(std::move(server)) {}

  Db db_;
  std::string server_;
  // Every record at or below this row of `operations` is confirmed. Rows are numbered in the
  // order their transactions committed, so a record written later lies above it.
  int64_t after_ = 0;
};

}  // namespace trimlex::prodlog
