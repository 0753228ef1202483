#pragma once
// The made fields of a log record: its id and a file's SHA-256.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trimlex::prodlog {

// A random (version 4) UUID from the kernel's random source, in lower-case hex with hyphens.
std::string NewUuid();

// The SHA-256 of `bytes` in lower-case hex.
std::string Sha256Hex(std::string_view bytes);

// The largest file hashed: an image or table file, or a job file, is far smaller.
inline constexpr size_t kMaxHashedFileBytes = size_t{64} << 20;

// The SHA-256 of the regular file `name`, as the records and the job files name a file's
// content; nothing when it cannot be read.
std::optional<std::string> FileSha256(std::string_view name);

}  // namespace trimlex::prodlog
