#pragma once
// The attribute byte of a cell: a text colour (which may blink) on a background of the PC
// palette.

#include "host/palette.h"

namespace trimlex {

// The attribute of palette numbers: a text number with any of bits 4-7 set blinks.
constexpr unsigned char AttrOf(int fg, int bg) {
  return static_cast<unsigned char>(((bg & 7) << 4) | (fg & 15) | ((fg & 0xF0) ? 0x80 : 0));
}
constexpr unsigned char Attr(Colour fg, Colour bg) {
  return AttrOf(ColourNumber(fg), ColourNumber(bg));
}
constexpr unsigned char Attr(Blinking fg, Colour bg) {
  return AttrOf(ColourNumber(fg), ColourNumber(bg));
}

}  // namespace trimlex
