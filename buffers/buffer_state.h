#pragma once
// The ROM image and the encryption table, with the statistics and texts that describe them,
// the record codec's modes, and the file chooser's shared flags.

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
  int32_t CurrentAddress = 0;
  bool BufferHasData = false;
  int32_t LastDataAddress = 0;
  uint32_t BufferChecksum = 0;
  int16_t FillPercent = 0;
  std::string ContentsText{kEmptyContents};
  std::string ChecksumText{kNoChecksum};
  bool EncBufferEmpty = true;
  // Record codec.
  bool SendAllBytes = false;
  bool DecryptOnRead = false;
  bool ChecksumError = false;
  int32_t EncLastIndex = 0;
  // File chooser.
  bool ListRequested = false;
  bool NameOnlyChoice = false;
};

}  // namespace trimlex
