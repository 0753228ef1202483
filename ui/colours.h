#pragma once
// The PC text palette. A text colour with any of bits 4-7 set blinks (Blink + n).

namespace trimlex {

enum Colour : int {
  Black = 0,
  Blue = 1,
  Green = 2,
  Cyan = 3,
  Red = 4,
  Magenta = 5,
  Brown = 6,
  LightGrey = 7,
  DarkGrey = 8,
  LightBlue = 9,
  LightGreen = 10,
  LightCyan = 11,
  LightRed = 12,
  LightMagenta = 13,
  Yellow = 14,
  White = 15,
  Blink = 128,
};

// The attribute byte of a foreground on a background.
constexpr unsigned char Attr(int fg, int bg) {
  return static_cast<unsigned char>(((bg & 7) << 4) | (fg & 15) | ((fg & 0xF0) ? 0x80 : 0));
}

}  // namespace trimlex
