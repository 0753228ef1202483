#pragma once
// The text of a saved ".HEX" file, formed from a ROM image alone: the ten header lines that
// describe the buffer, the data records and the end record. Nothing here draws or touches the
// program's state, so the buffer screen and a script save the same file.

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "buffers/hex_records.h"

namespace trimlex {

// What the header lines tell of the buffer: the device, the checksum text and fill the status
// line shows, and the time of the save.
struct SaveHeader {
  int Device = 1;
  std::string ChecksumText;
  int FillPercent = 0;
  std::tm SavedAt{};
};

std::string CentreText(std::string_view text);
// Appends the ten header lines of a file saved under `name` (each ended by CR LF) to `file`.
void AppendHexHeader(std::string& file, std::string_view name, const SaveHeader& header);
// The file saved under `name` from `rom` (the device's ROM size of bytes): the header lines when
// there is a header, records of 16 bytes (the defined runs, or every byte) and the end record,
// every line ended by CR LF.
std::string SavedHexText(std::span<const uint8_t> rom, std::string_view name,
                         const std::optional<SaveHeader>& header, RecordBytes bytes);

}  // namespace trimlex
