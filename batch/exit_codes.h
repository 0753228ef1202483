#pragma once
// The exit status of a batch command, the same for every command.

#include <string_view>

namespace trimlex::batch {

enum class Exit : int {
  Pass = 0,        // the command did what it was asked
  ChipFailed = 1,  // not blank, program or verify mismatch, security not set
  Usage = 2,       // unknown command or option, bad device or package
  File = 3,        // missing or unreadable file, a load error of the file, output not written
  Link = 4,        // no programmer, transmit time-out, PC comms error, programmer reset
  Socket = 5,      // empty socket, faulty chip, foreign part refused, chip secured
  NotLogged = 6,   // the chip work passed, but a record did not reach the production log
};

constexpr int Code(Exit e) {
  return static_cast<int>(e);
}

// The exit status of a chip operation with the log's result `result` (log/schema.h kResults).
constexpr Exit ExitOfResult(std::string_view result) {
  if (result == "pass") return Exit::Pass;
  if (result == "socket") return Exit::Socket;
  if (result == "link") return Exit::Link;
  return Exit::ChipFailed;
}

}  // namespace trimlex::batch
