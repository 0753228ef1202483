#include "host/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace trimlex::files {

namespace {

std::string WithSlashes(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return ::lstat(path.c_str(), &st) == 0;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only; other bytes must match exactly.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The entry of `dir` whose name matches `component` in any case, or "" when there is none.
std::string FindIgnoringCase(const std::string& dir, std::string_view component) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (SameIgnoringCase(e->d_name, component)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// An open descriptor of the regular file at `path` and its size, or -1. The path is looked at
// before it is opened, so a FIFO or a device is never opened at all; the open cannot block, and
// what it opened is checked again, as the path may have changed in between.
int OpenRegular(const std::string& path, off_t& size) {
  struct stat st {};
  // stat follows links, so a link to a regular file is accepted.
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  size = st.st_size;
  return fd;
}

// The reason a file of `st` is not written: a link, no regular file, and when it is written in
// place a file of more names than one; empty when it is written.
std::string Refusal(const struct stat& st, bool inPlace) {
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (inPlace && st.st_nlink > 1) return "a file with other links";
  return "";
}

// `fd` when it is open on a file that may be written, else -1 (closing it) with `reason`.
int Checked(int fd, std::string& reason, bool inPlace) {
  if (fd < 0) {
    reason = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
    return -1;
  }
  struct stat st {};
  reason = ::fstat(fd, &st) != 0 ? std::strerror(errno) : Refusal(st, inPlace);
  if (reason.empty()) return fd;
  ::close(fd);
  return -1;
}

// A new file beside `path` under a name of its own (`temp`), open for writing, when `path` may
// be replaced: nothing there, or a regular file.
int NewFileBeside(const std::string& path, std::string& temp, std::string& reason) {
  struct stat st {};
  if (path.empty()) {
    reason = std::strerror(ENOENT);
    return -1;
  }
  if (::lstat(path.c_str(), &st) == 0) {
    reason = Refusal(st, false);
    if (!reason.empty()) return -1;
  }
  std::random_device rd;
  temp = path + ".tmp" + std::to_string(rd() % 1000000);
  return Checked(
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666),
      reason, false);
}

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

// Walks the path from the left, correcting case one component at a time. If only the folder "roms"
// exists, "ROMS\NEW.HEX" becomes "ROMS/NEW.HEX", then "roms/" and finally "roms/NEW.HEX". An exact
// match wins before any folder is searched.
std::string Resolve(std::string_view name) {
  const std::string written = WithSlashes(name);
  if (written.empty() || Exists(written)) return written;
  std::string resolved;
  size_t start = 0;
  if (written.front() == '/') {
    resolved = "/";
    start = 1;
  }
  while (start <= written.size()) {
    size_t end = written.find('/', start);
    if (end == std::string::npos) end = written.size();
    const std::string component = written.substr(start, end - start);
    // Empty components, from a doubled or a final slash, are skipped.
    if (!component.empty()) {
      const std::string dir = resolved;
      std::string next = dir + component;
      if (!Exists(next)) {
        const std::string match = FindIgnoringCase(dir, component);
        if (match.empty()) return dir + written.substr(start);
        next = dir + match;
      }
      resolved = next;
      if (end < written.size()) resolved += '/';
    }
    start = end + 1;
  }
  return resolved;
}

bool CanOpenForReading(std::string_view name) {
  off_t size = 0;
  const int fd = OpenRegular(Resolve(name), size);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

namespace {

std::function<void(std::string_view)>& ReadWatcher() {
  static std::function<void(std::string_view)> watcher;
  return watcher;
}

}  // namespace

void WatchReads(std::function<void(std::string_view)> watcher) {
  ReadWatcher() = std::move(watcher);
}

std::optional<std::string> ReadRegularFile(std::string_view name, size_t limit) {
  off_t size = 0;
  const int fd = OpenRegular(Resolve(name), size);
  if (fd < 0) return std::nullopt;
  std::string bytes(std::min(limit, static_cast<size_t>(size)), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a read error ends the file where it happened
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  if (ReadWatcher()) ReadWatcher()(name);
  return bytes;
}

std::string InPlaceRefusal(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : std::strerror(errno);
  return Refusal(st, true);
}

int OpenToAppend(const std::string& path, std::string& reason) {
  // Looked at first, so that a device is never opened; the open itself follows no link and
  // cannot wait, and what it opened is looked at again, as the path may have changed between.
  reason = InPlaceRefusal(path);
  if (!reason.empty()) return -1;
  const int fd =
      ::open(path.c_str(),
             O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  return Checked(fd, reason, true);
}

int OpenReplacing(const std::string& path, std::string& reason) {
  std::string temp;
  const int fd = NewFileBeside(path, temp, reason);
  if (fd < 0) return -1;
  if (::rename(temp.c_str(), path.c_str()) == 0) return fd;
  reason = std::strerror(errno);
  ::close(fd);
  ::unlink(temp.c_str());
  return -1;
}

bool ReplaceFile(const std::string& path, std::string_view content, std::string& reason) {
  std::string temp;
  const int fd = NewFileBeside(path, temp, reason);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
  if (!ok) reason = std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    reason = std::strerror(errno);
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    reason = std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool WriteAtomically(std::string_view name, std::string_view content, std::string* reason) {
  std::string why;
  const bool written = ReplaceFile(Resolve(name), content, why);
  if (reason != nullptr) *reason = why;
  return written;
}

std::vector<std::string> ListMatching(std::string_view extension, size_t limit) {
  std::vector<std::string> names;
  DIR* d = ::opendir(".");
  if (d == nullptr) return names;
  while (names.size() < limit) {
    const dirent* e = ::readdir(d);
    if (e == nullptr) break;
    const std::string_view n = e->d_name;
    const size_t dot = n.rfind('.');
    // A name such as ".hex", whose last dot comes first, counts as having no extension.
    if (dot == std::string_view::npos || dot == 0) continue;
    if (SameIgnoringCase(n.substr(dot + 1), extension)) names.emplace_back(n);
  }
  ::closedir(d);
  return names;
}

std::string CurrentDirectory() {
  std::error_code ec;
  // The error_code form does not throw for a failed lookup; it gives an empty path, hence an empty
  // string.
  return std::filesystem::current_path(ec).string();
}

}  // namespace trimlex::files
