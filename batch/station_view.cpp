/*
 * Keeps a block of status lines rewritten in place on a terminal, or prints plain titled lines
 * elsewhere. Step, Say, Lot and Note take the mutex and then call Erase, Redraw and Plain, which
 * lock nothing and rely on the caller holding it. Erase and Redraw share drawn_, the count of
 * board lines above the cursor, so other output to the terminal has to come between the two.
 */
#include "batch/station_view.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>

namespace trimlex::batch {

namespace {

constexpr long kRedrawMs = 100;
constexpr int kDefaultWidth = 80;

long NowMs() {
  // A steady clock keeps the redraw interval right when the system time is changed.
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
}

int WidthOf(std::FILE* out) {
  winsize size{};
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

// A line that leaves the terminal's last column free (one that fills it wraps on some).
std::string Fitted(std::string line, int width) {
  // Width 80 gives 79 characters; the floor of 2 keeps room at 1 or more, so the cast never wraps
  // a negative. A wrapped line would take two rows and make drawn_ too small.
  const auto room = static_cast<size_t>(std::max(width, 2) - 1);
  if (line.size() > room) line.resize(room);
  return line;
}

}  // namespace

std::string LotLine(const LotTally& t) {
  const int judged = t.Passed + t.Failed;
  std::string line = "passed " + std::to_string(t.Passed) + ", failed " + std::to_string(t.Failed) +
                     ", left " + std::to_string(t.Left());
  // Whole percent, rounded down: 2 passed and 1 failed give 66%. With nothing judged yet there is
  // no yield, which also avoids dividing by zero.
  if (judged > 0) line += ", yield " + std::to_string(100 * t.Passed / judged) + "%";
  return line;
}

StationView::StationView(std::FILE* out, bool terminal, std::vector<std::string> titles, bool quiet)
    : out_(out), tty_(terminal), quiet_(quiet) {
  size_t widest = 0;
  for (const std::string& t : titles)
    widest = std::max(widest, t.size());
  for (std::string& t : titles) {
    // Padding to the widest title lines up the steps; Plain strips it again.
    t.resize(widest, ' ');
    rows_.push_back({std::move(t), "", ""});
  }
}

std::vector<std::string> StationView::Board(int width) const {
  std::vector<std::string> lines;
  for (const Row& r : rows_) {
    std::string line = r.Title + "  " + (r.Step.empty() ? "idle" : r.Step);
    if (!r.Result.empty()) line += "  | last: " + r.Result;
    lines.push_back(Fitted(line, width));
  }
  if (lot_) lines.push_back(Fitted("lot: " + LotLine(*lot_), width));
  return lines;
}

void StationView::Erase() {
  // Terminals take a cursor-up of 0 as 1, which would wipe a line that is not the board's.
  if (drawn_ == 0) return;
  std::fprintf(out_, "\x1b[%zuA\r\x1b[J", drawn_);
  drawn_ = 0;
}

void StationView::Redraw() {
  Erase();
  const std::vector<std::string> lines = Board(WidthOf(out_));
  for (const std::string& line : lines)
    std::fprintf(out_, "%s\x1b[K\n", line.c_str());
  drawn_ = lines.size();
  lastDrawMs_ = NowMs();
  std::fflush(out_);
}

void StationView::Plain(size_t slot, const std::string& line) {
  std::fprintf(out_, "%s: %s\n",
               rows_[slot].Title.substr(0, rows_[slot].Title.find_last_not_of(' ') + 1).c_str(),
               line.c_str());
  std::fflush(out_);
}

void StationView::Step(size_t slot, const std::string& step, bool now) {
  const std::lock_guard lock(mutex_);
  rows_[slot].Step = step;
  if (!tty_) {
    if (now && !step.empty() && !quiet_) Plain(slot, step);
    return;
  }
  // A step that comes too soon is only stored; the next redraw shows it.
  if (now || NowMs() - lastDrawMs_ >= kRedrawMs) Redraw();
}

void StationView::Say(size_t slot, const std::string& line, bool failure,
                      const std::string& result) {
  const std::lock_guard lock(mutex_);
  // Stored before the quiet test, so the board shows a result whose line is not said.
  if (!result.empty()) rows_[slot].Result = result;
  if (line.empty() || (quiet_ && !failure)) {
    if (tty_) Redraw();
    return;
  }
  if (!tty_) return Plain(slot, line);
  // The line takes the board's place and the board is drawn again below it.
  Erase();
  Plain(slot, line);
  Redraw();
}

void StationView::Lot(const LotTally& tally) {
  const std::lock_guard lock(mutex_);
  lot_ = tally;
  if (tty_) Redraw();
}

void StationView::Note(const std::string& line) {
  const std::lock_guard lock(mutex_);
  if (tty_) Erase();
  std::fprintf(out_, "%s\n", line.c_str());
  if (tty_) Redraw();
  std::fflush(out_);
}

}  // namespace trimlex::batch
