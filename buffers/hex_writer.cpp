#include "buffers/hex_writer.h"

#include "buffers/buffer_context.h"
#include "buffers/file_chooser.h"
#include "buffers/hex_save.h"
#include "buffers/rom_buffer.h"
#include "host/file_system.h"
#include "host/upper_case.h"
#include "ui/colours.h"
#include "ui/error_pause.h"
#include "ui/help.h"
#include "ui/screen_cells.h"
#include "ui/whole_key.h"

namespace trimlex {

namespace {

void ReportWriteError(const Ui& ui) {
  Console& con = ui.Con;
  con.Tone(1000, 200);
  // The whole input line is blanked, so no part of the name or the overwrite question is
  // left beside the message.
  con.GotoXY(20, kMessageRow);
  con.ClrEol();
  con.Write(" ERROR Writing file");
  if (ErrorPause(ui) == '?') {
    ShowHelp(ui, HelpTopic::CannotCreateFile);
    con.TextColor(Colour::LightGrey);
    con.FullScreen();
  }
  con.GotoXY(20, kMessageRow);
  con.ClrEol();
}

// The header of the buffer as the status line shows it, saved at the program clock's time.
SaveHeader HeaderOf(const BufferContext& c) {
  return {c.Device, c.Buf.ChecksumText, c.Buf.FillPercent, c.Ui.Con.clock().LocalTime()};
}

}  // namespace

void NormalizeFileName(std::string& name, std::string_view defaultExtension) {
  UpperCaseInPlace(name);
  std::string_view search = name;
  const size_t prefix = std::min(search.find(".\\"), search.find("./"));
  if (prefix != std::string_view::npos) search = search.substr(prefix + 2);
  if (search.find('.') == std::string_view::npos) name += defaultExtension;
  if (name == defaultExtension) name.clear();
}

void SaveBufferToFile(const BufferContext& c) {
  Console& con = c.Ui.Con;
  ClearMessageLines(con);
  con.TextBackground(Colour::LightGrey);
  WriteAtColour(con, 1, kMessageRow, " Enter File Name :", Colour::Black);
  con.TextBackground(Colour::Black);
  con.TextColor(Colour::White);
  con.GotoXY(20, kMessageRow);
  con.TextColor(Colour::LightCyan);
  CursorOn(con);
  std::string name;
  InputLine(c.Ui, name, HelpTopic::SaveToFile);
  CursorOff(con);
  SaveBufferAs(c, std::move(name));
}

void SaveBufferAs(const BufferContext& c, std::string name) {
  BufferState& b = c.Buf;
  Console& con = c.Ui.Con;
  NormalizeFileName(name, ".HEX");
  if (name.empty()) return;
  if (files::CanOpenForReading(name)) {
    WriteAtColour(con, 20, kMessageRow, "File Exists - OverWrite Y/N", Colour::LightCyan);
    WriteAtColour(con, 43, kMessageRow, " Y/N", Colour::Yellow);
    if (!ReadWholeKey(con).IsYes()) return;
  }
  // The whole file is formed first and then written in one step, so a failed save leaves any
  // earlier file of that name as it was.
  const std::string file =
      SavedHexText(RomBytes(b, c.Entry), name, HeaderOf(c), RecordBytes::DefinedRuns);
  if (!files::WriteAtomically(name, file)) {
    ReportWriteError(c.Ui);
    return;
  }
  c.HexFileName = name;
  ComputeBufferStatistics(b, c.Entry.RomSize);
  b.ContentsText = ShortFileName(c.HexFileName);
  if (!c.TransferFailed) RefreshChecksumText(b);
  ShowBufferStatus(con, b);
}

}  // namespace trimlex
