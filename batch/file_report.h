#pragma once
// What loading an image file for a device gives, as the buffer status line would show it after
// the load: the checksum text, the fill, and the load error, if any (in the screen's own words
// for a ".HEX" file, in the library's for the other formats).

#include <cstdint>
#include <string>
#include <string_view>

#include "batch/image_files.h"

namespace trimlex::batch {

struct FileReport {
  std::string File;
  bool Found = false;
  std::string ChecksumText;  // "$XXXX", "ERROR @ $XXXX" or "----"
  int Fill = 0;              // percent of the ROM defined
  std::string Error;         // empty when the file loaded whole
};

// A raw binary file loads from `offset` on.
FileReport LoadReport(std::string_view file, int device, ImageFormat format, uint32_t offset);

}  // namespace trimlex::batch
