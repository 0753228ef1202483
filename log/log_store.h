#pragma once
// Where the production log's records go. A store takes one record at a time, whole or not at
// all; the embedded database is one store, a database server can be another behind the same
// calls.

#include <string>

#include "log/log_record.h"

namespace trimlex::prodlog {

class LogStore {
 public:
  virtual ~LogStore() = default;
  // Writes the record, its operation and its steps, in one transaction that is on disk when this
  // returns true. A record whose id is there already is left as it is (true). Else false, with
  // `problem` saying why.
  virtual bool Write(const LogRecord& r, std::string& problem) = 0;
};

}  // namespace trimlex::prodlog
