#pragma once
// The running tally of a production lot: the chips passed and failed, and how many the lot still
// holds. A chip counts once it was judged: it passed, failed, or the programmer found it faulty
// or secured. A pass that found no chip (an empty socket, a foreign part refused), lost the
// programmer or was interrupted counts for nothing: its chip goes in again.

#include <string>

namespace trimlex::batch {

struct LotTally {
  int Count = 0;  // the chips the lot holds
  int Passed = 0;
  int Failed = 0;

  int Left() const { return Count > Passed + Failed ? Count - Passed - Failed : 0; }
  // Counts a chip operation that ended with the exit status `code` and `reason`.
  void Add(int code, const std::string& reason);
  // "passed 3, failed 1, left 6"
  std::string Text() const;
};

}  // namespace trimlex::batch
