/*
 * Reads the whole file into memory before hashing, so a failed read never passes for an empty
 * file.
 */
#include "batch/file_hash.h"

#include "host/file_system.h"
#include "log/record_fields.h"

namespace trimlex::batch {

std::optional<std::string> FileSha256(std::string_view name) {
  const std::optional<std::string> bytes = files::ReadRegularFile(name, kMaxHashedFileBytes);
  if (!bytes) return std::nullopt;
  return prodlog::Sha256Hex(*bytes);
}

}  // namespace trimlex::batch
