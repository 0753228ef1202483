#include "batch/file_hash.h"

#include <sha2.h>

#include <cstdint>

#include "host/file_system.h"

namespace trimlex::batch {

std::string Sha256Of(std::string_view bytes) {
  char hex[SHA256_DIGEST_STRING_LENGTH];
  SHA256Data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hex);
  return hex;
}

std::optional<std::string> FileSha256(std::string_view name) {
  const std::optional<std::string> bytes = files::ReadRegularFile(name, kMaxHashedFileBytes);
  if (!bytes) return std::nullopt;
  return Sha256Of(*bytes);
}

}  // namespace trimlex::batch
