#include "batch/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace trimlex::batch {

namespace {

constexpr int kBarWidth = 24;
constexpr int kShortestBar = 10;
// The widest step name, "blank check": the bars of the steps line up.
constexpr size_t kNameWidth = 11;
constexpr auto kRedraw = std::chrono::milliseconds(100);
// Where the width cannot be asked of the terminal.
constexpr int kDefaultWidth = 80;

int TerminalWidth(std::FILE* out) {
  winsize size{};
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

// The fields of a counted line after its name and percentage.
enum Field : unsigned { kCount = 1, kRate = 2, kLeft = 4, kTrailer = 8 };
// What a counted line shows, from the widest down: a narrow terminal drops the rate first, then
// the time left and the bar's width; then the bar, for the bytes and the lot's tally; where
// not even the tally fits, the bar comes back in its place.
struct Level {
  unsigned Fields;
  bool Bar;
};
constexpr Level kLevels[] = {
    {kCount | kRate | kLeft | kTrailer, true},
    {kCount | kLeft | kTrailer, true},
    {kCount | kTrailer, true},
    {kTrailer, true},
    {kCount | kTrailer, false},
    {kTrailer, false},
    {kCount, true},
    {0, true},
};

// The longest line that leaves the terminal's last column free: a line that fills the width
// wraps on some terminals, and its next redraw then scrolls.
size_t Room(int width) {
  return static_cast<size_t>(std::max(width, 2) - 1);
}

std::string Cut(std::string line, int width) {
  if (line.size() > Room(width)) line.resize(Room(width));
  return line;
}

std::string Padded(const std::string& what) {
  std::string head = what;
  if (head.size() < kNameWidth) head.resize(kNameWidth, ' ');
  return head;
}

// The lot's tally at the end of a line; nothing without one.
std::string Tallied(const std::string& trailer) {
  return trailer.empty() ? "" : "  (" + trailer + ")";
}

}  // namespace

Progress::Progress(std::FILE* out, bool quiet, bool terminal)
    : Progress(out, quiet, terminal, std::chrono::steady_clock::now,
               [out] { return TerminalWidth(out); }) {}

Progress::Progress(std::FILE* out, bool quiet, bool terminal, Now now, Width width)
    : out_(out), quiet_(quiet), tty_(terminal), now_(std::move(now)), width_(std::move(width)) {}

void Progress::Begin(const std::string& what, long totalBytes) {
  what_ = what;
  total_ = std::max(0L, totalBytes);
  done_ = 0;
  active_ = true;
  lastTenth_ = -1;
  start_ = now_();
  if (watcher_ != nullptr) return watcher_->Begun(*this);
  if (!quiet_ && tty_) Draw();
}

std::string Progress::CountedLine(int width, double seconds) const {
  const long done = std::min(done_, total_);
  const int percent = static_cast<int>(100 * done / total_);
  const double rate = seconds > 0 ? done / seconds : 0;
  const auto line = [&](unsigned fields, int bar) {
    std::string text = Padded(what_);
    if (bar > 0) {
      const auto filled = static_cast<size_t>(bar * done / total_);
      text += " [" + std::string(filled, '#') +
              std::string(static_cast<size_t>(bar) - filled, '.') + "]";
    }
    char shown[8];
    std::snprintf(shown, sizeof shown, " %3d%%", percent);
    text += shown;
    if (fields & kCount)
      text += "  " + std::to_string(done) + "/" + std::to_string(total_) + " bytes";
    if (fields & kRate) text += "  " + std::to_string(static_cast<long>(rate)) + " B/s";
    if ((fields & kLeft) && rate > 0)
      text += "  " + std::to_string(static_cast<long>((total_ - done) / rate + 0.5)) + " s left";
    if (fields & kTrailer) text += Tallied(trailer_);
    return text;
  };
  for (const Level& level : kLevels) {
    const std::string bare = line(level.Fields, 0);
    if (!level.Bar) {
      if (bare.size() <= Room(width)) return bare;
      continue;
    }
    const long spare = static_cast<long>(Room(width)) - static_cast<long>(bare.size()) - 3;
    if (spare >= kShortestBar)
      return line(level.Fields, static_cast<int>(std::min<long>(spare, kBarWidth)));
  }
  return Cut(line(0, 0), width);
}

std::string Progress::TimedLine(int width, double seconds) const {
  const std::string line = what_ + " ... " + std::to_string(static_cast<long>(seconds)) + " s";
  const std::string tallied = line + Tallied(trailer_);
  return Cut(tallied.size() <= Room(width) ? tallied : line, width);
}

std::string Progress::Line(int width) const {
  if (!active_) return "";
  const double seconds = std::chrono::duration<double>(now_() - start_).count();
  return total_ > 0 ? CountedLine(width, seconds) : TimedLine(width, seconds);
}

void Progress::Draw() {
  const std::string line = Line(width_());
  lastDraw_ = now_();
  if (drawn_ && line == shown_) return;
  std::fprintf(out_, "\r%s\x1b[K", line.c_str());
  std::fflush(out_);
  shown_ = line;
  drawn_ = true;
}

void Progress::Sent(long bytes) {
  done_ += std::max(0L, bytes);
  if (watcher_ != nullptr) return watcher_->Moved(*this);
  if (quiet_ || total_ == 0) return;
  if (tty_) {
    Tick();
    return;
  }
  const int tenth = static_cast<int>(10 * std::min(done_, total_) / total_);
  if (tenth <= lastTenth_) return;
  lastTenth_ = tenth;
  std::fprintf(out_, "%s %d%%%s\n", what_.c_str(), tenth * 10, Tallied(trailer_).c_str());
  std::fflush(out_);
}

void Progress::Tick() {
  if (watcher_ != nullptr) {
    if (active_) watcher_->Moved(*this);
    return;
  }
  if (quiet_ || !tty_ || !active_ || now_() - lastDraw_ < kRedraw) return;
  Draw();
}

void Progress::End() {
  if (watcher_ != nullptr && active_) watcher_->Ended(*this);
  if (drawn_ && active_) {
    Draw();
    std::fputc('\n', out_);
    drawn_ = false;
  }
  active_ = false;
}

void Progress::Say(const std::string& line) {
  if (watcher_ != nullptr) return watcher_->Said(line);
  if (drawn_) {
    std::fputc('\n', out_);
    drawn_ = false;
  }
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

}  // namespace trimlex::batch
