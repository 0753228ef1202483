/*
 * Turns the content of the socket into lines of text and back, and reads, checks and replaces the
 * file that holds them. Writing builds the whole text before handing it over; reading loads the
 * whole file, then feeds its lines one by one into a single SocketContent, and one bad line
 * rejects everything. The functions share no state, but the keys and number forms written must
 * match what ParseLine accepts, so change both together.
 */
#include "sim/chip_file.h"

#include <cstdio>
#include <sstream>

#include "host/escape.h"
#include "host/file_system.h"

namespace trimlex {

namespace {

constexpr std::string_view kFirstLine = "trimlex8-sim chip 1";
constexpr int kLineBytes = 64;

std::string HexBytes(const uint8_t* bytes, size_t count) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    text += pair;
  }
  return text;
}

// The bytes of `hex` into `out`, which holds exactly as many bytes as `hex` names.
bool ParseHexBytes(std::string_view hex, uint8_t* out, size_t count) {
  // A ROM line of 64 bytes needs exactly 128 digits. A bad pair further on leaves the bytes before
  // it in out, so the caller must drop the content on false, as ParseChipFile does.
  if (hex.size() != 2 * count) return false;
  for (size_t i = 0; i < count; ++i) {
    unsigned value = 0;
    if (std::sscanf(std::string(hex.substr(2 * i, 2)).c_str(), "%2X", &value) != 1) return false;
    out[i] = static_cast<uint8_t>(value);
  }
  return true;
}

bool ParseFlag(std::string_view word, bool& flag) {
  if (word != "0" && word != "1") return false;
  flag = word == "1";
  return true;
}

// Keys may come in any order and a repeated key overwrites the earlier value. An unknown key or a
// missing value gives false.
bool ParseLine(std::istringstream& line, std::string_view key, SocketContent& content) {
  SimChip& chip = content.Chip;
  std::string value;
  line >> value;
  if (key == "socket") {
    content.Empty = value == "empty";
    return value == "empty" || value == "chip";
  }
  if (key == "secured") return ParseFlag(value, chip.Secured);
  if (key == "encryption-locked") return ParseFlag(value, chip.EncryptionLocked);
  if (key == "encryption-mask") {
    // The file holds the mask in decimal: 31 selects 32 encryption bytes, 63 selects 64.
    chip.EncryptionMask = value == "31" ? 0x1F : value == "63" ? 0x3F : 0;
    return value == "0" || value == "31" || value == "63";
  }
  if (key == "encryption")
    return ParseHexBytes(value, chip.Encryption.data(), chip.Encryption.size());
  if (key == "rom") {
    unsigned address = 0;
    std::string data;
    line >> data;
    // The address must be a multiple of 64 below kMaxRom: 0040 passes, 0041 does not.
    if (std::sscanf(value.c_str(), "%4X", &address) != 1 || address % kLineBytes != 0 ||
        address >= SimChip::kMaxRom)
      return false;
    return ParseHexBytes(data, chip.Rom.data() + address, kLineBytes);
  }
  return false;
}

}  // namespace

std::string ChipFileText(const SocketContent& content) {
  const SimChip& chip = content.Chip;
  std::string text(kFirstLine);
  text += "\nsocket ";
  text += content.Empty ? "empty" : "chip";
  text += "\nsecured " + std::to_string(chip.Secured ? 1 : 0);
  text += "\nencryption-locked " + std::to_string(chip.EncryptionLocked ? 1 : 0);
  text += "\nencryption-mask " + std::to_string(chip.EncryptionMask);
  text += "\nencryption " + HexBytes(chip.Encryption.data(), chip.Encryption.size()) + "\n";
  for (int a = 0; a < SimChip::kMaxRom; a += kLineBytes) {
    const uint8_t* line = chip.Rom.data() + a;
    bool programmed = false;
    for (int i = 0; i < kLineBytes; ++i)
      programmed = programmed || line[i] != 0xFF;
    // A skipped line comes back as 0xFF, since ParseChipFile starts from a blank chip.
    if (!programmed) continue;
    char address[8];
    std::snprintf(address, sizeof address, "%04X", static_cast<unsigned>(a));
    text += "rom " + std::string(address) + " " + HexBytes(line, kLineBytes) + "\n";
  }
  return text;
}

std::optional<SocketContent> ParseChipFile(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string first;
  // The match is exact, so a carriage return at the end of this line rejects the text.
  if (!std::getline(in, first) || first != kFirstLine) return std::nullopt;
  SocketContent content;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string key, rest;
    words >> key;
    if (!ParseLine(words, key, content) || (words >> rest)) return std::nullopt;
  }
  return content;
}

std::optional<SocketContent> ReadChipFile(const std::string& path, std::string& problem) {
  const std::optional<std::string> text = files::ReadRegularFile(path, kMaxChipFileBytes);
  if (!text) {
    problem = "no regular file to read";
    return std::nullopt;
  }
  std::optional<SocketContent> content = ParseChipFile(*text);
  if (!content) problem = "not a chip file of the simulator";
  return content;
}

std::string ChipFileProblem(const std::string& path) {
  if (path.empty()) return "";
  // The simulator replaces the file by renaming a new one over it: a link there is refused.
  std::string problem = files::InPlaceRefusal(path);
  // Renaming leaves the other links on the old file, so this refusal does not apply here.
  if (problem == "a file with other links") problem.clear();
  if (problem.empty() && ReadChipFile(path, problem)) return "";
  return EscapeControls(path) + ": " + problem;
}

bool WriteChipFile(const std::string& path, const SocketContent& content, std::string& problem) {
  return files::ReplaceFile(path, ChipFileText(content), problem);
}

}  // namespace trimlex
