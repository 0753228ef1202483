#pragma once
// The options of the commands that work on a chip (info ... encrypt, and `job new`, which writes
// down what `auto` would run), and the chip command they compose with the settings they name.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/chip_commands.h"
#include "batch/ending.h"
#include "batch/serial_chips.h"
#include "host/host_options.h"
#include "log/log_settings.h"

namespace trimlex::batch {

// The options every chip command shares.
struct ChipOptions {
  std::string Device, Package, Config, File, Format, Trace, Table, Job;
  // --port: one port, or more than once for the slots of a station
  std::vector<std::string> Ports;
  std::string Slots, Events;  // --slots FILE, --events FILE|-
  std::string VerifyBy;       // --verify=readback (also empty: --verify alone) or programmer
  uint32_t Offset = 0;
  bool Verify = true, IdentifyOff = false, Json = false, Quiet = false, Force = false;
  bool Repeat = false, Secure = false, Lock = false, Header = false, All = false;
  bool HandsFree = false;
  HostLogOptions Log;  // the host options' log settings, which the command's own override
  std::string Serial, SerialFailed = "burn", SerialName;
  bool SerialOverwrite = false;
  int64_t SerialBlock = kDefaultSerialBlock;
};

// The options that say which chip, where and with which settings.
void AddTargetOptions(CLI::App& c, ChipOptions& o);

// The target options, and how the command reports and logs.
void AddChipOptions(CLI::App& c, ChipOptions& o);

// --slots and --events: the options of a station (program, verify, blank, erase, auto).
void AddStationOptions(CLI::App& c, ChipOptions& o);

// The options run a station: --port more than once, --slots or --events.
bool RunsStation(const ChipOptions& o);

// --format and --offset: how the image file is read.
void AddImageReading(CLI::App& c, ChipOptions& o);

// --secure and --lock: how auto leaves the chip.
void AddSecurityOptions(CLI::App& c, ChipOptions& o);

// --verify=readback|programmer: how program, verify and auto verify the chip.
CLI::Option* AddVerifyChoice(CLI::App& c, ChipOptions& o);

// Serial numbers in each chip: program and auto.
void AddSerialOptions(CLI::App& c, ChipOptions& o);

// What is wrong with the log settings of a chip command: a drain time given on the command line
// that is no whole number of seconds in range (refused whether or not a server is named), or
// what a server's settings lack. Empty when nothing is.
std::string LogSettingsProblem(const HostLogOptions& given, const prodlog::LogSettings& s);

// The command `word` of the options `o` and the settings they name into `c`: 0, or the usage
// exit status after a message.
int Compose(const std::string& word, const ChipOptions& o, const HostSerialOptions& serial,
            const Ending& end, ChipCommand& c);

}  // namespace trimlex::batch
