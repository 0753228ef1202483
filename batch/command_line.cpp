/*
 * Turns command-line words and the configuration record into the values the commands work with; a
 * device that is unknown or not set comes back as nothing.
 */
#include "batch/command_line.h"

#include <cctype>

#include "batch/option_values.h"
#include "devices/device_table.h"

namespace trimlex::batch {

std::string UpperCase(std::string word) {
  for (char& c : word)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

std::optional<int> DeviceNamed(const std::string& name) {
  const int n = DeviceNumberOf(UpperCase(name));
  if (n == 0) return std::nullopt;
  return n;
}

ConfigRecord SettingsFrom(const std::string& file) {
  return ReadConfigFile(file.empty() ? kConfigFileName : std::string_view(file));
}

std::optional<int> ChosenDevice(const std::string& option, const ConfigRecord& config) {
  // An unknown name given as the option ends in nothing here; it does not fall back to the preset
  // device, so a typing error cannot select another chip.
  if (!option.empty()) return DeviceNamed(option);
  if (config.StartDevice >= 1 && config.StartDevice <= kDeviceCount) return config.StartDevice;
  return std::nullopt;
}

CLI::Validator FormatName() {
  return CLI::IsMember({"ihex", "srec", "bin"});
}

CLI::Validator Address() {
  return WholeNumberFrom(0, UINT32_MAX, Radix::DecimalOrHex);
}

}  // namespace trimlex::batch
