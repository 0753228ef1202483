#include "shell/operation_log.h"

#include <chrono>
#include <string>
#include <vector>

#include "log/production_log.h"
#include "log/record_fields.h"
#include "shell/program.h"

namespace trimlex {

namespace {

using WallClock = std::chrono::system_clock;

// What the full screen worked with in the operation `name`: the station's facts, the port as
// the screens name it, the device behind it and the operation's file; the buffer's checksum only
// for an operation on the buffer's image.
prodlog::StationFacts StationOf(const Program& p, std::string_view name) {
  prodlog::StationFacts f = prodlog::FactsOf(p.Station);
  f.Port = "COM" + std::to_string(p.Shell.ComPort);
  f.DevicePath = p.Shell.DevicePath;
  const bool image = name == "program" || name == "verify" || name == "auto";
  if (image) f.File = p.Shell.HexFileName;
  if (name == "encryption") f.File = p.Shell.EncFileName;
  if (!image && name != "read") f.Checksum.clear();
  if (!f.File.empty()) f.Sha256 = prodlog::FileSha256(f.File).value_or("");
  return f;
}

void WriteRecord(Program& p, std::string_view name, WallClock::time_point started,
                 const Outcome& outcome) {
  const int64_t durationMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(WallClock::now() - started).count();
  p.Log->Write(prodlog::RecordOf(p.Log->Settings(), std::string(name), started, durationMs,
                                 StationOf(p, name), prodlog::EndOf(outcome)));
}

}  // namespace

void RecordedOperation(Program& p, std::string_view name,
                       const std::function<Outcome()>& operation) {
  p.Station.Notes = {};
  const WallClock::time_point started = WallClock::now();
  const Outcome outcome = operation();
  if (p.Log != nullptr && outcome.ChipWork) WriteRecord(p, name, started, outcome);
}

void RecordedPasses(Program& p, const std::function<void()>& run) {
  p.Station.Notes = {};
  p.Front.PassDone = [&p](const Outcome& pass) {
    if (p.Log != nullptr) WriteRecord(p, "auto", pass.Started, pass);
  };
  run();
  p.Front.PassDone = nullptr;
}

}  // namespace trimlex
