#include <array>
#include <filesystem>

#include "buffers/file_chooser.h"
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

constexpr int kPromptRow = 22;
constexpr std::string_view kLineEnd = "\r\n";
constexpr int kSaveRecordBytes = 16;

constexpr std::array<std::string_view, 7> kWeekdays = {
    "Sunday, ", "Monday, ", "Tuesday, ", "Wednesday, ", "Thursday, ", "Friday, ", "Saturday, "};
constexpr std::array<std::string_view, 12> kMonths = {
    "January ", "Febuary ", "March ",     "April ",   "May ",      "June ",
    "July ",    "August ",  "September ", "October ", "November ", "December "};

std::string TwoDigits(int value) {
  std::string text = value < 10 ? "0" : "";
  return text += std::to_string(value);
}

std::string_view DaySuffix(int day) {
  switch (day) {
    case 1:
    case 21:
    case 31:
      return "st ";
    case 2:
    case 22:
      return "nd ";
    case 3:
    case 23:
      return "rd ";
    default:
      return "th ";
  }
}

// "09:05 on Wednesday, 3rd March 2021".
std::string TimeAndDateText(const std::tm& t) {
  return TwoDigits(t.tm_hour) + ":" + TwoDigits(t.tm_min) + " on " +
         std::string(kWeekdays[static_cast<size_t>(t.tm_wday % 7)]) + std::to_string(t.tm_mday) +
         std::string(DaySuffix(t.tm_mday)) +
         std::string(kMonths[static_cast<size_t>(t.tm_mon % 12)]) +
         std::to_string(t.tm_year + 1900);
}

// The full path of the file a name stands for, from the current directory.
std::string FullPath(std::string_view name) {
  std::filesystem::path path(files::Resolve(name));
  if (path.is_relative()) path = std::filesystem::path(files::CurrentDirectory()) / path;
  return path.lexically_normal().string();
}

void AddLine(std::string& file, std::string_view line) {
  file += line;
  file += kLineEnd;
}

bool AnswerIsYes(Console& con) {
  const uint8_t key = con.ReadKey();
  if (key == 0) con.ReadKey();  // an extended key is never a yes
  return key == 'y' || key == 'Y';
}

void ReportWriteError(Program& p) {
  Console& con = p.con;
  con.Tone(1000, 200);
  // The whole input line is blanked, so no part of the name or the overwrite question is
  // left beside the message.
  con.GotoXY(20, kPromptRow);
  con.ClrEol();
  con.Write(" ERROR Writing file");
  if (ErrorPause(p) == '?') {
    ShowHelp(p, 49);
    con.TextColor(LightGrey);
    con.FullScreen();
  }
  con.GotoXY(20, kPromptRow);
  con.ClrEol();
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

std::string CentreText(std::string_view text) {
  const size_t length = text.size();
  if (length < 2 || length > 75) return std::string(text);
  return std::string(38 - length / 2, ' ') + std::string(text);
}

void WriteHexHeader(Program& p, std::string& file, std::string_view name) {
  const DeviceEntry& device = DeviceTable::Entry(p.shell.CurrentDevice);
  AddLine(file, "");
  AddLine(file, "");
  AddLine(file, CentreText("Hex file from Norvane Trimline Programmer - TRIMLEX8"));
  AddLine(file, "");
  AddLine(file, CentreText(FullPath(name)));
  AddLine(file, CentreText("Checksum for " + std::string(device.DisplayName) + " is  " +
                           p.buf.ChecksumText));
  AddLine(file, CentreText("Fills " + std::to_string(p.buf.FillPercent) + "% of the " +
                           std::string(device.SizeLabel) + " ROM."));
  AddLine(file, CentreText("File saved at " + TimeAndDateText(p.con.clock().LocalTime())));
  AddLine(file, "");
  AddLine(file, "");
}

void SaveBufferToFile(Program& p) {
  Console& con = p.con;
  ClearMessageLines(p);
  con.TextBackground(LightGrey);
  WriteAtColour(p, 1, kPromptRow, " Enter File Name :", Black);
  con.TextBackground(Black);
  con.TextColor(White);
  con.GotoXY(20, kPromptRow);
  con.TextColor(LightCyan);
  CursorOn(p);
  std::string name;
  InputLine(p, name, 13);
  CursorOff(p);
  SaveBufferAs(p, std::move(name));
}

void SaveBufferAs(Program& p, std::string name) {
  BufferState& b = p.buf;
  NormalizeFileName(name, ".HEX");
  if (name.empty()) return;
  if (files::CanOpenForReading(name)) {
    WriteAtColour(p, 20, kPromptRow, "File Exists - OverWrite Y/N", LightCyan);
    WriteAtColour(p, 43, kPromptRow, " Y/N", Yellow);
    if (!AnswerIsYes(p.con)) return;
  }
  // The whole file is formed first and then written in one step, so a failed save leaves any
  // earlier file of that name as it was.
  std::string file;
  b.CurrentAddress = 0;
  WriteHexHeader(p, file, name);
  for (std::string record; record != kEndRecord;) {
    record = BuildRecord(p, kSaveRecordBytes, false);
    AddLine(file, record);
  }
  if (!files::WriteAtomically(name, file)) {
    ReportWriteError(p);
    return;
  }
  p.shell.HexFileName = name;
  ComputeBufferStatistics(p);
  b.ContentsText = ShortFileName(p.shell.HexFileName);
  if (!p.link.TransferFailed) RefreshChecksumText(p);
  ShowBufferStatus(p);
}

}  // namespace trimlex
