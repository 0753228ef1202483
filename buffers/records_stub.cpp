// Placeholders until the buffers, the record codec and the hex files land.
#include <algorithm>

#include "buffers/hex_files.h"
#include "buffers/hex_records.h"
#include "buffers/rom_buffer.h"
#include "shell/program.h"

namespace trimlex {
void FlushRomBuffer(Program& p) {
  // 0xFF is the value of an unprogrammed byte, so the fill covers the whole buffer whatever the
  // device's ROM size.
  std::fill(p.buf.RomBuffer.begin(), p.buf.RomBuffer.end(), 0xFF);
  p.buf.CurrentAddress = 0;
  p.buf.BufferHasData = false;
}
void ClearEncryptionBuffer(Program& p) {
  p.buf.EncryptionBuffer.fill(0xFF);
}
// Leaves the statistics as they stand, so after a flush BufferHasData stays false.
void ComputeBufferStatistics(Program&) {}
void RefreshChecksumText(Program&) {}
void ShowBufferStatus(Program&) {}
std::string ShortFileName(std::string_view path) {
  return std::string(path);
}
// The value is ignored and only the width counts: 4 gives "0000". A negative width would turn into
// a huge size_t, so callers must pass zero or more.
std::string HexText(uint16_t, int width) {
  return std::string(static_cast<size_t>(width), '0');
}
uint16_t HexValue(Program&, std::string_view) {
  return 0;
}
int RecordLength(Program&, std::string_view) {
  return 0;
}
int RecordAddress(Program&, std::string_view) {
  return 0;
}
std::string FilterRecordLine(std::string_view line) {
  return std::string(line);
}
uint8_t EncryptionTransform(const Program&, uint8_t b, int32_t) {
  return b;
}
// Returns the end record on the first call, so a loop that runs until kEndRecord stops at once.
std::string BuildRecord(Program&, int, bool) {
  return std::string(kEndRecord);
}
void ParseDataRecord(Program&, std::string_view) {}
void ParseEncryptionRecord(Program&, std::string_view) {}
void ReadHexFile(Program&) {}
void ReadEncFile(Program&) {}
// Leaves the name as typed, with no upper-casing and no default extension.
void NormalizeFileName(std::string&, std::string_view) {}
std::string CentreText(std::string_view text) {
  return std::string(text);
}
void SaveBufferToFile(Program&) {}
}  // namespace trimlex
