/*
 * ParseSerialScheme turns the text into a SerialScheme and checks each field on its own;
 * SchemeProblem then checks the result against the ROM image and the field's capacity.
 * LargestFitting is the one limit on which both SchemeProblem and SerialBytes rely. SerialBytes is
 * the only encoder: PutSerial writes its bytes and SerialBytesText prints them, so the line shown
 * matches what went into the image.
 */
#include "batch/serial_scheme.h"

#include <algorithm>
#include <cstdio>

#include "batch/option_values.h"

namespace trimlex::batch {

namespace {

// In the order of SerialFormat: parsing casts a position here to the enum and SchemeProblem
// indexes with the enum, so a new format must take the same place in both.
constexpr std::string_view kFormats[] = {"le", "be", "bcd", "dec", "hex"};

// A number written in decimal, or in hexadecimal after 0x; nothing for other text.
std::optional<uint64_t> NumberIn(std::string_view text) {
  return WholeNumber(text, Radix::DecimalOrHex);
}

// Empty fields are kept, so "1::2" gives three and the parser can reject the middle one. For the
// last field the length computed from npos is far too large, and substr cuts it to the end of the
// text.
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (size_t at = 0;;) {
    const size_t colon = text.find(':', at);
    fields.push_back(text.substr(at, colon - at));
    if (colon == std::string_view::npos) return fields;
    at = colon + 1;
  }
}

// Does not check for overflow; the largest powers asked for here are 256^7, 10^16 and 16^8, which
// all fit in 64 bits.
uint64_t PowerOf(uint64_t base, int exponent) {
  uint64_t p = 1;
  for (int i = 0; i < exponent; ++i)
    p *= base;
  return p;
}

std::string Hex4(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "$%04llX", static_cast<unsigned long long>(value));
  return text;
}

SchemeParse Malformed(std::string_view what) {
  return {std::nullopt, "malformed serial scheme: " + std::string(what) +
                            " (ADDR:LEN:FORMAT:FIRST[:STEP[:LAST]], e.g. 0x0FF0:4:be:1000)"};
}

}  // namespace

// 0x0FF0:4:be:1000 becomes address 4080, length 4, Be and first number 1000, with the default step
// 1 and no last number. Whether the numbers fit the field is left to SchemeProblem.
SchemeParse ParseSerialScheme(std::string_view text) {
  const std::vector<std::string_view> f = Fields(text);
  if (f.size() < 4 || f.size() > 6) return Malformed("it has 4 to 6 fields");
  SerialScheme s;
  const std::optional<uint64_t> address = NumberIn(f[0]);
  if (!address || *address > UINT32_MAX) return Malformed("ADDR is no address");
  s.Address = static_cast<uint32_t>(*address);
  const std::optional<uint64_t> length = NumberIn(f[1]);
  if (!length || *length < 1 || *length > 8) return Malformed("LEN is 1 to 8 bytes");
  s.Length = static_cast<int>(*length);
  const auto format = std::find(std::begin(kFormats), std::end(kFormats), f[2]);
  if (format == std::end(kFormats)) return Malformed("FORMAT is le, be, bcd, dec or hex");
  s.Format = static_cast<SerialFormat>(format - std::begin(kFormats));
  const std::optional<uint64_t> first = NumberIn(f[3]);
  if (!first || *first > kMaxSerial) return Malformed("FIRST is a number up to 2^63 - 1");
  s.First = *first;
  if (f.size() > 4) {
    const std::optional<uint64_t> step = NumberIn(f[4]);
    if (!step || *step < 1 || *step > kMaxSerial) return Malformed("STEP is a number from 1");
    s.Step = *step;
  }
  if (f.size() > 5) {
    s.Last = NumberIn(f[5]);
    if (!s.Last || *s.Last > kMaxSerial) return Malformed("LAST is a number up to 2^63 - 1");
    // LAST may equal FIRST, which makes a scheme of a single number.
    if (*s.Last < s.First) return Malformed("LAST is below FIRST");
  }
  return {s, ""};
}

uint64_t LargestFitting(const SerialScheme& s) {
  const int n = s.Length;
  uint64_t largest = 0;
  switch (s.Format) {
    case SerialFormat::Le:
    case SerialFormat::Be:
      // 256^8 is one more than 64 bits hold, so eight bytes get their limit directly.
      largest = n == 8 ? UINT64_MAX : PowerOf(256, n) - 1;
      break;
    case SerialFormat::Bcd:
      largest = PowerOf(10, 2 * n) - 1;
      break;
    case SerialFormat::Dec:
      largest = PowerOf(10, n) - 1;
      break;
    case SerialFormat::Hex:
      largest = PowerOf(16, n) - 1;
      break;
  }
  // The cap takes effect only for eight bytes of le or be; the other forms and lengths stay below
  // it.
  return std::min(largest, kMaxSerial);
}

std::optional<std::vector<uint8_t>> SerialBytes(const SerialScheme& s, uint64_t number) {
  if (number > LargestFitting(s)) return std::nullopt;
  const auto n = static_cast<size_t>(s.Length);
  std::vector<uint8_t> bytes(n);
  uint64_t rest = number;
  switch (s.Format) {
    case SerialFormat::Le:
      // 1000 in four bytes gives E8 03 00 00; the be loop below fills from the end and gives 00 00
      // 03 E8.
      for (size_t i = 0; i < n; ++i, rest >>= 8)
        bytes[i] = static_cast<uint8_t>(rest & 0xFF);
      break;
    case SerialFormat::Be:
      for (size_t i = n; i-- > 0; rest >>= 8)
        bytes[i] = static_cast<uint8_t>(rest & 0xFF);
      break;
    case SerialFormat::Bcd:
      // Each round takes two decimal digits, the tens into the high half of the byte: 1234 in two
      // bytes stores 0x34 last, then 0x12 before it.
      for (size_t i = n; i-- > 0; rest /= 100)
        bytes[i] = static_cast<uint8_t>((rest % 100 / 10) << 4 | rest % 10);
      break;
    case SerialFormat::Dec:
    case SerialFormat::Hex: {
      char text[24];
      // The width pads to exactly Length characters, and the check at the top rules out more: 42
      // in four bytes of dec is "0042", stored as 30 30 34 32 without the terminating null.
      std::snprintf(text, sizeof text, s.Format == SerialFormat::Dec ? "%0*llu" : "%0*llX",
                    s.Length, static_cast<unsigned long long>(number));
      std::copy_n(text, n, bytes.begin());
      break;
    }
  }
  return bytes;
}

std::string SchemeProblem(const SerialScheme& s, std::span<const uint8_t> rom, bool overwrite) {
  // Added in 64 bits, so an address near 2^32 cannot wrap round and pass. This test must come
  // before subspan, which requires a range inside the ROM. A field may end exactly at the ROM's
  // end: four bytes at 0x0FFC fit in 4096.
  const uint64_t end = uint64_t{s.Address} + static_cast<uint64_t>(s.Length);
  if (end > rom.size())
    return "the serial number at " + Hex4(s.Address) + ".." + Hex4(end - 1) +
           " is outside the device's ROM ($0000.." + Hex4(rom.size() - 1) + ")";
  const auto field = rom.subspan(s.Address, static_cast<size_t>(s.Length));
  // A byte the file sets to 0xFF looks the same as one it leaves undefined, so it does not stop
  // the scheme.
  const auto defined =
      std::find_if(field.begin(), field.end(), [](uint8_t b) { return b != 0xFF; });
  if (!overwrite && defined != field.end())
    return "the file defines the byte at " + Hex4(s.Address + (defined - field.begin())) +
           ", where the serial number goes (--serial-overwrite writes over it)";
  const char* format = kFormats[static_cast<int>(s.Format)].data();
  // A scheme without LAST has an empty second entry, which is skipped.
  for (const auto& [what, number] : {std::pair{"first", std::optional(s.First)}, {"last", s.Last}})
    if (number && *number > LargestFitting(s))
      return std::string("the ") + what + " serial number " + std::to_string(*number) +
             " does not fit in " + std::to_string(s.Length) + " bytes of " + format + " (largest " +
             std::to_string(LargestFitting(s)) + ")";
  return "";
}

void PutSerial(const SerialScheme& s, uint64_t number, std::span<uint8_t> rom) {
  // value() throws for a number that does not fit, and the copy below does not check the address,
  // so SchemeProblem must have passed for this ROM first.
  const std::vector<uint8_t> bytes = SerialBytes(s, number).value();
  std::copy(bytes.begin(), bytes.end(), rom.begin() + s.Address);
}

std::string SerialBytesText(const SerialScheme& s, uint64_t number) {
  std::string text;
  // A number that does not fit adds no bytes, leaving just the address.
  for (uint8_t b : SerialBytes(s, number).value_or(std::vector<uint8_t>{})) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", b);
    text += hex;
  }
  return text + "at " + Hex4(s.Address);
}

}  // namespace trimlex::batch
