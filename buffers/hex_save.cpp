/*
 * Forms the text of a saved HEX file in memory and returns it as one string; writing it to disk is
 * left to the caller. SavedHexText puts the optional header first, then appends records from
 * BuildRecord, whose cursor carries the place in the ROM from one call to the next. Header and
 * record lines alike go through AddLine, so they share one line ending.
 */
#include "buffers/hex_save.h"

#include <array>
#include <filesystem>

#include "devices/device_table.h"
#include "host/file_system.h"

namespace trimlex {

namespace {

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

// 11, 12 and 13 fall to the default and get "th", while 21, 22 and 23 follow their last digit.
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
  // Folds "." and ".." by text alone, so the file need not exist yet.
  return path.lexically_normal().string();
}

void AddLine(std::string& file, std::string_view line) {
  file += line;
  file += kLineEnd;
}

}  // namespace

std::string CentreText(std::string_view text) {
  const size_t length = text.size();
  // The upper bound also keeps the unsigned subtraction below from wrapping: 75 characters still
  // get 38 - 37 = 1 blank, and 10 get 33.
  if (length < 2 || length > 75) return std::string(text);
  return std::string(38 - length / 2, ' ') + std::string(text);
}

void AppendHexHeader(std::string& file, std::string_view name, const SaveHeader& header) {
  const DeviceEntry& device = DeviceTable::Entry(header.Device);
  AddLine(file, "");
  AddLine(file, "");
  AddLine(file, CentreText("Hex file from Norvane Trimline Programmer - TRIMLEX8"));
  AddLine(file, "");
  AddLine(file, CentreText(FullPath(name)));
  AddLine(file, CentreText("Checksum for " + std::string(device.DisplayName) + " is  " +
                           header.ChecksumText));
  AddLine(file, CentreText("Fills " + std::to_string(header.FillPercent) + "% of the " +
                           std::string(device.SizeLabel) + " ROM."));
  AddLine(file, CentreText("File saved at " + TimeAndDateText(header.SavedAt)));
  AddLine(file, "");
  AddLine(file, "");
}

std::string SavedHexText(std::span<const uint8_t> rom, std::string_view name,
                         const std::optional<SaveHeader>& header, RecordBytes bytes) {
  std::string file;
  if (header) AppendHexHeader(file, name, *header);
  // The empty third member means no key, so the records hold the plain ROM bytes.
  const RecordSource source{rom, bytes, {}};
  int32_t cursor = 0;
  // The record starts empty, so the body runs at least once, and the test comes after the append,
  // so the end record is written too.
  for (std::string record; record != kEndRecord;) {
    record = BuildRecord(source, cursor, kSaveRecordBytes);
    AddLine(file, record);
  }
  return file;
}

}  // namespace trimlex
