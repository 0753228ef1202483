#pragma once
// Where the production log lives when no --log option names a file.

#include <string>

namespace trimlex::prodlog {

// $XDG_DATA_HOME/trimlex9/production.db, or ~/.local/share/trimlex9/production.db when
// XDG_DATA_HOME is unset or empty (a relative value is ignored, as the base directory rules say).
std::string DefaultLogPath();

}  // namespace trimlex::prodlog
