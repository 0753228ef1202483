#include "log/background_thread.h"

#include <signal.h>

namespace trimlex::prodlog {

std::thread StartBackground(std::function<void()> work) {
  // The thread inherits the mask it is made under.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread thread(std::move(work));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

void JoinOrLeave(std::thread& thread, bool ended) {
  if (!thread.joinable()) return;
  if (ended)
    thread.join();
  else
    thread.detach();
}

}  // namespace trimlex::prodlog
