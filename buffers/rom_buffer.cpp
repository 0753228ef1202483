#include "buffers/rom_buffer.h"

#include <algorithm>

#include "buffers/hex_records.h"
#include "devices/device_table.h"
#include "shell/program.h"
#include "ui/colours.h"

namespace trimlex {

namespace {
constexpr int kStatusRow = 25;
// The contents text may be as long as a file name; what would reach the last column of the
// bottom row is not written, because writing there scrolls the whole screen.
constexpr size_t kContentsColumns = 60;
constexpr std::string_view kStatusLabels =
    " Buffer Contains :                          CheckSum :                    ";
}  // namespace

void FlushRomBuffer(Program& p) {
  std::fill(p.buf.RomBuffer.begin(), p.buf.RomBuffer.end(), 0xFF);
  p.buf.CurrentAddress = 0;
  p.buf.BufferHasData = false;
}

void ClearEncryptionBuffer(Program& p) {
  p.buf.EncryptionBuffer.fill(0xFF);
}

void ComputeBufferStatistics(Program& p) {
  BufferState& b = p.buf;
  const int romSize = DeviceTable::Entry(p.shell.CurrentDevice).RomSize;
  b.BufferHasData = false;
  b.LastDataAddress = 0;
  uint16_t sum = 0;
  int defined = 0;
  for (int a = 0; a < romSize; ++a) {
    const uint8_t byte = b.RomBuffer[static_cast<size_t>(a)];
    if (byte != 0xFF) {
      b.BufferHasData = true;
      b.LastDataAddress = a;
      ++defined;
    }
    sum = static_cast<uint16_t>(sum + byte);
  }
  b.BufferChecksum = sum;
  // The divisor is (RomSize - 6) div 100, so a full ROM computes a little above 100.
  const int percent = defined / ((romSize - 6) / 100);
  b.FillPercent = static_cast<int16_t>(std::min(percent, 100));
}

void RefreshChecksumText(Program& p) {
  std::string text = HexText(static_cast<uint16_t>(p.buf.BufferChecksum), 4);
  text.insert(text.begin(), '$');
  p.buf.ChecksumText = std::move(text);
}

void ShowBufferStatus(Program& p) {
  Console& con = p.con;
  con.TextColor(Yellow);
  con.GotoXY(1, kStatusRow);
  con.ClrEol();
  con.Write(kStatusLabels);
  con.TextColor(LightGrey);
  con.WriteAt(20, kStatusRow, std::string_view(p.buf.ContentsText).substr(0, kContentsColumns));
  con.WriteAt(56, kStatusRow, p.buf.ChecksumText);
}

std::string ShortFileName(std::string_view path) {
  const size_t last = path.find_last_of("\\/");
  if (last == std::string_view::npos) return std::string(path);
  return "...\\" + std::string(path.substr(last + 1));
}

}  // namespace trimlex
