#include "host/host_options.h"

#include <string_view>

namespace trimlex {

namespace {

// When `arg` is `name` followed by "=", the text after it.
bool ValueOf(std::string_view arg, std::string_view name, std::string& value) {
  if (arg.size() <= name.size() || arg.substr(0, name.size()) != name || arg[name.size()] != '=')
    return false;
  value = std::string(arg.substr(name.size() + 1));
  return true;
}

}  // namespace

HostOptions ParseHostOptions(const std::vector<std::string>& args) {
  HostOptions o;
  for (const std::string& arg : args) {
    if (arg.rfind("--", 0) != 0) {
      o.others.push_back(arg);
    } else if (ValueOf(arg, "--com1", o.serial.com1) || ValueOf(arg, "--com2", o.serial.com2)) {
      // the device path is taken
    } else if (arg == "--simulate") {
      o.serial.simulate = true;
    } else if (arg == "--help") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (o.unknown.empty()) {
      o.unknown = arg;
    }
  }
  return o;
}

std::string HostUsage() {
  return "Usage: trimlex9 [host options] [hex file] [/COM1 | /COM2] [40PIN | 44PIN] [device] [/C]\n"
         "\n"
         "Host options:\n"
         "  --com1=PATH   serial device behind COM1 (default /dev/ttyS0)\n"
         "  --com2=PATH   serial device behind COM2 (default /dev/ttyS1)\n"
         "  --simulate    the built-in simulated programmer answers on COM1\n"
         "  --help        show this text and exit\n"
         "  --version     show the version and exit\n"
         "\n"
         "Settings are kept in TRIMLEX9.CFG in the current directory.\n"
         "Shift+F1 .. Shift+F10 stand for Alt+F1 .. Alt+F10, which many terminals keep for\n"
         "themselves. The terminal must be at least 80 x 25.\n";
}

std::string HostVersion() {
  return "trimlex9 " TRIMLEX_VERSION "\n";
}

}  // namespace trimlex
