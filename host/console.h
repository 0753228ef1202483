#pragma once
// Console services on top of the Screen: the current window, the text attribute, the cursor,
// writing and clearing, the keyboard, the speaker and timed waits. Positions passed to GotoXY
// and reported by WhereX/WhereY are relative to the current window, 1-based.
//
// Every byte written is drawn as its CP437 glyph: control bytes included, so text from files or
// the serial line can never move the cursor or reach the terminal raw. Line ends are written
// only through NewLine/WriteLn.
//
// Before every wait (a delay, a key wait, a key-pressed test) the Screen is flushed to the
// display, so nothing the user should see waits for a later event.

#include <cstdint>
#include <string_view>

#include "host/clock.h"
#include "host/palette.h"
#include "host/pauses.h"
#include "host/screen.h"

namespace trimlex {

class Display;
class Keyboard;
class Speaker;

struct WindowRect {
  int X1 = 1, Y1 = 1, X2 = kScreenCols, Y2 = kScreenRows;
  int Width() const { return X2 - X1 + 1; }
  int Height() const { return Y2 - Y1 + 1; }
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

class Console : public Pauses {
 public:
  Console(Screen& screen, Display& display, Keyboard& keyboard, Clock& clock, Speaker& speaker);

  Screen& screen() { return screen_; }
  Clock& clock() { return clock_; }

  // Window: absolute corners; an invalid rectangle is ignored. The cursor goes to its (1, 1).
  void Window(int x1, int y1, int x2, int y2);
  void FullScreen() { Window(1, 1, kScreenCols, kScreenRows); }
  WindowRect CurrentWindow() const { return window_; }

  // Attribute. TextColor n: foreground n & 15, blinking when any of bits 4-7 of n is set.
  // TextBackground n: background n & 7.
  void TextColor(int colour);
  void TextColor(Colour colour) { TextColor(ColourNumber(colour)); }
  void TextColor(Blinking colour) { TextColor(ColourNumber(colour)); }
  void TextBackground(int colour);
  void TextBackground(Colour colour) { TextBackground(ColourNumber(colour)); }
  uint8_t TextAttr() const { return attr_; }
  void SetTextAttr(uint8_t attr) { attr_ = attr; }

  // Cursor, relative to the window.
  void GotoXY(int x, int y);
  int WhereX() const { return cx_; }
  int WhereY() const { return cy_; }
  void SetCursorVisible(bool visible);

  // Output. Writing advances the cursor, wraps at the window's right edge and scrolls the window
  // up when it passes the bottom line.
  void Write(std::string_view text);
  void Write(char c);
  void NewLine();  // carriage return and line feed
  void WriteLn(std::string_view text = {});
  void WriteAt(int x, int y, std::string_view text) {  // GotoXY then Write
    GotoXY(x, y);
    Write(text);
  }
  void ClrScr();  // the window, in the current attribute; cursor to (1, 1)
  void ClrEol();  // from the cursor to the window's right edge; the cursor stays

  // Keyboard.
  bool KeyPressed();
  uint8_t ReadKey();   // waits for a key
  void WaitForKey();   // waits until a key is waiting, without taking it
  void DiscardKeys();  // reads and drops every waiting key code

  // Time. A pause of `ms` that lasts at least `atLeastUs` as well (Pauses).
  void DelayMs(int ms, int64_t atLeastUs = 0) override { pauses_.DelayMs(ms, atLeastUs); }
  // Waits until a key or a received byte is waiting, or the deadline (absolute, microseconds).
  void WaitForKeyOrData(int64_t deadlineUs = kForever);
  int64_t NowUs() { return clock_.NowUs(); }

  // Speaker.
  void Sound(int hz);
  void NoSound();
  void Tone(int hz, int ms);  // Sound, DelayMs, NoSound

  // Pushes the Screen to the display now.
  void Present();

 private:
  void PutGlyph(uint8_t ch);
  void SyncCursor();

  Screen& screen_;
  Display& display_;
  Keyboard& keyboard_;
  Clock& clock_;
  Speaker& speaker_;
  WindowRect window_{};
  uint8_t attr_ = 0x07;
  int cx_ = 1;
  int cy_ = 1;
  PauseClock pauses_{clock_, [this] { Present(); }};
};

}  // namespace trimlex
