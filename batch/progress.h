#pragma once
// The progress of a batch chip command on standard error. On a terminal one line redrawn in place
// (carriage return, the line, clear to its end), fitted to the terminal's width: a step that
// sends or receives records shows the bytes done of the bytes it has to move (a bar, the
// percentage, the bytes, the rate and the time left); a step with nothing to count (blank check,
// erase, security) shows its name and the time it has taken. Elsewhere a plain line at every
// tenth of a counted step; nothing when quiet.

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace trimlex::batch {

struct Progress {
  // Where the progress of a station's slot goes instead of `out`: each change is handed on (to
  // the station's view and event stream) and nothing is drawn.
  struct Watcher {
    virtual ~Watcher() = default;
    virtual void Begun(const Progress& p) = 0;
    virtual void Moved(const Progress& p) = 0;  // bytes sent, or time passed
    virtual void Ended(const Progress& p) = 0;
    virtual void Said(const std::string& line) = 0;
  };

  using TimePoint = std::chrono::steady_clock::time_point;
  // The time now, and the columns of the terminal the line is drawn on.
  using Now = std::function<TimePoint()>;
  using Width = std::function<int()>;

  // The steady clock, and the width of the terminal `out` is.
  Progress(std::FILE* out, bool quiet, bool terminal);
  Progress(std::FILE* out, bool quiet, bool terminal, Now now, Width width);

  // A step begins; with `totalBytes` above 0 its bytes are counted against that total, else its
  // time is shown.
  void Begin(const std::string& what, long totalBytes);
  // Bytes of the step sent (or received).
  void Sent(long bytes);
  // Time has passed: the line of the step under way is redrawn (at most ten times a second).
  void Tick();
  void End();
  // A line of its own (an error, a tally), after the progress line if one is drawn.
  void Say(const std::string& line);
  // A text every progress line ends with from now on (a lot's tally); none when empty.
  void Trailer(const std::string& text) { trailer_ = text; }

  // The progress line as it stands, at most `width` - 1 columns long.
  std::string Line(int width) const;
  // From now on every change goes to `watcher` (none: drawn on `out` again).
  void WatchedBy(Watcher* watcher) { watcher_ = watcher; }
  const std::string& Step() const { return what_; }
  long Total() const { return total_; }
  long Done() const { return done_; }

 private:
  void Draw();
  std::string CountedLine(int width, double seconds) const;
  std::string TimedLine(int width, double seconds) const;

  std::FILE* out_;
  bool quiet_;
  bool tty_;
  Now now_;
  Width width_;
  std::string what_;
  std::string trailer_;
  long total_ = 0;
  long done_ = 0;
  bool active_ = false;  // between Begin and End
  bool drawn_ = false;   // the line is on the terminal, not yet ended
  std::string shown_;    // the line last drawn
  int lastTenth_ = -1;
  TimePoint start_{}, lastDraw_{};
  Watcher* watcher_ = nullptr;
};

}  // namespace trimlex::batch
