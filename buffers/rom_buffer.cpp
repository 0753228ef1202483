#include "buffers/rom_buffer.h"

#include <algorithm>

#include "buffers/buffer_state.h"
#include "devices/device_table.h"
#include "host/console.h"
#include "host/hex_text.h"
#include "ui/colours.h"
#include "ui/screen_cells.h"
#include "ui/windows.h"

namespace trimlex {

namespace {
// The contents text may be as long as a file name; what would reach the last column of the
// bottom row is not written, because writing there scrolls the whole screen.
constexpr size_t kContentsColumns = 60;
constexpr std::string_view kStatusLabels =
    " Buffer Contains :                          CheckSum :                    ";
}  // namespace

void FlushRomBuffer(BufferState& b) {
  std::fill(b.RomBuffer.begin(), b.RomBuffer.end(), 0xFF);
  b.BufferHasData = false;
}

void ClearEncryptionBuffer(BufferState& b) {
  b.EncryptionBuffer.fill(0xFF);
}

void MarkBufferEmpty(BufferState& b) {
  b.ContentsText = kEmptyContents;
  b.ChecksumText = kNoChecksum;
}

RomStatistics StatisticsOf(std::span<const uint8_t> rom) {
  RomStatistics st;
  uint16_t sum = 0;
  int defined = 0;
  const auto romSize = static_cast<int32_t>(rom.size());
  for (int32_t a = 0; a < romSize; ++a) {
    const uint8_t byte = rom[static_cast<size_t>(a)];
    if (byte != 0xFF) {
      st.HasData = true;
      st.LastDataAddress = a;
      ++defined;
    }
    sum = static_cast<uint16_t>(sum + byte);
  }
  st.Checksum = sum;
  st.DefinedBytes = defined;
  // The divisor is (RomSize - 6) div 100, so a full ROM computes a little above 100.
  const int percent = defined / ((romSize - 6) / 100);
  st.FillPercent = static_cast<int16_t>(std::min(percent, 100));
  return st;
}

std::string ChecksumText(uint16_t checksum) {
  return "$" + HexText(checksum, 4);
}

void ComputeBufferStatistics(BufferState& b, int romSize) {
  const RomStatistics st =
      StatisticsOf(std::span<const uint8_t>(b.RomBuffer).first(static_cast<size_t>(romSize)));
  b.BufferHasData = st.HasData;
  b.LastDataAddress = st.LastDataAddress;
  b.BufferChecksum = st.Checksum;
  b.FillPercent = st.FillPercent;
}

void RefreshChecksumText(BufferState& b) {
  b.ChecksumText = ChecksumText(static_cast<uint16_t>(b.BufferChecksum));
}

// The status line belongs to the bottom row of the whole screen whatever window is current (a
// file is read while the chooser's list is open); the caller keeps its window and cursor.
void ShowBufferStatus(Console& con, const BufferState& b) {
  const ConsoleView view = CurrentView(con);
  con.FullScreen();
  con.TextColor(Colour::Yellow);
  con.GotoXY(1, kStatusRow);
  con.ClrEol();
  con.Write(kStatusLabels);
  con.TextColor(Colour::LightGrey);
  con.WriteAt(20, kStatusRow, std::string_view(b.ContentsText).substr(0, kContentsColumns));
  con.WriteAt(56, kStatusRow, b.ChecksumText);
  RestoreView(con, view);
}

std::string ShortFileName(std::string_view path) {
  const size_t last = path.find_last_of("\\/");
  if (last == std::string_view::npos) return std::string(path);
  return "...\\" + std::string(path.substr(last + 1));
}

EncryptionKey CurrentKey(const BufferState& b, const DeviceEntry& device) {
  return EncryptionKey{b.EncryptionBuffer, device.EncryptionMask};
}

std::span<const uint8_t> RomBytes(const BufferState& b, const DeviceEntry& device) {
  return std::span<const uint8_t>(b.RomBuffer).first(static_cast<size_t>(device.RomSize));
}

RomTarget RomTargetOf(BufferState& b, const DeviceEntry& device, bool decrypt) {
  RomTarget target{b.RomBuffer, device.RomSize, {}};
  if (decrypt) target.Decrypt = CurrentKey(b, device);
  return target;
}

TableTarget EncryptionTableOf(BufferState& b, const DeviceEntry& device) {
  return TableTarget{b.EncryptionBuffer, device.EncryptionMask};
}

bool NoteDataRecord(BufferState& b, const RecordResult& r) {
  if (r.Errors == RecordError::None) return false;
  if (Has(r.Errors, RecordError::Checksum)) {
    b.ChecksumText = "ERROR @ $" + r.AddressField;
    b.ChecksumError = true;
  }
  return true;
}

}  // namespace trimlex
