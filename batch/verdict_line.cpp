#include "batch/verdict_line.h"

#include <cstdio>
#include <string_view>

#include "batch/exit_codes.h"
#include "devices/device_table.h"
#include "log/operations.h"
#include "ops/causes.h"

namespace trimlex::batch {

namespace {

using nlohmann::json;
namespace cause = prodlog::cause;

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "$%0*X", digits, value);
  return text;
}

// The command, the device, and with chip after chip the pass; the chip's serial number.
std::string WhatWasDone(const json& r, bool numbered) {
  std::string what = r.value("command", "");
  if (r.contains("device")) what += " " + r["device"].get<std::string>();
  if (numbered && r.contains("pass")) what += ", chip " + std::to_string(r["pass"].get<int>());
  if (r.contains("serial")) what += ", serial " + std::to_string(r["serial"].get<uint64_t>());
  return what;
}

// The bytes the command worked on: the whole ROM that a blank check, an erase and a read cover,
// the image's extent for the commands that send it; none for info and secure.
std::optional<int64_t> BytesDone(const json& r) {
  const std::string command = r.value("command", "");
  if (command == "info" || command == "secure") return std::nullopt;
  if (command == "blank" || command == "erase" || command == "read") {
    const int device = DeviceNumberOf(r.value("device", ""));
    if (device != 0) return DeviceTable::Entry(device).RomSize;
  }
  if (!r.contains("bytes")) return std::nullopt;
  return r["bytes"].get<int64_t>();
}

// What failed, in a few words: the step a chip failure names, else the reason; then the
// address the programmer gave (or the read-back found) and, where the step sent the image, the
// image's byte there and the byte read back.
std::string Failure(const json& r, std::optional<uint8_t> held) {
  static constexpr std::pair<std::string_view, std::string_view> kSteps[] = {
      {cause::kBlankCheck, "blank check failed"},
      {cause::kErase, "erase failed"},
      {cause::kProgram, "program failed"},
      {cause::kVerifyMismatch, "verify failed"},
      {cause::kSecurity, "security failed"},
      {cause::kEncryption, "encryption failed"},
      {cause::kRead, "read failed"},
      {cause::kFaulty, "faulty chip"},
      {cause::kSecured, "chip secured"},
      {cause::kEmptySocket, "empty socket"},
      {cause::kForeignPart, "foreign part refused"},
      {cause::kInterrupted, "stopped"},
  };
  const std::string named = r.value("cause", "");
  std::string text = r.value("reason", "failed");
  for (const auto& [c, words] : kSteps)
    if (c == named) text = words;
  const std::optional<int64_t> at =
      r.contains("failAddress") ? prodlog::AddressFromText(r["failAddress"].get<std::string>())
                                : std::nullopt;
  if (!at) return text;
  text += " at " + Hex(static_cast<unsigned>(*at), 4);
  const bool sent = named == cause::kProgram || named == cause::kVerifyMismatch;
  // A read-back verify names the byte it read there too.
  const std::optional<int> read =
      r.contains("chipByte") ? std::optional<int>(r["chipByte"].get<int>()) : std::nullopt;
  if (sent && held)
    text += " (image byte " + Hex(*held, 2) +
            (read ? ", chip byte " + Hex(static_cast<unsigned>(*read), 2) : "") + ")";
  return text;
}

// The result, as the exit status says it.
std::string_view ResultOf(const json& r) {
  switch (const int code = r.value("exitCode", 0)) {
    case Code(Exit::Pass):
      return r.contains("logError") || r.contains("serialError") ? "pass, not logged" : "pass";
    case Code(Exit::ChipFailed):
      return "chip failed";
    case Code(Exit::Usage):
      return "usage";
    case Code(Exit::File):
      return "file";
    case Code(Exit::Link):
      return "link";
    case Code(Exit::Socket):
      return "socket";
    default:
      return code > 128 ? "interrupted" : "failed";
  }
}

}  // namespace

std::string VerdictLine(const json& record, std::optional<uint8_t> held, bool numbered) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s",
                static_cast<double>(record.value("durationMs", int64_t{0})) / 1000.0);
  std::string done;
  if (record.value("exitCode", 0) != 0) {
    done = Failure(record, held) + " after " + seconds;
  } else if (const std::optional<int64_t> bytes = BytesDone(record)) {
    done = std::to_string(*bytes) + " bytes in " + seconds;
  } else {
    done = std::string("done in ") + seconds;
  }
  return "trimlex9: " + WhatWasDone(record, numbered) + ": " + done + ": " +
         std::string(ResultOf(record));
}

}  // namespace trimlex::batch
