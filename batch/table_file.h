#pragma once
// The encryption table of a ".ENC" file for a script: loaded by the encryption file reader's own
// rules, and refused whole at any fault, which the command names in the screen's words.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace trimlex::batch {

struct TableFile {
  std::array<uint8_t, 64> Table;  // 0xFF where the file defines nothing, all of it after a fault
  std::string Sha256;             // of the bytes read, the very ones loaded; empty when none were
  std::string Error;              // empty when the table loaded whole
};

// Loads `text`, the content of a table file, for `device` (a device with an encryption table).
// A file that holds no table (every byte 0xFF) is refused too: there is nothing to program.
TableFile LoadTableText(std::string_view text, int device);
// Reads `file` once and loads (and hashes) the bytes read.
TableFile LoadTableFile(std::string_view file, int device);

}  // namespace trimlex::batch
