#pragma once
// The application shell's state: settings, the start-up choices and what they chose.

#include <cstdint>
#include <string>
#include <vector>

#include "ops/config_record.h"

namespace trimlex {

struct ShellState {
  ConfigRecord Config;
  std::vector<std::string> Arguments;  // the program's command line (host options removed)
  uint8_t ComPort = 1;
  std::string DevicePath;  // the device the open port reaches
  uint8_t PortCount = 2;
  int16_t CurrentDevice = 1;
  bool PlccPackage = false;
  std::string PackageSuffix = "/40";
  bool PortPreset = false;
  bool DevicePreset = false;
  bool PackagePreset = false;
  bool HexFilePreset = false;
  std::string HexFileName;
  std::string EncFileName;
  std::string BannerLine;
};

}  // namespace trimlex
