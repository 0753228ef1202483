/*
 * Applies the command-line arguments to the shell state, over what the settings left there.
 * ParseCommandLine cuts each argument to 255 characters, upper-cases the copy and passes it to
 * five rules, each of which returns at once when the text is not its own. Arguments act in order,
 * so a later one replaces what an earlier one set.
 */
#include "shell/command_line.h"

#include <string>
#include <string_view>

#include "devices/device_table.h"
#include "host/file_system.h"
#include "host/upper_case.h"
#include "shell/program.h"

namespace trimlex {

namespace {

constexpr size_t kMaxText = 255;

// A name that cannot be opened also drops the file preset by the settings, so start-up turns to
// the chooser.
void ApplyHexFileArgument(ShellState& s, const std::string& arg) {
  if (arg.find(".HEX") == std::string::npos) return;
  s.HexFileName = arg;
  s.HexFilePreset = files::CanOpenForReading(arg);
  if (!s.HexFilePreset) s.HexFileName.clear();
}

// One character after "/COM" decides: "/COM2" gives port 2, "/COM12" port 1, and "/COM3" or a bare
// "/COM" falls back to port 1 without a preset.
void ApplyPortArgument(ShellState& s, const std::string& arg) {
  const size_t at = arg.find("/COM");
  if (at == std::string::npos) return;
  const size_t digit = at + 4;
  const char c = digit < arg.size() ? arg[digit] : '\0';
  if (c == '1' || c == '2') {
    s.ComPort = static_cast<uint8_t>(c - '0');
    s.PortPreset = true;
  } else {
    s.ComPort = 1;
    s.PortPreset = false;
  }
}

void ApplyPackageArgument(ShellState& s, const std::string& arg) {
  if (arg != "40PIN" && arg != "44PIN") return;
  s.PackagePreset = true;
  s.PlccPackage = arg == "44PIN";
}

void ApplyDeviceArgument(ShellState& s, const std::string& arg) {
  const int n = DeviceNumberOf(arg);
  if (n == 0) return;
  s.CurrentDevice = static_cast<int16_t>(n);
  s.DevicePreset = true;
  // An adaptor device settles the package too, replacing an earlier package argument.
  if (DeviceTable::Entry(n).AdaptorRequired) {
    s.PackagePreset = true;
    s.PlccPackage = false;
  }
}

// "/C" asks the start-up questions again; what was chosen stays as their starting point.
void ApplyChooseArgument(ShellState& s, const std::string& arg) {
  if (arg != "/C") return;
  s.PortPreset = false;
  s.DevicePreset = false;
  s.HexFilePreset = false;
}

}  // namespace

void ParseCommandLine(Program& p) {
  ShellState& s = p.Shell;
  for (const std::string& argument : s.Arguments) {
    std::string arg = argument.substr(0, kMaxText);
    UpperCaseInPlace(arg);
    // Every rule is tried on every argument: /COM2.HEX names a file and a port.
    ApplyHexFileArgument(s, arg);
    ApplyPortArgument(s, arg);
    ApplyPackageArgument(s, arg);
    ApplyDeviceArgument(s, arg);
    ApplyChooseArgument(s, arg);
  }
}

}  // namespace trimlex
