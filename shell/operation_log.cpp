#include "shell/operation_log.h"

#include <chrono>
#include <string>
#include <vector>

#include "devices/device_table.h"
#include "log/production_log.h"
#include "log/record_fields.h"
#include "shell/program.h"

namespace trimlex {

namespace {

using WallClock = std::chrono::system_clock;

std::vector<prodlog::LogStep> LogSteps(const std::vector<StepNote>& steps) {
  std::vector<prodlog::LogStep> all;
  for (const StepNote& s : steps)
    all.push_back({std::string(StepName(s)), std::string(StepResult(s))});
  return all;
}

void WriteRecord(Program& p, std::string_view name, WallClock::time_point started,
                 const Outcome& outcome) {
  prodlog::LogRecord r = p.Log->Begin(std::string(name), started);
  r.DurationMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(WallClock::now() - started).count();
  r.Port = "COM" + std::to_string(p.Shell.ComPort);
  r.DevicePath = p.Shell.DevicePath;
  r.Firmware = p.Link.FirmwareRevision;
  r.Device = DeviceKeyword(p.Shell.CurrentDevice);
  r.Package = p.Shell.PlccPackage ? "44PIN" : "40PIN";
  const bool image = name == "program" || name == "verify" || name == "auto";
  if (image) r.File = p.Shell.HexFileName;
  if (name == "encryption") r.File = p.Shell.EncFileName;
  if (image || name == "read") r.Checksum = p.Buf.ChecksumText;
  if (!r.File.empty()) r.Sha256 = prodlog::FileSha256(r.File).value_or("");
  r.Result = outcome.Result;
  r.Reason = outcome.Reason;
  r.Cause = outcome.Cause;
  if (outcome.FailAddress) r.FailAddress = *outcome.FailAddress;
  r.Steps = LogSteps(outcome.Steps);
  p.Log->Write(r);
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
