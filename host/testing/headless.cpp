/*
 * Reads a Screen back as strings that a test can compare: glyphs in UTF-8, attributes in hex, or
 * raw character bytes. Cells are addressed from column 1, row 1.
 */
#include "host/testing/headless.h"

#include <cstdio>

#include "host/cp437.h"

namespace trimlex {

std::string DumpText(const Screen& screen) {
  std::string out;
  for (int y = 1; y <= kScreenRows; ++y) {
    out += TextAt(screen, 1, y, kScreenCols);
    out += '\n';
  }
  return out;
}

std::string DumpAttrs(const Screen& screen) {
  std::string out;
  // Two digits and the terminator: attribute 0x1F gives "1F".
  char hex[3];
  for (int y = 1; y <= kScreenRows; ++y) {
    for (int x = 1; x <= kScreenCols; ++x) {
      std::snprintf(hex, sizeof hex, "%02X", screen.At(x, y).Attr);
      out += hex;
    }
    out += '\n';
  }
  return out;
}

std::string TextAt(const Screen& screen, int x, int y, int length) {
  std::string out;
  for (int i = 0; i < length; ++i)
    out += Cp437Utf8(screen.At(x + i, y).Ch);
  return out;
}

// One cell gives exactly one byte, unlike TextAt, where a glyph may take several.
std::string BytesAt(const Screen& screen, int x, int y, int length) {
  std::string out;
  for (int i = 0; i < length; ++i)
    out.push_back(static_cast<char>(screen.At(x + i, y).Ch));
  return out;
}

}  // namespace trimlex
