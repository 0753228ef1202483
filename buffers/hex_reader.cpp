#include <fstream>

#include "buffers/hex_files.h"
#include "buffers/hex_records.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/file_system.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/error_pause.h"
#include "ui/help.h"

namespace trimlex {

namespace {

constexpr int kMessageRow = 23;
constexpr size_t kMaxLineLength = 255;
constexpr int kNoHelp = 0;

void ShowReadingNotice(Program& p) {
  p.con.TextBackground(Black);
  WriteAtColour(p, 24, kMessageRow, "    Reading File     ", Yellow);
}

void ClearReadingNotice(Program& p) {
  WriteAtColour(p, 24, kMessageRow, std::string(21, ' '), Yellow);
}

// A highlighted message on the message row with the alert and the error pause; "?" during the
// pause shows the message's help topic. The message is then blanked out.
void ShowReadError(Program& p, int column, std::string_view text, size_t clearWidth,
                   int helpTopic) {
  Console& con = p.con;
  con.TextBackground(LightGrey);
  WriteAtColour(p, column, kMessageRow, text, Black);
  con.TextBackground(Black);
  con.Tone(1000, 200);
  if (ErrorPause(p) == '?' && helpTopic != kNoHelp) ShowHelp(p, helpTopic);
  con.TextBackground(Black);
  WriteAtColour(p, column, kMessageRow, std::string(clearWidth, ' '), LightGrey);
}

// One line of a text file, ended by LF or CR LF (or the end of the file), cut after 255
// characters; the rest of a longer line is skipped. False at the end of the file.
bool ReadTextLine(std::istream& in, std::string& line) {
  line.clear();
  bool any = false;
  bool crLast = false;
  size_t length = 0;
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    any = true;
    if (c == '\n') break;
    crLast = c == '\r';
    if (length++ <= kMaxLineLength) line += static_cast<char>(c);
  }
  if (crLast && length <= kMaxLineLength + 1) line.pop_back();
  if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
  return any;
}

bool IsEndRecordLine(std::string_view line) {
  return line.size() >= 9 && line.substr(7, 2) == "01";
}

// Passes every record line of the file to `parse` until the end of the file or a transfer
// failure; true when an end record was seen. A file that cannot be opened or read reads as an
// empty one.
bool ReadRecordLines(Program& p, std::string_view name, void (*parse)(Program&, std::string_view)) {
  std::ifstream in(files::Resolve(name), std::ios::binary);
  bool endSeen = false;
  std::string line;
  while (!p.link.TransferFailed && ReadTextLine(in, line)) {
    const bool end = IsEndRecordLine(line);
    if (!line.empty() && line.front() == ':' && !end) parse(p, line);
    if (end) endSeen = true;
  }
  return endSeen;
}

void ReportNoTerminator(Program& p) {
  ShowReadError(p, 16, "  No Terminator Record Found  ", 30, 48);
  p.link.TransferFailed = true;
}

}  // namespace

void ReadHexFile(Program& p) {
  BufferState& b = p.buf;
  const int32_t romSize = DeviceTable::Entry(p.shell.CurrentDevice).RomSize;
  FlushRomBuffer(p);
  b.ChecksumError = false;
  ShowReadingNotice(p);
  b.CurrentAddress = 0;
  const bool endSeen = ReadRecordLines(p, p.shell.HexFileName, ParseDataRecord);
  if (!endSeen && !p.link.TransferFailed) ReportNoTerminator(p);
  if (b.CurrentAddress > romSize) {
    ShowReadError(p, 18, "  File Exceeds ROM size.  ", 26, kNoHelp);
    p.link.TransferFailed = true;
  }
  if (p.link.TransferFailed) {
    p.link.TransferFailed = false;
    const bool withinRom = b.CurrentAddress <= romSize;
    // A checksum failure within the ROM keeps what was loaded; every other failure empties it.
    if (b.ChecksumError && withinRom) ShowReadError(p, 18, "    Checksum Error    ", 26, kNoHelp);
    if (!b.ChecksumError || !withinRom) FlushRomBuffer(p);
  }
  ClearReadingNotice(p);
  ComputeBufferStatistics(p);
  if (b.BufferHasData) {
    b.ContentsText = ShortFileName(p.shell.HexFileName);
    if (!b.ChecksumError) RefreshChecksumText(p);
  } else {
    b.ContentsText = kEmptyContents;
    b.ChecksumText = kNoChecksum;
  }
  b.ChecksumError = false;
  ShowBufferStatus(p);
}

void ReadEncFile(Program& p) {
  BufferState& b = p.buf;
  const int mask = DeviceTable::Entry(p.shell.CurrentDevice).EncryptionMask;
  const int tableSize = EncryptionTableSize(p.shell.CurrentDevice);
  ClearEncryptionBuffer(p);
  b.EncBufferEmpty = true;
  b.ChecksumError = false;
  ShowReadingNotice(p);
  b.EncLastIndex = 0;
  const bool endSeen = ReadRecordLines(p, p.shell.EncFileName, ParseEncryptionRecord);
  if (!endSeen && !p.link.TransferFailed) ReportNoTerminator(p);
  if (b.EncLastIndex > tableSize) {
    ShowReadError(p, 18, mask == 0x3F ? "  File Exceeds 64 bytes.  " : "  File Exceeds 32 bytes.  ",
                  26, 59);
    p.link.TransferFailed = true;
  }
  if (b.ChecksumError && b.EncLastIndex <= tableSize)
    ShowReadError(p, 18, "Encryption File Checksum Error", 30, kNoHelp);
  if (p.link.TransferFailed || b.ChecksumError) {
    p.link.TransferFailed = false;
    ClearEncryptionBuffer(p);
    b.EncBufferEmpty = true;
  }
  ClearReadingNotice(p);
  for (int i = 0; i <= mask; ++i)
    if (b.EncryptionBuffer[static_cast<size_t>(i)] != 0xFF) b.EncBufferEmpty = false;
  b.ChecksumError = false;
}

}  // namespace trimlex
