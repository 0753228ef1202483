#include "host/terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <string>

#include "host/cp437.h"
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

void AppendCapability(TerminalReset& reset, const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  const size_t n = std::strlen(s);
  if (reset.length + n > reset.bytes.size()) return;
  std::memcpy(reset.bytes.data() + reset.length, s, n);
  reset.length += n;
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
  s.blink = (attr & 0x80) != 0;
  switch (mode) {
    case ColourMode::kSixteen:
      s.pair = bg * 16 + fg;
      break;
    case ColourMode::kEight:
      s.pair = bg * 8 + (fg & 7);
      s.bold = (fg & 8) != 0;
      break;
    case ColourMode::kMono:
      s.bold = (fg & 8) != 0;
      s.reverse = bg != 0;
      break;
  }
  return s;
}

std::unique_ptr<Terminal> Terminal::Start(int inFd, int outFd, const char* type) {
  if (!isatty(inFd) || !isatty(outFd)) return nullptr;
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
  reset_.fd = fileno(out_);
}

bool Terminal::Setup(const char* type) {
  if (tcgetattr(reset_.fd, &reset_.saved) != 0) return false;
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
    if (key_defined(k.sequence) == 0) define_key(k.sequence, k.keyCode);
  AppendCapability(reset_, "rmcup");
  AppendCapability(reset_, "cnorm");
  AppendCapability(reset_, "sgr0");
  AppendCapability(reset_, "rmkx");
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
  active_ = false;
}

void Terminal::Resume() {
  active_ = true;
  reset_prog_mode();
  fullRedraw_ = true;
  if (screen_ != nullptr) Flush(*screen_);
}

bool Terminal::TooSmall() const {
  return getmaxx(stdscr) < kScreenCols || getmaxy(stdscr) < kScreenRows;
}

void Terminal::WaitForSize() {
  std::vector<TermInput> dropped;
  while (TooSmall()) {
    // Keys typed while the screen cannot be seen are dropped: they would act on it blind.
    const std::string notice = "Please enlarge the terminal to " + std::to_string(kScreenCols) +
                               " x " + std::to_string(kScreenRows) + " (now " +
                               std::to_string(getmaxx(stdscr)) + " x " +
                               std::to_string(getmaxy(stdscr)) + ")";
    werase(stdscr);
    mvwaddnstr(stdscr, 0, 0, notice.c_str(), getmaxx(stdscr) - 1);
    wnoutrefresh(stdscr);
    doupdate();
    pollfd pfd{inFd_, POLLIN, 0};
    poll(&pfd, 1, -1);
    ServiceSignals();
    bool resized = false;
    dropped.clear();
    ReadBatch(dropped, resized);
  }
  fullRedraw_ = true;
}

void Terminal::DrawCell(int x, int y, uint8_t ch, uint8_t attr) {
  const CellStyle style = StyleFor(attr, colours_);
  attr_t a = A_NORMAL;
  if (style.bold) a |= A_BOLD;
  if (style.blink) a |= A_BLINK;
  if (style.reverse) a |= A_REVERSE;
  const wchar_t glyph[2] = {static_cast<wchar_t>(kCp437[ch]), L'\0'};
  cchar_t cell;
  setcchar(&cell, glyph, a, static_cast<short>(style.pair), nullptr);
  mvwadd_wch(stdscr, y - 1, x - 1, &cell);
}

void Terminal::Flush(Screen& screen) {
  screen_ = &screen;
  if (!active_ || (!screen.Dirty() && !fullRedraw_)) return;
  if (TooSmall()) WaitForSize();
  if (fullRedraw_) {
    screen.MarkAllDirty();
    clearok(curscr, TRUE);
    fullRedraw_ = false;
  }
  for (int y = 1; y <= kScreenRows; ++y) {
    if (!screen.RowDirty(y)) continue;
    for (int x = screen.DirtyFirst(y); x <= screen.DirtyLast(y); ++x) {
      const Cell c = screen.At(x, y);
      DrawCell(x, y, c.ch, c.attr);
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

void Terminal::ReadInput() {
  if (!active_) return;
  std::vector<TermInput> batch;
  bool resized = false;
  ReadBatch(batch, resized);
  for (uint8_t code : DecodeKeys(batch))
    keys_.push_back(code);
  if (resized) {
    fullRedraw_ = true;
    if (screen_ != nullptr) Flush(*screen_);
  }
}

bool Terminal::KeyPressed() {
  if (keys_.empty()) ReadInput();
  return !keys_.empty();
}

uint8_t Terminal::TakeKey() {
  if (keys_.empty()) return 0;
  const uint8_t code = keys_.front();
  keys_.pop_front();
  return code;
}

void TerminalSpeaker::Sound(int) {
  if (!sounding_) beep();
  sounding_ = true;
}

}  // namespace trimlex
