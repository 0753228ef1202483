#pragma once
// A serial scheme: where in the ROM image a chip's own number goes, in how many bytes and in
// which form, and which numbers the scheme hands out. Written on the command line as
// ADDR:LEN:FORMAT:FIRST[:STEP[:LAST]], for example 0x0FF0:4:be:1000.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trimlex::batch {

// le and be: binary, least or most significant byte first; bcd: packed BCD, two digits a byte,
// the most significant first; dec and hex: ASCII digits (hex in upper case), zero-padded.
enum class SerialFormat { Le, Be, Bcd, Dec, Hex };

// The numbers are the databases' BIGINT: 0 to 2^63 - 1.
inline constexpr uint64_t kMaxSerial = 0x7FFFFFFFFFFFFFFF;

struct SerialScheme {
  uint32_t Address = 0;
  int Length = 1;  // 1 to 8 bytes
  SerialFormat Format = SerialFormat::Le;
  uint64_t First = 0;
  uint64_t Step = 1;
  std::optional<uint64_t> Last;  // none: numbers until they no longer fit
};

struct SchemeParse {
  std::optional<SerialScheme> Scheme;
  std::string Error;  // what is wrong with the text, when there is no scheme
};

SchemeParse ParseSerialScheme(std::string_view text);

// The bytes `number` takes in the scheme's form and length; nothing when it does not fit.
std::optional<std::vector<uint8_t>> SerialBytes(const SerialScheme& s, uint64_t number);

// The largest number the scheme's form and length hold (kMaxSerial at most).
uint64_t LargestFitting(const SerialScheme& s);

// What stops the scheme before any chip work for a device of `romSize` bytes whose file is
// `rom` (0xFF where the file defines nothing): outside the ROM, over defined bytes of the file
// (unless `overwrite`), a first or last number that does not fit. Empty when it may be used.
std::string SchemeProblem(const SerialScheme& s, std::span<const uint8_t> rom, bool overwrite);

// The bytes of `number` written into `rom` at the scheme's address (it fits: the caller checked).
void PutSerial(const SerialScheme& s, uint64_t number, std::span<uint8_t> rom);

// The scheme's bytes as a line shows them: "00 00 03 E8 at $0FF0".
std::string SerialBytesText(const SerialScheme& s, uint64_t number);

}  // namespace trimlex::batch
