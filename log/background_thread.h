#pragma once
// Threads of the floor log's own (the sender, the serial blocks): they start with every signal
// blocked, since the program's handlers wake its waits or end it on the thread they were
// written for, and at the end a thread still waiting for the server is left to end on its own.

#include <functional>
#include <thread>

namespace trimlex::prodlog {

// `work` on a new thread that takes no signals.
std::thread StartBackground(std::function<void()> work);

// Joins `thread` when its work has `ended`, so that the client library's per-thread state is
// gone before the program's exit; else detaches it (what it uses must be its own).
void JoinOrLeave(std::thread& thread, bool ended);

}  // namespace trimlex::prodlog
