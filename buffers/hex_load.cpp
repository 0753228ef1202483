/*
 * Splits file text into lines and feeds the record lines to the parsers. Both loaders pass
 * ForEachRecordLine a callback whose false return ends the load, while the result's cursor carries
 * the address state between records.
 */
#include "buffers/hex_load.h"

namespace trimlex {

namespace {

constexpr size_t kMaxLineLength = 255;

// In ":00000001FF" the type "01" stands at index 7.
bool IsEndRecordLine(std::string_view line) {
  return line.size() >= 9 && line.substr(7, 2) == "01";
}

}  // namespace

bool NextTextLine(std::string_view& text, std::string& line) {
  line.clear();
  if (text.empty()) return false;
  const size_t lf = text.find('\n');
  std::string_view whole = text.substr(0, lf);
  // Moves past the whole line before it is cut, so a long line's tail is not taken as another
  // line.
  text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  if (!whole.empty() && whole.back() == '\r' && whole.size() <= kMaxLineLength + 1)
    whole.remove_suffix(1);
  line.assign(whole.substr(0, kMaxLineLength));
  return true;
}

bool ForEachRecordLine(std::string_view text, const std::function<bool(std::string_view)>& record) {
  bool endSeen = false;
  std::string line;
  while (NextTextLine(text, line)) {
    const bool end = IsEndRecordLine(line);
    // An end record is not passed on, yet reading continues and later records still load.
    if (!line.empty() && line.front() == ':' && !end && !record(line)) break;
    if (end) endSeen = true;
  }
  return endSeen;
}

HexLoad LoadHexRecords(std::string_view text, const RomTarget& rom) {
  HexLoad load;
  load.EndSeen = ForEachRecordLine(text, [&load, &rom](std::string_view line) {
    load.Fault = ParseHexFileRecord(line, load.At, rom);
    return load.Fault.Errors == RecordError::None;
  });
  return load;
}

EncLoad LoadEncRecords(std::string_view text, const TableTarget& table) {
  EncLoad load;
  load.EndSeen = ForEachRecordLine(text, [&load, &table](std::string_view line) {
    const RecordResult r = ParseEncFileRecord(line, load.At, table);
    // Set but not reset, so a later good record cannot hide the failure.
    if (Has(r.Errors, RecordError::Checksum)) load.ChecksumError = true;
    load.BadDigit = Has(r.Errors, RecordError::BadDigit);
    return !load.BadDigit;
  });
  return load;
}

}  // namespace trimlex
