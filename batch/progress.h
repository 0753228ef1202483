#pragma once
// The progress of a batch chip command on standard error: on a terminal one line redrawn in place
// (the operation, a bar, the percentage, the bytes of the total, the rate and the time left, at
// most ten times a second); elsewhere a plain line at every tenth; nothing when quiet.

#include <chrono>
#include <cstdio>
#include <string>

namespace trimlex::batch {

struct Progress {
  Progress(std::FILE* out, bool quiet, bool terminal) : out_(out), quiet_(quiet), tty_(terminal) {}

  void Begin(const std::string& what, long totalBytes);
  void At(double percent);
  void End();
  // A line of its own (an error, a tally), after the progress line if one is drawn.
  void Say(const std::string& line);
  // A text every progress line ends with from now on (a lot's tally); none when empty.
  void Trailer(const std::string& text) { trailer_ = text; }

 private:
  void Draw(double percent);
  std::string Trailing() const;

  std::FILE* out_;
  bool quiet_;
  bool tty_;
  std::string what_;
  std::string trailer_;
  long total_ = 0;
  bool drawn_ = false;
  int lastTenth_ = -1;
  double percent_ = 0;
  std::chrono::steady_clock::time_point start_{}, lastDraw_{};
};

}  // namespace trimlex::batch
