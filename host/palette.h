#pragma once
// The PC text palette: the sixteen colours a cell's text or background may take, by number.
// A text colour may also blink (the PC's blink bit).

#include <cstdint>

namespace trimlex {

enum class Colour : uint8_t {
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
};

// A text colour that blinks.
struct Blinking {
  trimlex::Colour Colour;
};

// The palette number of a colour, and of a blinking one (the number with a high bit set).
constexpr int ColourNumber(Colour c) {
  return static_cast<int>(c);
}
constexpr int ColourNumber(Blinking b) {
  return 128 + static_cast<int>(b.Colour);
}

}  // namespace trimlex
