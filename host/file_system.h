#pragma once
// Files as the program names them. DOS names are case-insensitive and the program upper-cases
// what the user types, so a name that does not exist as written is resolved case-insensitively,
// component by component. Both "\" and "/" separate components. Relative names are in the
// current directory.

#include <string>
#include <string_view>
#include <vector>

namespace trimlex::files {

// The host path to open for `name`: the name as written when it exists, otherwise the first
// case-insensitive match of each component, otherwise the name as written (with "/" for "\").
std::string Resolve(std::string_view name);
// True when the file can be opened for reading (and is not a directory).
bool CanOpenForReading(std::string_view name);
// Replaces the file's content: writes a temporary file beside it and renames it over the target,
// so a failure leaves any earlier file untouched. False on any failure.
bool WriteAtomically(std::string_view name, std::string_view content);
// Names of the current directory's entries whose extension is `extension` in any case (without
// the dot), in the order the directory gives them, at most `limit`.
std::vector<std::string> ListMatching(std::string_view extension, size_t limit);
// The current directory.
std::string CurrentDirectory();

}  // namespace trimlex::files
