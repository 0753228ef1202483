#pragma once
// Files as the program names them. DOS names are case-insensitive and the program upper-cases
// what the user types, so a name that does not exist as written is resolved case-insensitively,
// component by component. Both "\" and "/" separate components. Relative names are in the
// current directory.

#include <functional>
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
// Tests only: `watcher` is called with the name of each file ReadRegularFile has just read, so a
// test can change a file between two reads of it. Nothing is called while it is empty.
void WatchReads(std::function<void(std::string_view)> watcher);
// Every file the program writes follows one rule, so that whoever may write a folder cannot
// turn a write against another file: a symbolic link as the last part of the path is refused,
// never followed and never replaced; only a regular file is written; no open waits (a FIFO is
// refused at once); a file is written in place only when the program keeps adding to it (a
// log's spool, a lock file), and what must replace a file is written as a new file in the same
// folder and renamed over it. A refusal's reason is "a symbolic link", "not a regular file",
// "a file with other links" (written in place, a hard link's other names would change too) or
// the system's words.

// Why the file at `path` may not be written in place: empty when nothing is there or it is a
// regular file of one name. Looks at the last part of the path itself, never where a link goes.
std::string InPlaceRefusal(const std::string& path);
// A descriptor that reads, appends to and may shorten the regular file `path`, which is made
// (mode 0644 less the umask) when missing; -1, with `reason`, when it is refused or fails.
int OpenToAppend(const std::string& path, std::string& reason);
// A descriptor that writes a new, empty file at `path`: made beside it under another name and
// renamed into place at once, so that an earlier file there is replaced, never emptied; -1,
// with `reason`, when it is refused or fails.
int OpenReplacing(const std::string& path, std::string& reason);
// Replaces the file at `path` with `content`: a new file beside it, written, synced and renamed
// over it, so that a failure leaves any earlier file untouched. False, with `reason`, when it is
// refused or fails.
bool ReplaceFile(const std::string& path, std::string_view content, std::string& reason);
// ReplaceFile of the file `name` names (Resolve).
bool WriteAtomically(std::string_view name, std::string_view content,
                     std::string* reason = nullptr);
// Names of the current directory's entries whose extension is `extension` in any case (without
// the dot), in the order the directory gives them, at most `limit`.
std::vector<std::string> ListMatching(std::string_view extension, size_t limit);
// The current directory.
std::string CurrentDirectory();

}  // namespace trimlex::files
