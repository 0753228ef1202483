#pragma once
// What loading an image file for a device gives, as the buffer status line would show it after
// the load: the checksum text, the fill, and the load error, if any (in the screen's own words
// for a ".HEX" file, in the library's for the other formats); and what names the image strongly:
// the exact count of defined bytes and the SHA-256 of the ROM image and of the file.

#include <cstdint>
#include <string>
#include <string_view>

#include "batch/image_files.h"

namespace trimlex::batch {

struct FileReport {
  std::string File;
  bool Found = false;
  std::string ChecksumText;  // "$XXXX", "ERROR @ $XXXX" or "----"
  int Fill = 0;              // percent of the ROM defined, as the status line rounds it
  int DefinedBytes = 0;      // the bytes other than 0xFF that the fill rounds
  std::string RomSha256;     // of the device's ROM as loaded, 0xFF where the file defines
                             // nothing; empty unless the file loaded whole
  std::string Sha256;        // of the file's bytes; empty when none were read
  std::string Error;         // empty when the file loaded whole
};

// A raw binary file loads from `offset` on.
FileReport LoadReport(std::string_view file, int device, ImageFormat format, uint32_t offset);

// The report as `checksum` prints it: the file, the checksum, the fill with the defined bytes,
// the SHA-256 of the ROM image and of the file where there are, and the load error, if any,
// each apart from the next by two spaces (control characters in the name escaped).
std::string ReportLine(const FileReport& report);

}  // namespace trimlex::batch
