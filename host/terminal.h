#pragma once
// The real terminal, through ncursesw: it shows the Screen and turns the terminal's input into
// PC key codes. Only this file's implementation knows curses.

#include <termios.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/display.h"
#include "host/key_decoder.h"
#include "host/keyboard.h"
#include "host/speaker.h"

struct screen;  // the terminal library's own

namespace trimlex {

// How PC colours are shown on a terminal with a given number of colours and colour pairs.
enum class ColourMode {
  kMono,     // no colours: bright text bold, a coloured background reversed
  kEight,    // 8 colours, 64 pairs numbered bg * 8 + fg; bright foregrounds bold
  kSixteen,  // 16 or more colours, 128 pairs numbered bg * 16 + fg
};
ColourMode ChooseColourMode(int colours, int pairs);

// The curses colour number of a PC colour: PC numbers are in BGR bit order, curses in RGB.
constexpr int CursesColour(int pc) {
  return (pc & 0x0A) | ((pc & 1) << 2) | ((pc & 4) >> 2);
}

// How one attribute byte is drawn.
struct CellStyle {
  int Pair = 0;
  bool Bold = false;
  bool Blink = false;
  bool Reverse = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};
CellStyle StyleFor(uint8_t attr, ColourMode mode);

// What an async-signal-safe restore needs: the terminal settings from before start-up and the
// bytes that leave the alternate screen (or, on a terminal without one, clear the screen), show
// the cursor and reset the attributes.
struct TerminalReset {
  int Fd = -1;
  termios Saved{};
  std::array<char, 256> Bytes{};
  size_t Length = 0;
};

// Why the Screen cannot be drawn on the terminal behind inFd/outFd with terminal type `type`
// ($TERM when null), as a message for the user; empty when it can. Draws nothing.
std::string TerminalProblem(int inFd, int outFd, const char* type = nullptr);

class Terminal : public Display, public Keyboard {
 public:
  // Starts curses on the terminal behind inFd/outFd with terminal type `type` ($TERM when
  // null). Null when the terminal cannot be used; `problem`, when given, then says why (see
  // TerminalProblem) before anything is drawn.
  static std::unique_ptr<Terminal> Start(int inFd, int outFd, const char* type = nullptr,
                                         std::string* problem = nullptr);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Draws the changed cells and the cursor. While the terminal is smaller than the Screen it
  // shows a notice to enlarge it instead and returns at once: the program goes on behind the
  // notice, and the Screen is drawn in full when the terminal is large enough again.
  void Flush(Screen& screen) override;
  // Keys typed while the notice shows stay queued until the Screen is back.
  bool KeyPressed() override;
  uint8_t TakeKey() override;

  int InputFd() const { return inFd_; }
  // Takes and decodes what the terminal has sent; acts on a change of the terminal's size.
  void ReadInput();
  // Gives the terminal back as it was before start-up (the program goes or is suspended); a
  // terminal without an alternate screen is left cleared with the cursor at the top.
  void Restore();
  // Takes the terminal again after Restore and redraws it whole.
  void Resume();
  // Draws the last flushed Screen again in full, or the notice when the terminal is too small
  // (its size changed).
  void Redraw();
  const TerminalReset& Reset() const { return reset_; }

 private:
  Terminal(int inFd, FILE* in, FILE* out);
  static std::unique_ptr<Terminal> Open(int inFd, int outFd, const char* type);
  bool Setup(const char* type);
  void ReadBatch(std::vector<TermInput>& batch, bool& resized);
  bool TakeInput();
  void MarkStale();
  bool TooSmall() const;
  void ShowNotice();
  void DrawCell(int x, int y, uint8_t ch, uint8_t attr);

  int inFd_;
  FILE* in_;
  FILE* out_;
  ::screen* term_ = nullptr;
  bool active_ = false;
  bool fullRedraw_ = true;
  bool noticeShown_ = false;
  int cursorShown_ = -1;  // curs_set state: -1 unknown
  ColourMode colours_ = ColourMode::kMono;
  Screen* screen_ = nullptr;
  std::deque<uint8_t> keys_;
  std::string clearOnLeave_;  // written after endwin; empty with an alternate screen
  TerminalReset reset_;
};

// The speaker on a terminal: the bell when a tone starts after silence, so an alert of several
// tones rings once.
class TerminalSpeaker : public Speaker {
 public:
  void Sound(int hz) override;
  void NoSound() override { sounding_ = false; }

 private:
  bool sounding_ = false;
};

}  // namespace trimlex
