#pragma once
// The ROM image and the encryption table, with the statistics and texts that describe them,
// and the record codec's mode.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace trimlex {

inline constexpr int kRomBufferSize = 49153;  // one byte beyond the largest ROM (49152)
inline constexpr int kEncryptionBufferSize = 64;
inline constexpr std::string_view kEmptyContents = " ***** EMPTY ***** ";
inline constexpr std::string_view kNoChecksum = "----";

struct BufferState {
  std::vector<uint8_t> RomBuffer;  // kRomBufferSize bytes once reserved at start-up; 0xFF empty
  std::array<uint8_t, kEncryptionBufferSize> EncryptionBuffer{};
  bool BufferHasData = false;
  int32_t LastDataAddress = 0;
  uint32_t BufferChecksum = 0;
  int16_t FillPercent = 0;
  std::string ContentsText{kEmptyContents};
  std::string ChecksumText{kNoChecksum};
  bool EncBufferEmpty = true;
  // Record codec.
  bool ChecksumError = false;
};

}  // namespace trimlex
