/*
 * Puts the program into its start-up state. Buffers and status flags are cleared first, then the
 * configuration record is read and its non-zero start choices become presets. The command line
 * comes last, so that it overrides the record.
 */
#include "shell/configuration.h"

#include <string>

#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/file_system.h"
#include "shell/command_line.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

// Replacing the whole LinkStatus would lose the firmware revision, so it is carried across the
// reset.
void ResetStatusFlags(Program& p) {
  const std::string revision = p.Link.FirmwareRevision;
  p.Link = LinkStatus{};
  p.Link.FirmwareRevision = revision;
  p.ops = OpsState{};
  p.Buf.EncBufferEmpty = true;
  p.Buf.ChecksumError = false;
  ShellState& s = p.Shell;
  s.PortPreset = s.DevicePreset = s.PackagePreset = s.PlccPackage = s.HexFilePreset = false;
}

void ApplyRecord(Program& p) {
  ShellState& s = p.Shell;
  const ConfigRecord& c = s.Config;
  if (c.StartPort != 0) {
    s.ComPort = static_cast<uint8_t>(c.StartPort);
    s.PortPreset = true;
  }
  if (c.StartDevice != 0) {
    s.CurrentDevice = c.StartDevice;
    s.DevicePreset = true;
  }
  if (c.StartPackage != 0) {
    s.PackagePreset = true;
    s.PlccPackage = c.StartPackage == 2;
  }
  // With StartDevice 0 this is the device set before the call (Main sets 1), so CurrentDevice must
  // already be a valid table number. The adaptor rule follows the StartPackage step because it
  // overrides that choice.
  const DeviceEntry& device = DeviceTable::Entry(s.CurrentDevice);
  if (device.AdaptorRequired) {
    s.PlccPackage = false;
    s.PackagePreset = true;
  }
  if (device.IsEeprom) s.Config.EncryptionEnabled = 0;
  if (!c.StartHexFile.empty() && files::CanOpenForReading(c.StartHexFile)) {
    s.HexFileName = c.StartHexFile;
    s.HexFilePreset = true;
  }
}

}  // namespace

void LoadConfiguration(Program& p) {
  FlushRomBuffer(p.Buf);
  CursorOff(p.Con);
  ClearEncryptionBuffer(p.Buf);
  ResetStatusFlags(p);
  p.Con.TextColor(Colour::LightGrey);
  p.Shell.HexFileName.clear();
  MarkBufferEmpty(p.Buf);
  p.Buf.FillPercent = 0;
  p.Shell.Config = ReadConfigFile();
  ApplyRecord(p);
  if (!p.Shell.Arguments.empty()) ParseCommandLine(p);
}

}  // namespace trimlex
