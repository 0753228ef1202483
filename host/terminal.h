#pragma once
// The real terminal, through ncursesw: it shows the Screen and turns the terminal's input into
// PC key codes. Only this file's implementation knows curses.

#include <termios.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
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
  int pair = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};
CellStyle StyleFor(uint8_t attr, ColourMode mode);

// What an async-signal-safe restore needs: the terminal settings from before start-up and the
// bytes that leave the alternate screen, show the cursor and reset the attributes.
struct TerminalReset {
  int fd = -1;
  termios saved{};
  std::array<char, 256> bytes{};
  size_t length = 0;
};

class Terminal : public Display, public Keyboard {
 public:
  // Starts curses on the terminal behind inFd/outFd with terminal type `type` ($TERM when
  // null). Null when the terminal cannot be used.
  static std::unique_ptr<Terminal> Start(int inFd, int outFd, const char* type = nullptr);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Draws the changed cells and the cursor. While the terminal is smaller than the Screen it
  // shows a notice to enlarge it and waits until it is large enough.
  void Flush(Screen& screen) override;
  bool KeyPressed() override;
  uint8_t TakeKey() override;

  int InputFd() const { return inFd_; }
  // Takes and decodes what the terminal has sent; acts on a change of the terminal's size.
  void ReadInput();
  // Gives the terminal back as it was before start-up (the program goes or is suspended).
  void Restore();
  // Takes the terminal again after Restore and redraws it whole.
  void Resume();
  const TerminalReset& Reset() const { return reset_; }

 private:
  Terminal(int inFd, FILE* in, FILE* out);
  bool Setup(const char* type);
  void ReadBatch(std::vector<TermInput>& batch, bool& resized);
  bool TooSmall() const;
  void WaitForSize();
  void DrawCell(int x, int y, uint8_t ch, uint8_t attr);

  int inFd_;
  FILE* in_;
  FILE* out_;
  ::screen* term_ = nullptr;
  bool active_ = false;
  bool fullRedraw_ = true;
  int cursorShown_ = -1;  // curs_set state: -1 unknown
  ColourMode colours_ = ColourMode::kMono;
  Screen* screen_ = nullptr;
  std::deque<uint8_t> keys_;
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
