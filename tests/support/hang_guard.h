#pragma once
// For tests of something that could block for ever: the test process ends with SIGALRM when the
// guarded part is still running after `seconds`, so the test fails instead of hanging.

#include <unistd.h>

namespace trimlex::test {

class HangGuard {
 public:
  explicit HangGuard(unsigned seconds = 20) { ::alarm(seconds); }
  ~HangGuard() { ::alarm(0); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};

}  // namespace trimlex::test
