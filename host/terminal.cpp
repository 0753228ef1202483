#include "host/terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/cp437.h"
#include "host/escape.h"
#include "host/screen.h"
#include "host/signals.h"

namespace trimlex {

namespace {

// Escape delay: long enough for a key's sequence to arrive whole, short enough that Esc alone
// answers at once.
constexpr int kEscDelayMs = 25;

// Every non-ASCII glyph needs a UTF-8 code set; without one it would draw blank.
void UseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// A string capability of the terminal, without its padding ("$<5>"): the bytes are written
// raw, not through the terminal library, and a terminal emulator needs no delays.
std::string Capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    const char* end = p[0] == '$' && p[1] == '<' ? std::strchr(p, '>') : nullptr;
    if (end != nullptr && std::strspn(p + 2, "0123456789.*/") == static_cast<size_t>(end - p - 2)) {
      p = end;
    } else {
      out += *p;
    }
  }
  return out;
}

void AppendBytes(TerminalReset& reset, const std::string& bytes) {
  if (reset.Length + bytes.size() > reset.Bytes.size()) return;
  std::memcpy(reset.Bytes.data() + reset.Length, bytes.data(), bytes.size());
  reset.Length += bytes.size();
}

}  // namespace

ColourMode ChooseColourMode(int colours, int pairs) {
  if (colours >= 16 && pairs >= 128) return ColourMode::kSixteen;
  if (colours >= 8 && pairs >= 64) return ColourMode::kEight;
  return ColourMode::kMono;
}

CellStyle StyleFor(uint8_t attr, ColourMode mode) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  CellStyle s;
  s.Blink = (attr & 0x80) != 0;
  switch (mode) {
    case ColourMode::kSixteen:
      s.Pair = bg * 16 + fg;
      break;
    case ColourMode::kEight:
      s.Pair = bg * 8 + (fg & 7);
      s.Bold = (fg & 8) != 0;
      break;
    case ColourMode::kMono:
      s.Bold = (fg & 8) != 0;
      s.Reverse = bg != 0;
      break;
  }
  return s;
}

std::string TerminalProblem(int inFd, int outFd, const char* type) {
  if (!isatty(inFd) || !isatty(outFd)) return "needs a terminal for its input and output";
  if (type == nullptr) type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') return "no terminal description: TERM is not set";
  const std::string shown = "TERM=" + EscapeControls(type);
  TERMINAL* const previous = cur_term;
  int error = 0;
  if (setupterm(type, outFd, &error) != OK) return "no usable terminal description for " + shown;
  const char* cup = tigetstr("cup");
  const bool addressing = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  set_curterm(previous);
  if (!addressing) return shown + " names a terminal without cursor addressing";
  return {};
}

std::unique_ptr<Terminal> Terminal::Start(int inFd, int outFd, const char* type,
                                          std::string* problem) {
  std::string why = TerminalProblem(inFd, outFd, type);
  std::unique_ptr<Terminal> t = why.empty() ? Open(inFd, outFd, type) : nullptr;
  if (t == nullptr && why.empty()) why = "the terminal could not be started";
  if (problem != nullptr) *problem = why;
  return t;
}

std::unique_ptr<Terminal> Terminal::Open(int inFd, int outFd, const char* type) {
  UseUtf8Locale();
  const int inCopy = dup(inFd);
  const int outCopy = dup(outFd);
  FILE* in = inCopy >= 0 ? fdopen(inCopy, "r") : nullptr;
  FILE* out = outCopy >= 0 ? fdopen(outCopy, "w") : nullptr;
  if (in == nullptr || out == nullptr) {
    if (in != nullptr) std::fclose(in);
    if (out != nullptr) std::fclose(out);
    if (in == nullptr && inCopy >= 0) close(inCopy);
    if (out == nullptr && outCopy >= 0) close(outCopy);
    return nullptr;
  }
  std::unique_ptr<Terminal> t(new Terminal(inFd, in, out));
  if (!t->Setup(type)) return nullptr;
  return t;
}

Terminal::Terminal(int inFd, FILE* in, FILE* out) : inFd_(inFd), in_(in), out_(out) {
  reset_.Fd = fileno(out_);
}

bool Terminal::Setup(const char* type) {
  if (tcgetattr(reset_.Fd, &reset_.Saved) != 0) return false;
  term_ = newterm(type, out_, in_);
  if (term_ == nullptr) return false;
  set_term(term_);
  active_ = true;
  noecho();
  cbreak();  // not raw: Ctrl-C, Ctrl-\ and Ctrl-Z keep their signals
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(kEscDelayMs);
  if (has_colors() && start_color() == OK) {
    // Pair 0 is black on black like every other pair bg * n + fg.
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    colours_ = ChooseColourMode(COLORS, COLOR_PAIRS);
    const int fgCount = colours_ == ColourMode::kSixteen ? 16 : 8;
    if (colours_ != ColourMode::kMono) {
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < fgCount; ++fg)
          if (bg * fgCount + fg != 0)
            init_pair(static_cast<short>(bg * fgCount + fg), static_cast<short>(CursesColour(fg)),
                      static_cast<short>(CursesColour(bg)));
    }
  }
  // Descriptions such as screen-256color lack the modified function keys.
  for (const KeySequence& k : ModifiedFunctionKeySequences())
    if (key_defined(k.Sequence) == 0) define_key(k.Sequence, k.KeyCode);
  // Without an alternate screen the program's screen stays on the terminal when it is given
  // back: it is cleared, so the cursor waits at the top and the shell overwrites nothing.
  const std::string alternateOff = Capability("rmcup");
  if (alternateOff.empty()) clearOnLeave_ = Capability("clear");
  for (const std::string& bytes :
       {alternateOff, Capability("cnorm"), Capability("sgr0"), Capability("rmkx"), clearOnLeave_})
    AppendBytes(reset_, bytes);
  return true;
}

Terminal::~Terminal() {
  Restore();
  if (term_ != nullptr) delscreen(term_);
  std::fclose(in_);
  std::fclose(out_);
}

void Terminal::Restore() {
  if (!active_) return;
  endwin();
  (void)!write(reset_.Fd, clearOnLeave_.data(), clearOnLeave_.size());
  active_ = false;
}

void Terminal::Resume() {
  active_ = true;
  reset_prog_mode();
  Redraw();
}

void Terminal::Redraw() {
  MarkStale();
  if (screen_ != nullptr) Flush(*screen_);
}

// What is on the terminal no longer shows the Screen: the next flush draws it all again.
void Terminal::MarkStale() {
  fullRedraw_ = true;
  noticeShown_ = false;
}

bool Terminal::TooSmall() const {
  return getmaxx(stdscr) < kScreenCols || getmaxy(stdscr) < kScreenRows;
}

// Drawn once per size; the last column stays free, so the notice never wraps or scrolls.
void Terminal::ShowNotice() {
  if (noticeShown_) return;
  noticeShown_ = true;
  const int cols = getmaxx(stdscr);
  const std::string notice = "Please enlarge the terminal to " + std::to_string(kScreenCols) +
                             " x " + std::to_string(kScreenRows) + " (now " + std::to_string(cols) +
                             " x " + std::to_string(getmaxy(stdscr)) + ")";
  werase(stdscr);
  if (cols > 1) mvwaddnstr(stdscr, 0, 0, notice.c_str(), cols - 1);
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
}

void Terminal::DrawCell(int x, int y, uint8_t ch, uint8_t attr) {
  const CellStyle style = StyleFor(attr, colours_);
  attr_t a = A_NORMAL;
  if (style.Bold) a |= A_BOLD;
  if (style.Blink) a |= A_BLINK;
  if (style.Reverse) a |= A_REVERSE;
  const wchar_t glyph[2] = {static_cast<wchar_t>(kCp437[ch]), L'\0'};
  cchar_t cell;
  setcchar(&cell, glyph, a, static_cast<short>(style.Pair), nullptr);
  mvwadd_wch(stdscr, y - 1, x - 1, &cell);
}

void Terminal::Flush(Screen& screen) {
  screen_ = &screen;
  if (!active_) return;
  if (TakeResize()) MarkStale();
  // Curses takes a new size of the terminal in its input routine.
  if (fullRedraw_) TakeInput();
  if (TooSmall()) {
    ShowNotice();
    return;
  }
  if (!screen.Dirty() && !fullRedraw_) return;
  if (fullRedraw_) {
    screen.MarkAllDirty();
    clearok(curscr, TRUE);
    fullRedraw_ = false;
  }
  for (int y = 1; y <= kScreenRows; ++y) {
    if (!screen.RowDirty(y)) continue;
    for (int x = screen.DirtyFirst(y); x <= screen.DirtyLast(y); ++x) {
      const Cell c = screen.At(x, y);
      DrawCell(x, y, c.Ch, c.Attr);
    }
  }
  const int shown = screen.CursorVisible() ? 1 : 0;
  if (shown != cursorShown_) {
    curs_set(shown);
    cursorShown_ = shown;
  }
  wmove(stdscr, screen.CursorY() - 1, screen.CursorX() - 1);
  screen.ClearDirty();
  wnoutrefresh(stdscr);
  doupdate();
}

void Terminal::ReadBatch(std::vector<TermInput>& batch, bool& resized) {
  wint_t ch = 0;
  for (;;) {
    const int r = wget_wch(stdscr, &ch);
    if (r == ERR) return;
    if (r == KEY_CODE_YES && ch == KEY_RESIZE) {
      resized = true;
      continue;
    }
    batch.push_back(TermInput{static_cast<int>(ch), r == KEY_CODE_YES});
  }
}

// Queues the keys the terminal has sent; true when its size changed.
bool Terminal::TakeInput() {
  std::vector<TermInput> batch;
  bool resized = false;
  ReadBatch(batch, resized);
  for (uint8_t code : DecodeKeys(batch))
    keys_.push_back(code);
  if (resized) MarkStale();
  return resized;
}

void Terminal::ReadInput() {
  if (active_ && TakeInput() && screen_ != nullptr) Flush(*screen_);
}

bool Terminal::KeyPressed() {
  if (keys_.empty() || TooSmall()) ReadInput();
  return !keys_.empty() && !TooSmall();
}

uint8_t Terminal::TakeKey() {
  if (keys_.empty() || TooSmall()) return 0;
  const uint8_t code = keys_.front();
  keys_.pop_front();
  return code;
}

void TerminalSpeaker::Sound(int) {
  if (!sounding_) beep();
  sounding_ = true;
}

}  // namespace trimlex
