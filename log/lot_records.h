#pragma once
// The chips of a production job's lot that the log already holds, so that a lot interrupted
// (a signal, a power cut) goes on from where it stopped and counts no chip twice.

#include <cstdint>
#include <string>
#include <string_view>

#include "log/log_reader.h"

namespace trimlex::prodlog {

struct LotCounts {
  int64_t Passed = 0;
  int64_t Failed = 0;
};

// The chips judged in the records of the job file whose SHA-256 is `jobSha256`, in the log
// (none when `log` is null) and in the text of its spool file, each record once by its id:
// passed, and failed (a judged chip of ops/causes.h: a chip failure, a faulty or secured chip;
// by its cause, or by what its result and reason tell when it names none). A record that found
// no chip of the lot (an empty socket, a foreign part refused), lost the link or was
// interrupted counts for nothing. A fault of the database throws LogError.
LotCounts CountLot(const LogReader* log, std::string_view spool, std::string_view jobSha256);

}  // namespace trimlex::prodlog
