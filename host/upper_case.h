#pragma once
// The upper case of names and replies: ASCII letters only, so a byte of any other text (a
// UTF-8 sequence, a code page glyph) passes unchanged.

#include <string>

namespace trimlex {

inline void UpperCaseInPlace(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

}  // namespace trimlex
