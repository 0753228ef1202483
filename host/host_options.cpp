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
  return "Usage: trimlex9 [host options] [FILE.HEX] [/COM1|/COM2] [40PIN|44PIN] [DEVICE]\n"
         "                [/C]\n"
         "Control program of the TRIMLEX8 microcontroller programmer.\n"
         "\n"
         "Host options (taken out before the other arguments are read):\n"
         "  --com1=PATH   serial device behind COM1 (default /dev/ttyS0)\n"
         "  --com2=PATH   serial device behind COM2 (default /dev/ttyS1)\n"
         "  --simulate    the built-in simulated programmer answers on COM1\n"
         "  --help        show this text and exit\n"
         "  --version     show the version and exit\n"
         "\n"
         "Arguments (they preset the start-up choices):\n"
         "  FILE.HEX      ROM image to load at start-up\n"
         "  /COM1, /COM2  port of the programmer\n"
         "  40PIN, 44PIN  package of the chip\n"
         "  DEVICE        device name, such as QM310 or QM9X490 (trimlex9(1) lists all)\n"
         "  /C            ask the start-up questions even when the settings preset them\n"
         "\n"
         "Keys in the main menu:\n"
         "  F1 blank check (erase)  F2 program       F3 verify      F4 security\n"
         "  F5 automatic sequence   F6 read a file   F7 read ROM    F8 buffer\n"
         "  F9 setup                F10, Esc, Q, X, Alt+X quit\n"
         "  ? help for the screen   Alt+F1 .. Alt+F10 help for one command\n"
         "Shift+F1 .. Shift+F10 stand for Alt+F1 .. Alt+F10, which many terminals keep for\n"
         "themselves.\n"
         "\n"
         "Files:\n"
         "  TRIMLEX9.CFG  the settings, in the current directory\n"
         "  *.HEX, *.ENC  Intel HEX files: the ROM image and the encryption table\n"
         "\n"
         "Exit status: 0 when the user quits, 1 without a terminal, 2 for an unknown host\n"
         "option, 128 + the signal number after SIGINT, SIGTERM or SIGHUP.\n"
         "The terminal must be at least 80 x 25 and use a UTF-8 locale.\n";
}

std::string HostVersion() {
  return "trimlex9 " TRIMLEX_VERSION "\n";
}

}  // namespace trimlex
