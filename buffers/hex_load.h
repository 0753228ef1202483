#pragma once
// Hex and encryption files as text: the lines a reader takes as records, the load of a ".HEX"
// file's records into a ROM image and of a ".ENC" file's records into an encryption table. Nothing
// here draws or touches the program's state, so every reader of a file goes by the same rules.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "buffers/hex_records.h"

namespace trimlex {

// The most of a file one load reads. A hex file of the largest ROM is far smaller; the bound
// keeps a huge file (a sparse one, say) from holding the program for minutes.
inline constexpr size_t kMaxHexFileBytes = size_t{16} << 20;

// Takes the next line off `text`: ended by LF or CR LF (or the end of the text), cut after 255
// characters, the rest of a longer line skipped. False at the end of the text.
bool NextTextLine(std::string_view& text, std::string& line);

// Passes every record line of `text` (one that begins with ':' and is no end record) to `record`
// until it returns false or the text ends; true when an end record was seen on the way.
bool ForEachRecordLine(std::string_view text, const std::function<bool(std::string_view)>& record);

struct HexLoad {
  bool EndSeen = false;
  FileCursor At;       // where the records ended: `at.end` past the ROM means data past it
  RecordResult Fault;  // the faulty record that stopped the load; no errors when none did
};

// Loads the data records of a ".HEX" file's text into `rom`, up to the first faulty record.
HexLoad LoadHexRecords(std::string_view text, const RomTarget& rom);

struct EncLoad {
  bool EndSeen = false;
  FileCursor At;               // where the records ended: `at.end` past the table is data past it
  bool ChecksumError = false;  // a record's checksum did not add up
  bool BadDigit = false;       // a record with a bad digit stopped the load
};

// Loads the records of a ".ENC" file's text into `table`. A record with a bad digit stops the
// load; one whose checksum fails does not, but the table is then no table at all. The table is
// whole only when none of the faults of the result occurred.
EncLoad LoadEncRecords(std::string_view text, const TableTarget& table);

}  // namespace trimlex
