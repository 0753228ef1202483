#pragma once
// The ROM and encryption buffers: flushing, the statistics of the ROM image, the buffer
// status line on row 25, the views of the buffers that the record codec works on, and what a
// faulty record means for the transfer in hand.

#include <string>
#include <string_view>

#include "buffers/hex_records.h"

namespace trimlex {

class Console;
struct BufferState;
struct DeviceEntry;

void FlushRomBuffer(BufferState& b);
void ClearEncryptionBuffer(BufferState& b);
// The statistics of the first `romSize` bytes of the ROM buffer.
// The status texts of a buffer that holds nothing: no contents and no checksum.
void MarkBufferEmpty(BufferState& b);
// What the status line and the transfers need to know of a ROM image: whether any byte is
// defined (not 0xFF), the last defined address, the byte sum over the whole ROM (0xFF where
// undefined, so one file sums differently on devices of other sizes) and the fill in percent.
struct RomStatistics {
  bool HasData = false;
  int32_t LastDataAddress = 0;
  uint16_t Checksum = 0;
  int16_t FillPercent = 0;
  int32_t DefinedBytes = 0;  // the bytes other than 0xFF, which the fill rounds
};
RomStatistics StatisticsOf(std::span<const uint8_t> rom);
// The checksum as the status line shows it: "$" and four hex digits.
std::string ChecksumText(uint16_t checksum);
// The statistics of the first `romSize` bytes of the ROM buffer.
void ComputeBufferStatistics(BufferState& b, int romSize);
void RefreshChecksumText(BufferState& b);
void ShowBufferStatus(Console& con, const BufferState& b);
// The text after the last separator ("\" or "/"), prefixed with "...\"; a name without a
// separator unchanged.
std::string ShortFileName(std::string_view path);

// The buffers as the codec sees them, for the chosen device: the encryption key, the bytes of
// the ROM, the ROM buffer as the place data records go (decrypted when `decrypt`) and the
// encryption table.
EncryptionKey CurrentKey(const BufferState& b, const DeviceEntry& device);
std::span<const uint8_t> RomBytes(const BufferState& b, const DeviceEntry& device);
RomTarget RomTargetOf(BufferState& b, const DeviceEntry& device, bool decrypt);
TableTarget EncryptionTableOf(BufferState& b, const DeviceEntry& device);
// A faulty data record fails the transfer (the result is true); a checksum error also marks the
// buffer's checksum text with the record's address field.
bool NoteDataRecord(BufferState& b, const RecordResult& r);

}  // namespace trimlex
