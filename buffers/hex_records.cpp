#include "buffers/hex_records.h"

#include <array>

#include "host/hex_text.h"

namespace trimlex {

namespace {

// The record types a file may hold besides data and end records.
constexpr std::string_view kSegmentAddress = "02";
constexpr std::string_view kSegmentStart = "03";
constexpr std::string_view kLinearAddress = "04";
constexpr std::string_view kLinearStart = "05";

// Where the data records after a non-zero upper address are placed: beyond the reach of the
// 16-bit address field, so past every ROM.
constexpr int32_t kPastEveryRom = 0x10000;

RecordError& operator|=(RecordError& a, RecordError b) {
  return a = a | b;
}

// Characters `count` from 1-based position `from`, as many as the text holds.
std::string_view Chars(std::string_view text, size_t from, size_t count) {
  if (from < 1 || from > text.size()) return {};
  return text.substr(from - 1, count);
}

// The characters a record is made of: the colon and the upper-case hex digits.
constexpr std::array<bool, 256> kRecordChars = [] {
  std::array<bool, 256> chars{};
  for (char c : std::string_view("0123456789ABCDEF:"))
    chars[static_cast<unsigned char>(c)] = true;
  return chars;
}();

bool IsRecordChar(char c) {
  return kRecordChars[static_cast<unsigned char>(c)];
}

bool AllRecordChars(std::string_view text) {
  for (char c : text)
    if (!IsRecordChar(c)) return false;
  return true;
}

// The value of a number field; 0, and a bad digit among `errors`, when it is not one.
int Number(std::string_view text, RecordError& errors) {
  const std::optional<uint16_t> value = HexValue(text);
  if (!value) errors |= RecordError::BadDigit;
  return value.value_or(0);
}

// What every record parser reads first from a filtered line: its length, address and checksum
// fields, the sum of the length and address bytes (the type characters are not summed), and
// the bad digits among them. A record of record characters only is read where it stands; one
// with others is filtered into a copy of its own, which `Line` then views, so the fields are
// neither copied nor moved.
struct RecordFields {
  explicit RecordFields(std::string_view record);
  RecordFields(const RecordFields&) = delete;
  RecordFields& operator=(const RecordFields&) = delete;

  std::string Filtered;   // the filtered line when the record held other characters
  std::string_view Line;  // the record's characters: the record itself, or `Filtered`
  int Count = 0;
  int Address = 0;
  int Check = 0;
  int Sum = 0;
  RecordError Errors = RecordError::None;
};

RecordFields::RecordFields(std::string_view record) {
  if (AllRecordChars(record)) {
    Line = record;
  } else {
    Filtered = FilterRecordLine(record);
    Line = Filtered;
  }
  const int high = Number(Chars(Line, 4, 2), Errors);
  const int low = Number(Chars(Line, 6, 2), Errors);
  Count = Number(Chars(Line, 2, 2), Errors);
  Address = high * 256 + low;
  // The checksum digits: the last two characters of the line.
  Check = Number(Line.size() >= 2 ? Line.substr(Line.size() - 2) : Line, Errors);
  Sum = Count + high + low;
}

RecordResult StartResult(const RecordFields& f, int32_t base) {
  const int32_t start = base + f.Address;
  return RecordResult{start, start, f.Errors, std::string(Chars(f.Line, 4, 4))};
}

// The j-th data byte (from 1): characters 2j - 1 and 2j of the text from position 10. Where the
// line ends inside the byte, what is left of it is read as the number it spells.
uint8_t DataByte(std::string_view line, int j, RecordError& errors) {
  const size_t at = 9 + 2 * static_cast<size_t>(j - 1);
  if (at + 2 > line.size()) return static_cast<uint8_t>(Number(Chars(line, at + 1, 2), errors));
  const std::optional<uint8_t> high = HexDigitValue(line[at]);
  const std::optional<uint8_t> low = HexDigitValue(line[at + 1]);
  if (high && low) return static_cast<uint8_t>(*high << 4 | *low);
  errors |= RecordError::BadDigit;
  return 0;
}

// Number of characters of the record itself in a filtered line whose first three are `start`:
// the colon, length, address, type, data and checksum fields. A length field that is not two
// digits makes it the colon and that field only.
size_t RecordChars(std::string_view start) {
  const std::optional<uint8_t> high = HexDigitValue(start[1]);
  const std::optional<uint8_t> low = HexDigitValue(start[2]);
  if (!high || !low) return start.size();
  return 11 + 2 * static_cast<size_t>(*high * 16 + *low);
}

// A record line of a file, filtered as the parsers filter it, with the lower-case digits of the
// record itself read as upper-case ones. What follows the record's checksum is filtered as
// before: lower-case letters there are dropped, upper-case digits stay (and the last two
// characters of the line are still read as the checksum). A line without lower-case digits among
// the characters of its record therefore reads exactly as before.
std::string FileRecordLine(std::string_view line) {
  std::string kept;
  kept.reserve(line.size());
  size_t recordChars = std::string::npos;
  for (char c : line) {
    if (c >= 'a' && c <= 'f' && kept.size() < recordChars) c = static_cast<char>(c - 'a' + 'A');
    if (!IsRecordChar(c)) continue;
    kept += c;
    if (kept.size() == 3) recordChars = RecordChars(kept);
  }
  return kept;
}

enum class AddressRecord { kNone, kGood, kBadChecksum };

// An extended address or start address record of a file, with its checksum checked over every
// byte, the type included; a good extended address record sets `base`. kNone for any other type,
// which is read as a data record.
AddressRecord ReadAddressRecord(std::string_view line, int32_t& base, RecordError& errors) {
  const std::string_view type = Chars(line, 8, 2);
  const bool extended = type == kSegmentAddress || type == kLinearAddress;
  if (!extended && type != kSegmentStart && type != kLinearStart) return AddressRecord::kNone;
  RecordFields f(line);
  int sum = f.Sum + Number(type, f.Errors);
  int upper = 0;
  for (int j = 1; j <= f.Count; ++j) {
    const uint8_t value = DataByte(f.Line, j, f.Errors);
    sum += value;
    upper |= value;
  }
  errors |= f.Errors;
  if (((sum + f.Check) & 0xFF) != 0) return AddressRecord::kBadChecksum;
  if (extended) base = upper == 0 ? 0 : kPastEveryRom;
  return AddressRecord::kGood;
}

template <typename Target>
using DataParser = RecordResult (*)(std::string_view, int32_t, const Target&);

template <typename Target>
RecordResult ParseFileRecord(std::string_view record, FileCursor& at, const Target& target,
                             DataParser<Target> parseData) {
  // A line of record characters only is its own filtered form.
  std::string filtered;
  std::string_view line = record;
  if (!AllRecordChars(record)) {
    filtered = FileRecordLine(record);
    line = filtered;
  }
  RecordResult r{at.End, at.End, RecordError::None, std::string(Chars(line, 4, 4))};
  switch (ReadAddressRecord(line, at.Base, r.Errors)) {
    case AddressRecord::kNone:
      r = parseData(line, at.Base, target);
      at.End = r.End;
      break;
    case AddressRecord::kBadChecksum:
      r.Errors |= RecordError::Checksum;
      break;
    case AddressRecord::kGood:
      break;
  }
  return r;
}

}  // namespace

std::string FilterRecordLine(std::string_view line) {
  std::string kept;
  kept.reserve(line.size());
  for (char c : line)
    if (IsRecordChar(c)) kept += c;
  return kept;
}

uint8_t EncryptionTransform(const EncryptionKey& key, uint8_t b, int32_t address) {
  return static_cast<uint8_t>(b ^ key.Table[static_cast<size_t>(address & key.Mask)] ^ 0xFF);
}

std::string BuildRecord(const RecordSource& source, int32_t& cursor, int maxBytes) {
  const auto romSize = static_cast<int32_t>(source.Rom.size());
  const bool dense = source.Bytes == RecordBytes::All || source.Encrypt.has_value();
  auto byteAt = [&source](int32_t a) { return source.Rom[static_cast<size_t>(a)]; };
  if (!dense)
    while (cursor < romSize && byteAt(cursor) == 0xFF)
      ++cursor;
  const auto address = static_cast<uint16_t>(cursor);
  int sum = (address & 0xFF) + (address >> 8);
  int count = 0;
  std::string data;
  while (cursor < romSize && count < maxBytes) {
    uint8_t value = byteAt(cursor);
    if (!dense && value == 0xFF) break;
    if (source.Encrypt) value = EncryptionTransform(*source.Encrypt, value, cursor);
    data += HexText(value, 2);
    sum += value;
    ++count;
    ++cursor;
  }
  if (count == 0) return std::string(kEndRecord);
  sum += count;
  const int checksum = (256 - (sum & 0xFF)) & 0xFF;
  std::string record = ":";
  record += HexText(static_cast<uint16_t>(count), 2);
  record += HexText(address, 4);
  record += "00";
  record += data;
  record += HexText(static_cast<uint16_t>(checksum), 2);
  return record;
}

RecordResult ParseDataRecord(std::string_view record, int32_t base, const RomTarget& rom) {
  const RecordFields f(record);
  RecordResult r = StartResult(f, base);
  int sum = f.Sum;
  for (int j = 1; j <= f.Count && r.Errors == RecordError::None; ++j) {
    const uint8_t value = DataByte(f.Line, j, r.Errors);
    const auto index = static_cast<size_t>(r.End);
    if (index < rom.Buffer.size())
      rom.Buffer[index] = rom.Decrypt ? EncryptionTransform(*rom.Decrypt, value, r.End) : value;
    else
      r.Errors |= RecordError::PastRom;
    sum += value;
    if (++r.End > rom.RomSize) r.Errors |= RecordError::PastRom;
  }
  if (((sum + f.Check) & 0xFF) != 0) r.Errors |= RecordError::Checksum;
  return r;
}

RecordResult ParseEncryptionRecord(std::string_view record, int32_t base,
                                   const TableTarget& table) {
  const RecordFields f(record);
  RecordResult r = StartResult(f, base);
  int sum = f.Sum;
  bool stop = false;
  for (int j = 1; j <= f.Count && !stop; ++j, ++r.End) {
    if (r.End > table.Mask) {
      stop = true;
    } else {
      const uint8_t value = DataByte(f.Line, j, r.Errors);
      table.Table[static_cast<size_t>(r.End)] = value;
      sum += value;
    }
  }
  if (((sum + f.Check) & 0xFF) != 0) r.Errors |= RecordError::Checksum;
  return r;
}

RecordResult ParseHexFileRecord(std::string_view line, FileCursor& at, const RomTarget& rom) {
  return ParseFileRecord(line, at, rom, ParseDataRecord);
}

RecordResult ParseEncFileRecord(std::string_view line, FileCursor& at, const TableTarget& table) {
  return ParseFileRecord(line, at, table, ParseEncryptionRecord);
}

}  // namespace trimlex
