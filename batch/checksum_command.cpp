/*
 * Registers the `checksum` subcommand and runs it without opening a port. Parsing fills one shared
 * options object, and the stored callback later reads it. The device is settled first, since every
 * file is loaded against it; then each file is loaded, reported and printed in turn, as text or as
 * one JSON object.
 */
#include "batch/checksum_command.h"

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch/ending.h"
#include "batch/exit_codes.h"
#include "batch/file_report.h"
#include "batch/image_files.h"
#include "devices/device_table.h"
#include "host/escape.h"
#include "log/json_line.h"

namespace trimlex::batch {

namespace {

using nlohmann::json;

// What `checksum` is asked: the files, the device whose ROM they load into, and how they are
// read: the format --format names, else each file's own by its extension; --offset places a raw
// binary file.
struct ChecksumOptions {
  std::vector<std::string> Files;
  std::string Device, Format;
  uint32_t Offset = 0;
  bool Json = false;
};

void PrintChecksum(const FileReport& r, int device, bool asJson) {
  if (!asJson) {
    std::printf("%s\n", ReportLine(r).c_str());
    return;
  }
  // A file that failed still gets its object, with result "file" and the matching exit code; the
  // hashes and the reason are added below only when they are not empty.
  json j = {{"command", "checksum"},
            {"file", r.File},
            {"device", DeviceKeyword(device)},
            {"checksum", r.ChecksumText},
            {"fill", r.Fill},
            {"definedBytes", r.DefinedBytes},
            {"result", r.Error.empty() ? "pass" : "file"},
            {"exitCode", r.Error.empty() ? 0 : Code(Exit::File)}};
  if (!r.RomSha256.empty()) j["romSha256"] = r.RomSha256;
  if (!r.Sha256.empty()) j["sha256"] = r.Sha256;
  if (!r.Error.empty()) j["reason"] = r.Error;
  std::cout << prodlog::JsonLine(j);
}

int Checksums(const ChecksumOptions& o) {
  const std::optional<int> device = ChosenDevice(o.Device, SettingsFrom(""));
  if (!device)
    return Ending("checksum", o.Json)
        .Say(Exit::Usage, o.Device.empty()
                              ? "no device: give --device NAME (trimlex9 devices lists them)"
                              : "unknown device " + EscapeControls(o.Device));
  // A failure sets the code and nothing resets it: with three files where the second fails, all
  // three are reported and the command returns Exit::File.
  int code = Code(Exit::Pass);
  for (const std::string& file : o.Files) {
    // The dereference relies on the parser's check having refused unknown format names.
    const ImageFormat format = !o.Format.empty() ? *FormatNamed(o.Format) : FormatOfFile(file);
    const FileReport r = LoadReport(file, *device, format, o.Offset);
    if (!r.Error.empty()) code = Code(Exit::File);
    PrintChecksum(r, *device, o.Json);
  }
  return code;
}

}  // namespace

void AddChecksumCommand(CLI::App& app, BatchCommands& commands) {
  // The parser writes into these fields after this function has returned, so the callback's copy
  // of the pointer keeps them alive.
  auto o = std::make_shared<ChecksumOptions>();
  CLI::App* checksum = app.add_subcommand(
      "checksum", "the buffer checksum of each file, as the status line shows it, and SHA-256");
  checksum->add_option("FILE", o->Files, "image files")->required();
  checksum->add_option("-d,--device", o->Device, "device whose ROM the files load into");
  checksum->add_option("--format", o->Format, "file format, else by extension")
      ->check(FormatName());
  checksum->add_option("--offset", o->Offset, "address of a raw binary file's first byte")
      ->transform(Address());
  checksum->add_flag("-j,--json", o->Json, "one JSON object per file");
  commands.push_back({checksum, [o] { return Checksums(*o); }});
}

}  // namespace trimlex::batch
