#pragma once
// Terminal input to PC key codes. The curses input routine delivers characters and key codes;
// a batch is everything that had arrived when the terminal was read. The decoder turns a batch
// into the codes the program reads: a plain key is its character code, an extended key is 0
// followed by its scan code.

#include <cstdint>
#include <span>
#include <vector>

namespace trimlex {

// One unit of terminal input as the curses wide-character input routine returns it.
struct TermInput {
  int Code = 0;        // the character (a Unicode code point) or the curses key code
  bool IsKey = false;  // true for a curses key code (KEY_F(1), KEY_UP, ...)
  friend bool operator==(const TermInput&, const TermInput&) = default;
};

// Decodes one batch. Esc followed at once by a letter, in the same batch, is Alt+letter; Esc
// that ends the batch is Esc. Input with no PC key code is dropped.
std::vector<uint8_t> DecodeKeys(std::span<const TermInput> batch);

// Escape sequences of the xterm family for Shift+F1..F10 and Alt+F1..F10, with the curses key
// codes they stand for; registered where the terminal description lacks them.
struct KeySequence {
  const char* Sequence;
  int KeyCode;
};
std::span<const KeySequence> ModifiedFunctionKeySequences();

}  // namespace trimlex
