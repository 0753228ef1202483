#pragma once
// trimlex8-sim socket FILE empty|blank|IMAGE: the chip file of a simulator changed from outside
// it, as a person swaps the chip in a programmer's socket.

#include <string>
#include <string_view>
#include <vector>

namespace trimlex {

// True when the command line is the socket command (its first word is "socket").
bool IsSocketCommand(const std::vector<std::string_view>& args);
// Runs the socket command `args` (from "socket" on); the exit status: 0 when the file holds the
// new chip, 2 for a wrong command line, 3 for an image that does not load or a file that cannot
// be written. What went wrong is one line in `error`.
int RunSocketCommand(const std::vector<std::string_view>& args, std::string& error);

}  // namespace trimlex
