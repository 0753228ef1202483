#pragma once
// The running tally of a production lot: the chips passed and failed, and how many the lot still
// holds. A chip counts once it was judged (ops/causes.h): it passed, failed, or the programmer
// found it faulty or secured. A pass that found no chip (an empty socket, a foreign part
// refused), lost the programmer or was interrupted counts for nothing: its chip goes in again.

#include <string>
#include <string_view>

namespace trimlex::batch {

struct LotTally {
  int Count = 0;  // the chips the lot holds
  int Passed = 0;
  int Failed = 0;
  int Elsewhere = 0;  // places of the lot other runs hold: their chips counted or at work

  int Left() const {
    const int taken = Passed + Failed + Elsewhere;
    return Count > taken ? Count - taken : 0;
  }
  // Counts a chip operation that ended with the exit status `code` and `cause` (ops/causes.h):
  // true when it judged the chip, which then counts in the lot.
  bool Add(int code, std::string_view cause);
  // "passed 3, failed 1, left 6"
  std::string Text() const;
};

}  // namespace trimlex::batch
