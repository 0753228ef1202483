#pragma once
// What the batch command line is made of. Each command, or each family of commands, adds its
// sub-command with its options to the program's command line and says what runs it once the
// line names it; batch/batch.cpp only builds the line, parses it and runs the command it names.
// Beside that, what several commands read alike: a device name, the settings in use, a file
// format and an address.

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/chip_commands.h"
#include "host/host_options.h"
#include "ops/config_record.h"

namespace trimlex::batch {

// What a command takes from the host options: the serial line and the production log as they
// set them, and the maker of the programmer's line.
struct HostSide {
  const HostSerialOptions& Serial;
  const HostLogOptions& Log;
  const LineMaker& MakeLine;
};

// A sub-command of the command line, and what runs it when the line named it: its exit status.
struct BatchCommand {
  const CLI::App* Command;
  std::function<int()> Run;
};
using BatchCommands = std::vector<BatchCommand>;

// `word` in upper case, as the program reads device names and packages in any case.
std::string UpperCase(std::string word);

// The device a name stands for, in any letter case; nothing for an unknown name.
std::optional<int> DeviceNamed(const std::string& name);

// The settings in use: the file --config names, else TRIMLEX9.CFG in the current directory.
ConfigRecord SettingsFrom(const std::string& file);

// The device an option names, else the one the settings preset; nothing when neither does.
std::optional<int> ChosenDevice(const std::string& option, const ConfigRecord& config);

// The value of a --format option: ihex, srec or bin.
CLI::Validator FormatName();

// The value of an --offset option: an address, in decimal or in hex after 0x.
CLI::Validator Address();

}  // namespace trimlex::batch
