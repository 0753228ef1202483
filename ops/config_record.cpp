/*
 * Turns the settings into a fixed-size byte image and back, and moves that image to and from disk.
 * Saving encodes the whole record before the file is replaced; loading decodes field by field, so
 * one bad or absent field costs only its own default. Encoder and decoder share the same offsets,
 * and a field's place or width must change in both together.
 */
#include "ops/config_record.h"

#include <algorithm>
#include <limits>

#include "host/file_system.h"

namespace trimlex {

namespace {

// Going through the unsigned type keeps the split well defined for negative values: 300 (0x012C)
// is stored as 2C 01, and -1 as FF FF.
void Put16(std::array<uint8_t, kConfigRecordSize>& out, size_t at, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  out[at] = static_cast<uint8_t>(u & 0xFF);
  out[at + 1] = static_cast<uint8_t>(u >> 8);
}

// A field is taken from the file only when the file holds all of its bytes.
bool Holds(std::span<const uint8_t> bytes, size_t at, size_t width) {
  return bytes.size() >= at + width;
}

// Does no bounds check of its own; Field16 calls it only after Holds has confirmed both bytes.
int16_t Get16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
}

// An out-of-range value is replaced, not clamped: with a maximum of 20, a stored 21 gives the
// fallback and not 20.
int16_t Field16(std::span<const uint8_t> bytes, size_t at, int16_t fallback, int16_t maxValue) {
  if (!Holds(bytes, at, 2)) return fallback;
  const int16_t v = Get16(bytes, at);
  return (v < 0 || v > maxValue) ? fallback : v;
}

uint8_t Field8(std::span<const uint8_t> bytes, size_t at, uint8_t fallback) {
  return Holds(bytes, at, 1) ? bytes[at] : fallback;
}

}  // namespace

std::array<uint8_t, kConfigRecordSize> EncodeConfigRecord(const ConfigRecord& r) {
  std::array<uint8_t, kConfigRecordSize> out{};
  using namespace config_offset;
  Put16(out, kStartPort, r.StartPort);
  Put16(out, kStartDevice, r.StartDevice);
  Put16(out, kStartPackage, r.StartPackage);
  Put16(out, kExitParams, r.ExitParams);
  // The length must fit one byte, so a longer name is cut. The cut also keeps the copy inside its
  // field: 8 + 1 + 255 = 264, just where VerifyAll begins.
  const size_t length = std::min<size_t>(r.StartHexFile.size(), 255);
  out[kStartHexFile] = static_cast<uint8_t>(length);
  std::copy_n(r.StartHexFile.begin(), length, out.begin() + kStartHexFile + 1);
  out[kVerifyAll] = r.VerifyAll;
  out[kConfirmProgram] = r.ConfirmProgram;
  out[kConfirmSecurity] = r.ConfirmSecurity;
  Put16(out, kErrorDisplayTime, r.ErrorDisplayTime);
  out[kPromptOnExit] = r.PromptOnExit;
  out[kEncryptionEnabled] = r.EncryptionEnabled;
  return out;
}

ConfigRecord DecodeConfigRecord(std::span<const uint8_t> bytes) {
  const ConfigRecord d;
  ConfigRecord r;
  using namespace config_offset;
  r.StartPort = Field16(bytes, kStartPort, d.StartPort, 2);
  r.StartDevice = Field16(bytes, kStartDevice, d.StartDevice, 20);
  r.StartPackage = Field16(bytes, kStartPackage, d.StartPackage, 2);
  r.ExitParams = Field16(bytes, kExitParams, d.ExitParams, 12);
  // Asking for all 256 bytes makes every possible length byte safe to follow. A file that ends
  // inside this field leaves the name empty, even if the characters counted were present.
  if (Holds(bytes, kStartHexFile, 256)) {
    const size_t length = bytes[kStartHexFile];
    r.StartHexFile.assign(bytes.begin() + kStartHexFile + 1,
                          bytes.begin() + kStartHexFile + 1 + length);
  }
  // The flag bytes have no range check: a stored 7 comes through as 7.
  r.VerifyAll = Field8(bytes, kVerifyAll, d.VerifyAll);
  r.ConfirmProgram = Field8(bytes, kConfirmProgram, d.ConfirmProgram);
  r.ConfirmSecurity = Field8(bytes, kConfirmSecurity, d.ConfirmSecurity);
  // Any count the menu keeps is taken, even one it does not offer; a negative one would remove
  // the error pause.
  r.ErrorDisplayTime =
      Field16(bytes, kErrorDisplayTime, d.ErrorDisplayTime, std::numeric_limits<int16_t>::max());
  r.PromptOnExit = Field8(bytes, kPromptOnExit, d.PromptOnExit);
  r.EncryptionEnabled = Field8(bytes, kEncryptionEnabled, d.EncryptionEnabled);
  return r;
}

ConfigRecord ReadConfigFile(std::string_view name) {
  const std::optional<std::string> file = files::ReadRegularFile(name, kConfigRecordSize);
  if (!file) return ConfigRecord{};
  return DecodeConfigRecord(
      std::span(reinterpret_cast<const uint8_t*>(file->data()), file->size()));
}

void WriteConfigFile(const ConfigRecord& record) {
  const auto bytes = EncodeConfigRecord(record);
  files::WriteAtomically(
      kConfigFileName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace trimlex
