#pragma once
// The persistent settings: one 271-byte record, the whole content of TRIMLEX9.CFG. Integers
// are little-endian; the 16-bit fields are signed. The full screen edits them; both front ends
// read them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trimlex {

inline constexpr size_t kConfigRecordSize = 271;
inline constexpr std::string_view kConfigFileName = "TRIMLEX9.CFG";

struct ConfigRecord {
  int16_t StartPort = 0;     // 0 = select at start; 1..2 = COM1..COM2
  int16_t StartDevice = 0;   // 0 = select at start; 1..20
  int16_t StartPackage = 0;  // 0 = select at start; 1 = 40 pin DIP; 2 = 44 pin PLCC
  int16_t ExitParams = 0;    // index into ExitParamTable, 0..12
  std::string StartHexFile;  // at most 255 characters; empty = select at start
  uint8_t VerifyAll = 1;
  uint8_t ConfirmProgram = 1;
  uint8_t ConfirmSecurity = 1;
  int16_t ErrorDisplayTime = 25;  // 0 = wait for a key; else pause steps
  uint8_t PromptOnExit = 1;
  uint8_t EncryptionEnabled = 0;
  friend bool operator==(const ConfigRecord&, const ConfigRecord&) = default;
};

// Field offsets in the record.
namespace config_offset {
inline constexpr size_t kStartPort = 0;
inline constexpr size_t kStartDevice = 2;
inline constexpr size_t kStartPackage = 4;
inline constexpr size_t kExitParams = 6;
inline constexpr size_t kStartHexFile = 8;  // length byte, then 255 characters
inline constexpr size_t kVerifyAll = 264;
inline constexpr size_t kConfirmProgram = 265;
inline constexpr size_t kConfirmSecurity = 266;
inline constexpr size_t kErrorDisplayTime = 267;
inline constexpr size_t kPromptOnExit = 269;
inline constexpr size_t kEncryptionEnabled = 270;
}  // namespace config_offset

// The record exactly as it is stored (bytes after the file name's length are written as 0).
std::array<uint8_t, kConfigRecordSize> EncodeConfigRecord(const ConfigRecord& record);

// Reads a record from the first bytes of a file. A file longer than a record uses only its
// first 271 bytes. A field that the file does not hold whole, and a field outside its range
// (port above 2, device above 20, package above 2, exit index above 12, any of them or the error
// display time negative), takes the default value, so nothing read here can index outside a
// table or remove the error pause.
ConfigRecord DecodeConfigRecord(std::span<const uint8_t> bytes);

// The first record of the settings file `name`, or the default record when there is no such file
// (or something other than a regular file has its name).
ConfigRecord ReadConfigFile(std::string_view name = kConfigFileName);
// Writes `record` as TRIMLEX9.CFG, a new file renamed over the old one. A failed write is
// silent and leaves the earlier file as it was: the settings stay in force for this run.
void WriteConfigFile(const ConfigRecord& record);

struct ExitParamEntry {
  std::string_view Text;  // 10 characters
  uint8_t InitByte;       // the line settings byte left on the port at exit
};
inline constexpr std::array<ExitParamEntry, 13> ExitParamTable = {{
    {"4800,N,8,1", 0xD3},
    {" 300,N,8,1", 0x53},
    {" 600,N,8,1", 0x73},
    {"1200,N,8,1", 0x93},
    {"2400,N,8,1", 0xB3},
    {"4800,N,8,1", 0xD3},
    {"9600,N,8,1", 0xF3},
    {" 300,E,7,1", 0x5A},
    {" 600,E,7,1", 0x7A},
    {"1200,E,7,1", 0x9A},
    {"2400,E,7,1", 0xBA},
    {"4800,E,7,1", 0xDA},
    {"9600,E,7,1", 0xFA},
}};

}  // namespace trimlex
