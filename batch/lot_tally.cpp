/*
 * Sorts ended chip operations into passed, failed or uncounted, and words the running figures.
 */
#include "batch/lot_tally.h"

#include "batch/exit_codes.h"
#include "ops/causes.h"

namespace trimlex::batch {

bool LotTally::Add(int code, std::string_view cause) {
  // A failing code with an empty cause changes no count.
  if (code == Code(Exit::Pass))
    ++Passed;
  else if (!cause.empty() && prodlog::cause::Judged(cause))
    ++Failed;
  else
    return false;
  return true;
}

std::string LotTally::Text() const {
  return "passed " + std::to_string(Passed) + ", failed " + std::to_string(Failed) + ", left " +
         std::to_string(Left());
}

}  // namespace trimlex::batch
