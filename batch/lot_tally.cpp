/*
 * Sorts each finished chip operation into passed, failed or neither by its exit status, with two
 * reasons compared word for word to tell uncounted Socket results from failures.
 */
#include "batch/lot_tally.h"

#include "batch/exit_codes.h"

namespace trimlex::batch {

void LotTally::Add(int code, const std::string& reason) {
  if (code == Code(Exit::Pass))
    ++Passed;
  else if (code == Code(Exit::ChipFailed) ||
           (code == Code(Exit::Socket) && reason != "EMPTY SOCKET" &&
            reason != "foreign part refused"))
    ++Failed;
}

std::string LotTally::Text() const {
  return "passed " + std::to_string(Passed) + ", failed " + std::to_string(Failed) + ", left " +
         std::to_string(Left());
}

}  // namespace trimlex::batch
