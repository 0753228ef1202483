/*
 * Shows an operation's progress as a line redrawn in place on a terminal, or as plain lines at new
 * tenths elsewhere. Begin resets the state, At keeps the clamped percentage and decides whether to
 * print, and End draws the kept value once more and closes the line. Say ends a drawn line first,
 * so that its text starts on a fresh one.
 */
#include "batch/progress.h"

#include <algorithm>

namespace trimlex::batch {

namespace {
constexpr int kBarWidth = 24;
constexpr auto kRedraw = std::chrono::milliseconds(100);
}  // namespace

void Progress::Begin(const std::string& what, long totalBytes) {
  what_ = what;
  total_ = totalBytes;
  drawn_ = false;
  lastTenth_ = -1;
  percent_ = 0;
  start_ = std::chrono::steady_clock::now();
  lastDraw_ = {};
}

std::string Progress::Trailing() const {
  return trailer_.empty() ? "" : "  (" + trailer_ + ")";
}

void Progress::Draw(double percent) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const long done = static_cast<long>(total_ * percent / 100.0);
  const double rate = seconds > 0 ? done / seconds : 0;
  const double left = rate > 0 ? (total_ - done) / rate : 0;
  const int filled = static_cast<int>(kBarWidth * percent / 100.0);
  std::fprintf(out_, "\r%-12s [%s%s] %3.0f%%  %ld/%ld bytes  %.0f B/s  %.0f s left%s\x1b[K",
               what_.c_str(), std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(kBarWidth - filled), '.').c_str(), percent, done,
               total_, rate, left, Trailing().c_str());
  std::fflush(out_);
  drawn_ = true;
}

void Progress::At(double percent) {
  if (quiet_) return;
  // Draw sizes both halves of the bar from this value; outside 0 to 100 one of them would get a
  // negative length.
  percent_ = std::clamp(percent, 0.0, 100.0);
  if (tty_) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < kRedraw) return;
    lastDraw_ = now;
    Draw(percent_);
    return;
  }
  const int tenth = static_cast<int>(percent_ / 10);
  // A step from 12 to 37.5 prints 30% and skips 20%; a percentage that falls back prints nothing.
  if (tenth <= lastTenth_) return;
  lastTenth_ = tenth;
  std::fprintf(out_, "%s %d%%%s\n", what_.c_str(), tenth * 10, Trailing().c_str());
  std::fflush(out_);
}

void Progress::End() {
  if (quiet_ || !drawn_) return;
  // At may have skipped the latest value because it came too soon after a draw.
  Draw(percent_);
  std::fputc('\n', out_);
  drawn_ = false;
}

void Progress::Say(const std::string& line) {
  if (drawn_) End();
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

}  // namespace trimlex::batch
