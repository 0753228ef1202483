#pragma once
// Helpers of the chooser, viewer and buffer-encryption tests: stepping keys on the virtual clock
// with a look at the screen after each, and a check whether the record codec and hex file
// routines these screens call are the real ones yet.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "buffers/hex_records.h"
#include "tests/support/test_program.h"

namespace trimlex::test {

// Presses keys 10 s of virtual time apart and keeps a copy of the screen taken after each key
// has been handled (while the program waits for the next one).
class KeySteps {
 public:
  explicit KeySteps(TestProgram& t) : t_(t) {}

  // A copy of the screen before the first key (once the program waits for it).
  void Look() { Schedule(); }
  void Plain(uint8_t code) {
    t_.keys().PressAt(next_, code);
    Schedule();
  }
  void Extended(uint8_t scan) {
    t_.keys().PressExtendedAt(next_, scan);
    Schedule();
  }
  void Text(std::string_view text) {
    for (char c : text)
      Plain(static_cast<uint8_t>(c));
  }
  const Screen& Shot(size_t i) const { return shots_.at(i); }
  size_t Shots() const { return shots_.size(); }

 private:
  void Schedule() {
    const size_t slot = shots_.size();
    shots_.emplace_back();
    t_.Host.Clock.Schedule(next_ + kStepUs / 2, [this, slot] { shots_[slot] = t_.screen(); });
    next_ += kStepUs;
  }
  static constexpr int64_t kStepUs = 10'000'000;
  TestProgram& t_;
  int64_t next_ = kStepUs;
  std::vector<Screen> shots_;
};

}  // namespace trimlex::test
