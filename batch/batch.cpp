#include "batch/batch.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <optional>

#include "batch/checksum_command.h"
#include "batch/command_line.h"
#include "batch/devices_command.h"
#include "batch/ending.h"
#include "batch/exit_codes.h"
#include "batch/job_commands.h"
#include "batch/key_commands.h"
#include "batch/log_commands.h"
#include "batch/near_word.h"
#include "batch/programmer_commands.h"
#include "host/escape.h"

namespace trimlex::batch {

namespace {

constexpr std::string_view kCommandWords[] = {"devices", "checksum", "info", "blank",  "erase",
                                              "program", "verify",   "read", "secure", "auto",
                                              "encrypt", "job",      "log",  "key"};

// The ending of the command line `args` (the command word first) when it cannot be parsed:
// the command as far as it is named, and JSON when --json is among the arguments.
Ending EndingOf(const std::vector<std::string>& args) {
  std::string command = args.empty() ? "" : args[0];
  if ((command == "log" || command == "job" || command == "key") && args.size() > 1 &&
      !args[1].starts_with("-"))
    command += " " + args[1];
  const auto asksJson = [](const std::string& arg) {
    return arg == "--json" || (arg.size() > 1 && arg[0] == '-' &&
                               arg.find_first_not_of("jq", 1) == std::string::npos &&
                               arg.find('j') != std::string::npos);
  };
  return {command, std::any_of(args.begin(), args.end(), asksJson)};
}

// The first argument after the command word of `args` that is a host option the command does
// not take (--simulate, --com1=PATH): it belongs before the word. Empty when there is none.
std::string MisplacedHostOption(const CLI::App& app, const std::vector<std::string>& args) {
  const CLI::App* command = &app;
  for (size_t i = 0; i < std::min<size_t>(args.size(), 2); ++i) {
    const auto named =
        command->get_subcommands([&](const CLI::App* c) { return c->get_name() == args[i]; });
    if (named.empty()) break;
    command = named[0];
  }
  for (const std::string& arg : args) {
    if (!arg.starts_with("--") || command->get_option_no_throw(arg.substr(0, arg.find('='))))
      continue;
    if (ParseHostOptions({arg, "-"}).Unknown.empty()) return arg;
  }
  return "";
}

// The ending of a command line that cannot be parsed (`failure`): a host option after the
// command word is named as one, any other failure as the parser says it.
int ParseFailure(const CLI::App& app, const std::vector<std::string>& args,
                 const CLI::ParseError& failure) {
  if (const std::string host = MisplacedHostOption(app, args); !host.empty())
    return EndingOf(args).Say(Exit::Usage, EscapeControls(host) +
                                               " is a host option: put it before the command "
                                               "word (trimlex9 " +
                                               EscapeControls(host) + " " +
                                               EscapeControls(args[0]) + " ...)");
  return EndingOf(args).Say(Exit::Usage, EscapeControls(failure.what()));
}

// `--verify` takes its way as `--verify=WAY`, or as the next word when that is a way; a bare
// `--verify` is the default way, so a file named after it stays the command's file, as it did
// when --verify was a plain switch.
std::vector<std::string> VerifyWaysJoined(const std::vector<std::string>& args) {
  std::vector<std::string> joined;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--verify") {
      joined.push_back(args[i]);
      continue;
    }
    const bool way =
        i + 1 < args.size() && (args[i + 1] == "readback" || args[i + 1] == "programmer");
    joined.push_back("--verify=" + (way ? args[++i] : std::string("readback")));
  }
  return joined;
}

}  // namespace

// The comparison is exact, so "Program" is not a command word although device names are taken in
// any case.
bool IsCommandWord(std::string_view word) {
  return std::find(std::begin(kCommandWords), std::end(kCommandWords), word) !=
         std::end(kCommandWords);
}

std::string MistypedCommand(const HostOptions& options) {
  if (!options.Batch.empty() || options.Others.empty()) return "";
  const std::string& first = options.Others[0];
  // A file's or a port's name and a word the full screen takes (a device, a package) are its own.
  const std::string upper = UpperCase(first);
  if (first.find_first_of("./") != std::string::npos || DeviceNamed(first) || upper == "40PIN" ||
      upper == "44PIN")
    return "";
  const std::optional<std::string_view> meant = NearestWord(first, kCommandWords, 2);
  if (!meant) return "";
  return "unknown command '" + EscapeControls(first) + "' (did you mean '" + std::string(*meant) +
         "'?)";
}

int Run(const std::vector<std::string>& args, const HostSerialOptions& serial,
        const HostLogOptions& log, const LineMaker& makeLine) {
  CLI::App app{"Batch commands of the TRIMLEX8 control program.", "trimlex9"};
  app.require_subcommand(1, 1);
  const HostSide host{serial, log, makeLine};
  BatchCommands commands;
  AddDevicesCommand(app, commands);
  AddChecksumCommand(app, commands);
  AddProgrammerCommands(app, host, commands);
  AddJobCommand(app, host, commands);
  AddLogCommand(app, host, commands);
  AddKeyCommand(app, commands);
  const std::vector<std::string> joined = VerifyWaysJoined(args);
  std::vector<std::string> reversed(joined.rbegin(), joined.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return ParseFailure(app, args, e);
  }
  // The line names exactly one command: the parse requires it.
  const auto named = std::find_if(commands.begin(), commands.end(),
                                  [](const BatchCommand& c) { return c.Command->parsed(); });
  return named->Run();
}

}  // namespace trimlex::batch
