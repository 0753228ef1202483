#pragma once
// The made fields of a log record: its id, its start time as text, a file's SHA-256.

#include <chrono>
#include <string>
#include <string_view>

namespace trimlex::prodlog {

// A random (version 4) UUID from the kernel's random source, in lower-case hex with hyphens.
std::string NewUuid();

// ISO 8601 in UTC with milliseconds: 2026-12-25T01:02:03.456Z.
std::string UtcMillis(std::chrono::system_clock::time_point t);

// The SHA-256 of `bytes` in lower-case hex.
std::string Sha256Hex(std::string_view bytes);

}  // namespace trimlex::prodlog
