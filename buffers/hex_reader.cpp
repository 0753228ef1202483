#include "buffers/hex_reader.h"

#include <optional>
#include <string>

#include "buffers/buffer_context.h"
#include "buffers/hex_load.h"
#include "buffers/hex_records.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/file_system.h"
#include "ui/colours.h"
#include "ui/error_pause.h"
#include "ui/help.h"
#include "ui/screen_cells.h"

namespace trimlex {

namespace {

constexpr std::optional<HelpTopic> kNoHelp;

void ShowReadingNotice(Console& con) {
  con.TextBackground(Colour::Black);
  WriteAtColour(con, 24, kLowerBarRow, "    Reading File     ", Colour::Yellow);
}

void ClearReadingNotice(Console& con) {
  WriteAtColour(con, 24, kLowerBarRow, std::string(21, ' '), Colour::Yellow);
}

// A highlighted message on the message row with the alert and the error pause; "?" during the
// pause shows the message's help topic. The message is then blanked out.
void ShowReadError(const Ui& ui, int column, std::string_view text, size_t clearWidth,
                   std::optional<HelpTopic> helpTopic) {
  Console& con = ui.Con;
  con.TextBackground(Colour::LightGrey);
  WriteAtColour(con, column, kLowerBarRow, text, Colour::Black);
  con.TextBackground(Colour::Black);
  con.Tone(1000, 200);
  if (ErrorPause(ui) == '?' && helpTopic != kNoHelp) ShowHelp(ui, *helpTopic);
  con.TextBackground(Colour::Black);
  WriteAtColour(con, column, kLowerBarRow, std::string(clearWidth, ' '), Colour::LightGrey);
}

// The text of the file, empty when it cannot be opened or read or is no regular file.
std::string FileText(std::string_view name) {
  return files::ReadRegularFile(name, kMaxHexFileBytes).value_or("");
}

void ReportNoTerminator(const BufferContext& c) {
  ShowReadError(c.Ui, 16, "  No Terminator Record Found  ", 30, HelpTopic::NoTerminator);
  c.TransferFailed = true;
}

// What both file readers do after the records: the two faults of a file as a whole, a missing
// end record and data past `limit` (shown as `exceeds`, with its help topic).
void CheckWholeFile(const BufferContext& c, bool endSeen, const FileCursor& at, int32_t limit,
                    std::string_view exceeds, std::optional<HelpTopic> exceedsHelp) {
  if (!endSeen && !c.TransferFailed) ReportNoTerminator(c);
  if (at.End > limit) {
    ShowReadError(c.Ui, 18, exceeds, 26, exceedsHelp);
    c.TransferFailed = true;
  }
}

}  // namespace

void ReadHexFile(const BufferContext& c) {
  BufferState& b = c.Buf;
  const int32_t romSize = c.Entry.RomSize;
  FlushRomBuffer(b);
  b.ChecksumError = false;
  ShowReadingNotice(c.Ui.Con);
  const HexLoad load = LoadHexRecords(FileText(c.HexFileName), RomTargetOf(b, c.Entry, false));
  if (NoteDataRecord(b, load.Fault)) c.TransferFailed = true;
  const FileCursor& at = load.At;
  CheckWholeFile(c, load.EndSeen, at, romSize, "  File Exceeds ROM size.  ", kNoHelp);
  if (c.TransferFailed) {
    c.TransferFailed = false;
    const bool withinRom = at.End <= romSize;
    // A checksum failure within the ROM keeps what was loaded; every other failure empties it.
    if (b.ChecksumError && withinRom)
      ShowReadError(c.Ui, 18, "    Checksum Error    ", 26, kNoHelp);
    if (!b.ChecksumError || !withinRom) FlushRomBuffer(b);
  }
  ClearReadingNotice(c.Ui.Con);
  ComputeBufferStatistics(b, romSize);
  if (b.BufferHasData) {
    b.ContentsText = ShortFileName(c.HexFileName);
    if (!b.ChecksumError) RefreshChecksumText(b);
  } else {
    MarkBufferEmpty(b);
  }
  b.ChecksumError = false;
  ShowBufferStatus(c.Ui.Con, b);
}

void ReadEncFile(const BufferContext& c) {
  BufferState& b = c.Buf;
  const int mask = c.Entry.EncryptionMask;
  const int tableSize = mask + 1;
  ClearEncryptionBuffer(b);
  b.EncBufferEmpty = true;
  b.ChecksumError = false;
  const TableTarget table = EncryptionTableOf(b, c.Entry);
  ShowReadingNotice(c.Ui.Con);
  const EncLoad load = LoadEncRecords(FileText(c.EncFileName), table);
  if (load.BadDigit) c.TransferFailed = true;
  const FileCursor& at = load.At;
  CheckWholeFile(c, load.EndSeen, at, tableSize,
                 mask == 0x3F ? "  File Exceeds 64 bytes.  " : "  File Exceeds 32 bytes.  ",
                 HelpTopic::EncFileFormat);
  if (load.ChecksumError && at.End <= tableSize)
    ShowReadError(c.Ui, 18, "Encryption File Checksum Error", 30, kNoHelp);
  if (c.TransferFailed || load.ChecksumError) {
    c.TransferFailed = false;
    ClearEncryptionBuffer(b);
    b.EncBufferEmpty = true;
  }
  ClearReadingNotice(c.Ui.Con);
  for (int i = 0; i <= mask; ++i)
    if (b.EncryptionBuffer[static_cast<size_t>(i)] != 0xFF) b.EncBufferEmpty = false;
  b.ChecksumError = false;
}

}  // namespace trimlex
