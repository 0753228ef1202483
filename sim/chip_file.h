#pragma once
// The chip in socket 1 kept in a file, so that it lasts from one run of the simulator to the
// next and a person or a script can swap it while a program waits. The file is text: a first
// line naming the format, then "socket chip" or "socket empty", the security and encryption
// state, and the ROM's programmed bytes as "rom ADDRESS HEX" lines of 64 bytes (a line only
// where one of them is not 0xFF).

#include <optional>
#include <string>
#include <string_view>

#include "sim/programmer_sim.h"

namespace trimlex {

// Far more than a chip file of the largest ROM takes (under 100 KB).
inline constexpr size_t kMaxChipFileBytes = 1 << 20;

struct SocketContent {
  bool Empty = false;  // no chip in the socket (Chip is then a blank one)
  SimChip Chip;        // its Failed and Held marks are the session's and are not kept
};

// The file's text of `content`.
std::string ChipFileText(const SocketContent& content);
// The content of a chip file's text; nothing when the text is not one.
std::optional<SocketContent> ParseChipFile(std::string_view text);

// The chip file `path` read: nothing, with `problem`, when there is no regular file there or it
// is no chip file.
std::optional<SocketContent> ReadChipFile(const std::string& path, std::string& problem);
// What is wrong with the chip file `path` ("PATH: reason", control bytes escaped): empty when it
// is a regular file (not a symbolic link) that holds a socket's content, or when `path` is
// empty.
std::string ChipFileProblem(const std::string& path);
// Replaces the chip file `path` with `content` (never through a symbolic link); false, with
// `problem`, when it is refused or fails.
bool WriteChipFile(const std::string& path, const SocketContent& content, std::string& problem);

}  // namespace trimlex
