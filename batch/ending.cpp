/*
 * Ends a command with a message on standard error and, if JSON was asked for, one object on
 * standard output, returning the exit status either way.
 */
#include "batch/ending.h"

#include <cstdio>

#include "log/json_line.h"

namespace trimlex::batch {

namespace {

const char* ResultOf(Exit code) {
  switch (code) {
    case Exit::Pass:
      return "complete";
    case Exit::File:
      return "file";
    case Exit::NotLogged:
      return "waiting";
    default:
      return "usage";
  }
}

}  // namespace

int Ending::Say(Exit code, const std::string& reason, const nlohmann::json& fields) const {
  std::fprintf(stderr, "trimlex9: %s\n", reason.c_str());
  return Write(code, reason, fields);
}

int Ending::Write(Exit code, const std::string& reason, const nlohmann::json& fields) const {
  if (!json_) return Code(code);
  nlohmann::json line = fields;
  // Set after `fields` is copied, so the command, result and exit status replace entries of the
  // same name there.
  line["command"] = command_;
  line["result"] = ResultOf(code);
  line["exitCode"] = Code(code);
  if (code != Exit::Pass) line["reason"] = reason;
  std::fputs(prodlog::JsonLine(line).c_str(), stdout);
  std::fflush(stdout);
  return Code(code);
}

}  // namespace trimlex::batch
