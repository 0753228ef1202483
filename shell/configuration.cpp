#include "shell/configuration.h"

#include <fstream>
#include <vector>

#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/file_system.h"
#include "shell/menus.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

// The configuration file's first record, or the default record when there is no file.
ConfigRecord ReadConfigFile() {
  std::ifstream in(files::Resolve(kConfigFileName), std::ios::binary);
  if (!in) return ConfigRecord{};
  std::vector<uint8_t> bytes(kConfigRecordSize);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return DecodeConfigRecord(bytes);
}

void ResetStatusFlags(Program& p) {
  const std::string revision = p.link.FirmwareRevision;
  p.link = LinkStatus{};
  p.link.FirmwareRevision = revision;
  p.ops = OpsState{};
  p.buf.EncBufferEmpty = true;
  p.buf.SendAllBytes = false;
  p.buf.DecryptOnRead = false;
  p.buf.ChecksumError = false;
  p.buf.ListRequested = false;
  ShellState& s = p.shell;
  s.PortPreset = s.DevicePreset = s.PackagePreset = s.PlccPackage = s.HexFilePreset = false;
}

void ApplyRecord(Program& p) {
  ShellState& s = p.shell;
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
  FlushRomBuffer(p);
  CursorOff(p);
  ClearEncryptionBuffer(p);
  ResetStatusFlags(p);
  p.con.TextColor(LightGrey);
  p.shell.HexFileName.clear();
  p.buf.ContentsText = kEmptyContents;
  p.buf.ChecksumText = kNoChecksum;
  p.buf.FillPercent = 0;
  p.shell.Config = ReadConfigFile();
  ApplyRecord(p);
  if (!p.shell.Arguments.empty()) ParseCommandLine(p);
}

}  // namespace trimlex
