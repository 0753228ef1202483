#pragma once
// ROM images in the file formats a script may use: Intel HEX by the program's own reader and
// writer rules (a ".HEX" file loads and saves exactly as on the buffer screen), Motorola
// S-records and raw binary through the srecord library.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "buffers/hex_save.h"
#include "log/record_fields.h"

namespace trimlex::batch {

enum class ImageFormat { Ihex, Srec, Bin };

// The format a `--format` word names ("ihex", "srec", "bin"); nothing for another word.
std::optional<ImageFormat> FormatNamed(std::string_view word);
// The format a file's extension tells, in any letter case: .S19, .S28, .S37, .SREC and .MOT are
// S-records, .BIN is raw binary, anything else (.HEX, .ENC) Intel HEX.
ImageFormat FormatOfFile(std::string_view file);

// A ROM image: the largest device's ROM and one byte more, as the buffer holds it.
using RomImage = std::array<uint8_t, 0xC001>;

// The largest image file read, as large as a file hashed: far more than any device's ROM takes
// in any format.
inline constexpr size_t kMaxImageFileBytes = prodlog::kMaxHashedFileBytes;

struct ImageLoad {
  RomImage Rom;        // 0xFF where the file defines nothing, and all of it after a failed load
  bool Found = false;  // a regular file was there to read
  std::string Sha256;  // of the bytes read, the very ones loaded; empty when none were read
  std::string Error;   // in the screen's words, or the library's message; empty when whole
  std::string ChecksumErrorAt;  // Intel HEX: the address field of a record whose checksum
                                // failed, when the data loaded before it is kept
};

// Loads `bytes`, the content of the image file `name`, for `device`. A raw binary file's first
// byte goes to `offset`; the other formats carry their own addresses.
ImageLoad LoadImageBytes(std::string_view bytes, std::string_view name, int device,
                         ImageFormat format, uint32_t offset);
// Reads `file` once and loads (and hashes) the bytes read.
ImageLoad LoadImage(std::string_view file, int device, ImageFormat format, uint32_t offset);

struct ImageWrite {
  ImageFormat Format = ImageFormat::Ihex;
  bool Header = false;  // Intel HEX: the buffer screen's ten header lines, which the standard
                        // tools refuse
  bool All = false;     // every location, 0xFF included (a raw binary always holds the whole ROM)
};

// The content of the file `name` holding `rom` (the device's ROM size of bytes); nothing when
// the library could not form it.
std::optional<std::string> ImageFileBytes(std::span<const uint8_t> rom, std::string_view name,
                                          const SaveHeader& header, const ImageWrite& how);
// Writes that file in one step, so a failure leaves any earlier file of that name as it was.
// False when it could not be formed or written, with the reason a write was refused or failed
// in `*reason` when given (empty when the file could not be formed).
bool WriteImageFile(std::string_view name, std::span<const uint8_t> rom, const SaveHeader& header,
                    const ImageWrite& how, std::string* reason = nullptr);

}  // namespace trimlex::batch
