#include "shell/operation_log.h"

#include <chrono>
#include <string>

#include "devices/device_table.h"
#include "log/production_log.h"
#include "log/record_fields.h"
#include "shell/program.h"

namespace trimlex {

namespace {

using WallClock = std::chrono::system_clock;

void WriteRecord(Program& p, std::string_view name, WallClock::time_point started) {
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
  const prodlog::OperationNotes& notes = p.Noting.Notes;
  const prodlog::Outcome outcome = prodlog::OutcomeOf(p.Link, notes, name);
  r.Result = outcome.Result;
  r.Reason = outcome.Reason;
  r.Cause = outcome.Cause;
  if (notes.FailAddress) r.FailAddress = *notes.FailAddress;
  r.Steps = prodlog::LogSteps(notes.Steps);
  p.Log->Write(r);
}

}  // namespace

void RecordedOperation(Program& p, std::string_view name, const std::function<void()>& operation) {
  p.Noting.NewOperation();
  const WallClock::time_point started = WallClock::now();
  operation();
  if (p.Log != nullptr && !p.Noting.NoChipWork) WriteRecord(p, name, started);
}

void RecordedPasses(Program& p, const std::function<void()>& run) {
  p.Noting.PassDone = [&p] {
    if (p.Log != nullptr) WriteRecord(p, "auto", p.Noting.PassStarted);
  };
  run();
  p.Noting.PassDone = nullptr;
}

}  // namespace trimlex
