/*
 * Makes record ids from kernel random bytes and SHA-256 texts from bytes in memory or from a whole
 * file read under a size limit.
 */
#include "log/record_fields.h"

#include <sha2.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "host/file_system.h"

namespace trimlex::prodlog {

std::string NewUuid() {
  std::array<uint8_t, 16> b{};
  size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // until all 16 are there; any other error throws.
  while (got < b.size()) {
    const ssize_t n = getrandom(b.data() + got, b.size() - got, 0);
    if (n < 0 && errno != EINTR) throw std::runtime_error("no random bytes for a record id");
    if (n > 0) got += static_cast<size_t>(n);
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  std::string text;
  for (size_t i = 0; i < b.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b[i]);
    text += hex;
  }
  return text;
}

std::string Sha256Hex(std::string_view bytes) {
  char hex[SHA256_DIGEST_STRING_LENGTH];
  SHA256Data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hex);
  return hex;
}

std::optional<std::string> FileSha256(std::string_view name) {
  const std::optional<std::string> bytes = files::ReadRegularFile(name, kMaxHashedFileBytes);
  // Only a failed read gives nothing; an empty file still has a hash.
  if (!bytes) return std::nullopt;
  return Sha256Hex(*bytes);
}

}  // namespace trimlex::prodlog
