#include "buffers/hex_records.h"

#include <utility>

#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "shell/program.h"

namespace trimlex {

namespace {

constexpr std::string_view kDigits = "0123456789ABCDEF";

// Characters `count` from 1-based position `from`, as many as the text holds.
std::string_view Chars(std::string_view text, size_t from, size_t count) {
  if (from < 1 || from > text.size()) return {};
  return text.substr(from - 1, count);
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int RomSizeOf(const Program& p) {
  return DeviceTable::Entry(p.shell.CurrentDevice).RomSize;
}

// The checksum digits: the last two characters of the line.
int CheckValue(Program& p, std::string_view line) {
  return HexValue(p, line.size() >= 2 ? line.substr(line.size() - 2) : line);
}

// The length and the two address bytes as they are summed (the type characters are not).
int HeaderSum(Program& p, std::string_view line) {
  return HexValue(p, Chars(line, 2, 2)) + HexValue(p, Chars(line, 4, 2)) +
         HexValue(p, Chars(line, 6, 2));
}

// What both record parsers read first from a filtered line: its length, address and checksum
// fields, and the sum of the length and address bytes.
struct RecordFields {
  std::string line;
  int count;
  int address;
  int check;
  int sum;
};

RecordFields ReadRecordFields(Program& p, std::string_view record) {
  std::string line = FilterRecordLine(record);
  const int count = RecordLength(p, line);
  const int address = RecordAddress(p, line);
  const int check = CheckValue(p, line);
  const int sum = HeaderSum(p, line);
  return RecordFields{std::move(line), count, address, check, sum};
}

// The j-th data byte (from 1): characters 2j - 1 and 2j of the text from position 10.
uint8_t DataByte(Program& p, std::string_view line, int j) {
  return static_cast<uint8_t>(HexValue(p, Chars(line, 10 + 2 * static_cast<size_t>(j - 1), 2)));
}

}  // namespace

std::string HexText(uint16_t value, int width) {
  std::string text(static_cast<size_t>(width), '0');
  uint32_t rest = value;
  for (int i = width - 1; i >= 0 && rest != 0; --i, rest >>= 4)
    text[static_cast<size_t>(i)] = kDigits[rest & 0xF];
  return text;
}

uint16_t HexValue(Program& p, std::string_view text) {
  if (text.empty()) {
    p.link.TransferFailed = true;
    return 0;
  }
  uint32_t value = 0;
  for (char c : text) {
    const int digit = DigitValue(c);
    if (digit < 0) {
      p.link.TransferFailed = true;
      return 0;
    }
    value = (value << 4 | static_cast<uint32_t>(digit)) & 0xFFFF;
  }
  return static_cast<uint16_t>(value);
}

int RecordLength(Program& p, std::string_view line) {
  return HexValue(p, Chars(line, 2, 2));
}

int RecordAddress(Program& p, std::string_view line) {
  return HexValue(p, Chars(line, 4, 2)) * 256 + HexValue(p, Chars(line, 6, 2));
}

std::string FilterRecordLine(std::string_view line) {
  std::string kept;
  kept.reserve(line.size());
  for (char c : line)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == ':') kept += c;
  return kept;
}

uint8_t EncryptionTransform(const Program& p, uint8_t b, int32_t address) {
  const uint8_t mask = DeviceTable::Entry(p.shell.CurrentDevice).EncryptionMask;
  return static_cast<uint8_t>(b ^ p.buf.EncryptionBuffer[static_cast<size_t>(address & mask)] ^
                              0xFF);
}

std::string BuildRecord(Program& p, int maxBytes, bool encrypt) {
  BufferState& b = p.buf;
  const int32_t romSize = RomSizeOf(p);
  const bool dense = b.SendAllBytes || encrypt;
  auto byteAt = [&b](int32_t a) { return b.RomBuffer[static_cast<size_t>(a)]; };
  if (!dense)
    while (b.CurrentAddress < romSize && byteAt(b.CurrentAddress) == 0xFF)
      ++b.CurrentAddress;
  const auto address = static_cast<uint16_t>(b.CurrentAddress);
  int sum = (address & 0xFF) + (address >> 8);
  int count = 0;
  std::string data;
  while (b.CurrentAddress < romSize && count < maxBytes) {
    uint8_t value = byteAt(b.CurrentAddress);
    if (!dense && value == 0xFF) break;
    if (encrypt) value = EncryptionTransform(p, value, b.CurrentAddress);
    data += HexText(value, 2);
    sum += value;
    ++count;
    ++b.CurrentAddress;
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

void ParseDataRecord(Program& p, std::string_view record) {
  BufferState& b = p.buf;
  auto [line, count, address, check, sum] = ReadRecordFields(p, record);
  const int32_t romSize = RomSizeOf(p);
  const bool decrypt = b.DecryptOnRead && p.shell.Config.EncryptionEnabled != 0;
  b.CurrentAddress = address;
  for (int j = 1; j <= count && !p.link.TransferFailed; ++j) {
    const uint8_t value = DataByte(p, line, j);
    const auto index = static_cast<size_t>(b.CurrentAddress);
    const bool inside = index < b.RomBuffer.size();
    if (inside)
      b.RomBuffer[index] = decrypt ? EncryptionTransform(p, value, b.CurrentAddress) : value;
    else
      p.link.TransferFailed = true;
    sum += value;
    if (++b.CurrentAddress > romSize) p.link.TransferFailed = true;
  }
  if (((sum + check) & 0xFF) != 0) {
    b.ChecksumText = "ERROR @ $" + std::string(Chars(line, 4, 4));
    p.link.TransferFailed = true;
    b.ChecksumError = true;
  }
}

void ParseEncryptionRecord(Program& p, std::string_view record) {
  BufferState& b = p.buf;
  auto [line, count, address, check, sum] = ReadRecordFields(p, record);
  const int mask = DeviceTable::Entry(p.shell.CurrentDevice).EncryptionMask;
  b.EncLastIndex = address;
  bool stop = false;
  for (int j = 1; j <= count && !stop; ++j, ++b.EncLastIndex) {
    if (b.EncLastIndex > mask) {
      stop = true;
    } else {
      const uint8_t value = DataByte(p, line, j);
      b.EncryptionBuffer[static_cast<size_t>(b.EncLastIndex)] = value;
      sum += value;
    }
  }
  if (((sum + check) & 0xFF) != 0) {
    b.EncBufferEmpty = true;
    ClearEncryptionBuffer(p);
    b.ChecksumError = true;
  }
}

}  // namespace trimlex
