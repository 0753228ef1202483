#pragma once
// SHA-256 of a file's bytes, as the batch records and the job files name a file's content.

#include <optional>
#include <string>
#include <string_view>

namespace trimlex::batch {

// The largest file hashed: an image or table file, or a job file, is far smaller.
inline constexpr size_t kMaxHashedFileBytes = size_t{64} << 20;

// Of the regular file `name`, in lower-case hex; nothing when it cannot be read.
std::optional<std::string> FileSha256(std::string_view name);

}  // namespace trimlex::batch
