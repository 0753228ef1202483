/*
 * Builds the default log path from the environment as it is at the call, without creating or
 * checking anything on disk.
 */
#include "log/log_path.h"

#include <cstdlib>
#include <string_view>

namespace trimlex::prodlog {

namespace {

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

std::string DefaultLogPath() {
  std::string base(Environment("XDG_DATA_HOME"));
  // An unset variable reads as empty, so this one test covers both cases.
  if (base.empty() || base.front() != '/')
    base = std::string(Environment("HOME")) + "/.local/share";
  return base + "/trimlex9/production.db";
}

}  // namespace trimlex::prodlog
