#include "host/console.h"

#include <algorithm>

#include "host/display.h"
#include "host/keyboard.h"
#include "host/speaker.h"

namespace trimlex {

void NullDisplay::Flush(Screen& screen) {
  screen.ClearDirty();
}

Console::Console(Screen& screen, Display& display, Keyboard& keyboard, Clock& clock,
                 Speaker& speaker)
    : screen_(screen), display_(display), keyboard_(keyboard), clock_(clock), speaker_(speaker) {
  SyncCursor();
}

// The new rectangle is stored before GotoXY, which checks against it: Window(10, 5, 40, 10) puts
// the Screen's cursor at (10, 5).
void Console::Window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > kScreenCols || y2 > kScreenRows || x1 > x2 || y1 > y2) return;
  window_ = WindowRect{x1, y1, x2, y2};
  GotoXY(1, 1);
}

void Console::TextColor(int colour) {
  const uint8_t fg = static_cast<uint8_t>(colour & 0x0F);
  const uint8_t blink = (colour & 0xF0) != 0 ? 0x80 : 0x00;
  // Bits 0-3 hold the foreground, 4-6 the background and 7 the blink; the background is kept. With
  // 0x17, colour 0x8E gives 0x9E.
  attr_ = static_cast<uint8_t>((attr_ & 0x70) | fg | blink);
}

void Console::TextBackground(int colour) {
  attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4));
}

void Console::GotoXY(int x, int y) {
  // An invalid position leaves the cursor where it was, so a WriteAt there continues from the old
  // place.
  if (x < 1 || y < 1 || x > window_.Width() || y > window_.Height()) return;
  cx_ = x;
  cy_ = y;
  SyncCursor();
}

void Console::SetCursorVisible(bool visible) {
  screen_.SetCursorVisible(visible);
}

void Console::PutGlyph(uint8_t ch) {
  screen_.Put(window_.X1 + cx_ - 1, window_.Y1 + cy_ - 1, Cell{ch, attr_});
  // Wraps as soon as the last column is filled, so a full bottom line scrolls at once.
  if (++cx_ > window_.Width()) NewLine();
}

void Console::Write(std::string_view text) {
  for (char c : text)
    PutGlyph(static_cast<uint8_t>(c));
  SyncCursor();
}

void Console::Write(char c) {
  PutGlyph(static_cast<uint8_t>(c));
  SyncCursor();
}

void Console::NewLine() {
  cx_ = 1;
  if (cy_ < window_.Height()) {
    ++cy_;
  } else {
    screen_.Scroll(window_.X1, window_.Y1, window_.X2, window_.Y2, attr_);
  }
  SyncCursor();
}

void Console::WriteLn(std::string_view text) {
  Write(text);
  NewLine();
}

void Console::ClrScr() {
  // Cells are put directly, since PutGlyph would scroll the window after its last cell.
  for (int y = window_.Y1; y <= window_.Y2; ++y)
    for (int x = window_.X1; x <= window_.X2; ++x)
      screen_.Put(x, y, Cell{' ', attr_});
  GotoXY(1, 1);
}

void Console::ClrEol() {
  const int y = window_.Y1 + cy_ - 1;
  for (int x = window_.X1 + cx_ - 1; x <= window_.X2; ++x)
    screen_.Put(x, y, Cell{' ', attr_});
}

bool Console::KeyPressed() {
  Present();
  return keyboard_.KeyPressed();
}

uint8_t Console::ReadKey() {
  WaitForKey();
  return keyboard_.TakeKey();
}

void Console::WaitForKey() {
  Present();
  while (!keyboard_.KeyPressed())
    clock_.WaitUntil(kForever, Wake{.Key = true, .Data = false});
}

void Console::DiscardKeys() {
  while (keyboard_.KeyPressed())
    keyboard_.TakeKey();
}

void Console::WaitForKeyOrData(int64_t deadlineUs) {
  Present();
  clock_.WaitUntil(deadlineUs, Wake{.Key = true, .Data = true});
}

void Console::Sound(int hz) {
  speaker_.Sound(hz);
}
void Console::NoSound() {
  speaker_.NoSound();
}

void Console::Tone(int hz, int ms) {
  Sound(hz);
  DelayMs(ms);
  NoSound();
}

void Console::Present() {
  display_.Flush(screen_);
}

void Console::SyncCursor() {
  screen_.SetCursor(window_.X1 + cx_ - 1, window_.Y1 + cy_ - 1);
}

}  // namespace trimlex
