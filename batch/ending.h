#pragma once
// The ending of a batch command that has no record of its own to print: a usage error, a job or a
// production log that cannot be read, a lot already complete. One line on standard error, and
// with --json one JSON line, so that a script that asked for JSON gets one for every ending.

#include <nlohmann/json.hpp>
#include <string>

#include "batch/exit_codes.h"

namespace trimlex::batch {

class Ending {
 public:
  // `command` as the JSON names it: the command word ("auto"), or two for a log command
  // ("log list"); `asJson` when the command line asked for JSON.
  Ending(std::string command, bool asJson) : command_(std::move(command)), json_(asJson) {}

  // Says `reason` on standard error and, with --json, writes the ending's line: the command,
  // the result (complete, usage or file), the exit status, the reason when it is no pass,
  // and `fields`. Returns the exit status.
  int Say(Exit code, const std::string& reason,
          const nlohmann::json& fields = nlohmann::json::object()) const;
  // The same when the reason was said on standard error already.
  int Write(Exit code, const std::string& reason,
            const nlohmann::json& fields = nlohmann::json::object()) const;

  bool Json() const { return json_; }

 private:
  std::string command_;
  bool json_;
};

}  // namespace trimlex::batch
