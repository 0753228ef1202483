#pragma once
// A line the operator types between two chips, read so that a termination signal ends the wait
// at once: the signals are held back while the noted signal is checked and released only inside
// the wait itself, so one that arrives just before the wait is not lost.

#include <atomic>
#include <string>

namespace trimlex {

enum class LineRead {
  Line,    // a line came (its newline dropped; the last one may have none)
  End,     // end of input, or the input cannot be read
  Signal,  // a termination signal was noted, before or during the wait
};

// Reads one line from `fd` a byte at a time (nothing is read ahead of the line), waking when
// `noted` turns non-zero: SIGINT, SIGTERM and SIGHUP interrupt the wait, their handler sets it.
LineRead ReadOperatorLine(int fd, const std::atomic<int>& noted, std::string& line);

}  // namespace trimlex
