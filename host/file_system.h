#pragma once
// Files as the program names them. DOS names are case-insensitive and the program upper-cases
// what the user types, so a name that does not exist as written is resolved case-insensitively,
// component by component. Both "\" and "/" separate components. Relative names are in the
// current directory.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trimlex::files {

// The host path to open for `name` (with "/" for "\"): the name as written when it exists;
// otherwise each component that exists in some case as the first case-insensitive match, and
// from the first component that does not exist on, the name as written (a new file keeps the
// name the program formed, in the folders found for it).
std::string Resolve(std::string_view name);
// Only regular files are read or replaced. A FIFO, a device or a folder is never opened: an open
// or a read of one may block or never end.
// True when `name` is a regular file that can be opened for reading.
bool CanOpenForReading(std::string_view name);
// The content of the regular file `name`: at most `limit` bytes and never more than the file's
// size when it was opened, so a file that grows while it is read still ends. Nothing when there
// is no regular file to read there.
std::optional<std::string> ReadRegularFile(std::string_view name, size_t limit);
// Replaces the file's content: writes a temporary file beside it and renames it over the target,
// so a failure leaves any earlier file untouched. False on any failure, and when the target
// exists but is not a regular file.
bool WriteAtomically(std::string_view name, std::string_view content);
// Names of the current directory's entries whose extension is `extension` in any case (without
// the dot), in the order the directory gives them, at most `limit`.
std::vector<std::string> ListMatching(std::string_view extension, size_t limit);
// The current directory.
std::string CurrentDirectory();

}  // namespace trimlex::files
