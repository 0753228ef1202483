#include "batch/batch.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "batch/chip_commands.h"
#include "batch/ending.h"
#include "batch/exit_codes.h"
#include "batch/file_report.h"
#include "batch/image_files.h"
#include "batch/job_commands.h"
#include "batch/log_commands.h"
#include "batch/lot_tally.h"
#include "batch/near_word.h"
#include "batch/option_values.h"
#include "batch/serial_scheme.h"
#include "devices/device_table.h"
#include "host/escape.h"
#include "host/posix_serial_line.h"
#include "log/floor_target.h"
#include "log/json_line.h"
#include "log/log_settings.h"
#include "log/production_log.h"
#include "ops/config_record.h"

namespace trimlex::batch {

namespace {

using nlohmann::json;

constexpr std::string_view kCommandWords[] = {"devices", "checksum", "info", "blank",  "erase",
                                              "program", "verify",   "read", "secure", "auto",
                                              "encrypt", "job",      "log"};

// `word` in upper case, as the program reads device names and packages in any case.
std::string UpperCase(std::string word) {
  for (char& c : word)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

// The device a name stands for, in any letter case; nothing for an unknown name.
std::optional<int> DeviceNamed(const std::string& name) {
  const int n = DeviceNumberOf(UpperCase(name));
  if (n == 0) return std::nullopt;
  return n;
}

json DeviceJson(int n) {
  const DeviceEntry& d = DeviceTable::Entry(n);
  json packages = json::array({"40PIN"});
  if (!d.AdaptorRequired) packages.push_back("44PIN");
  return {{"name", DeviceKeyword(n)},
          {"romSize", d.RomSize},
          {"packages", packages},
          {"clear", d.IsEeprom ? "erase" : "blank check"},
          {"encryptionTable", d.IsEeprom ? 0 : EncryptionTableSize(n)},
          {"security", d.IsEeprom ? "security key" : "security bit"},
          {"minFirmware", d.MinFirmwareRevision == " unknown" ? "any" : d.MinFirmwareRevision}};
}

int ListDevices(bool asJson) {
  json all = json::array();
  for (int n = 1; n <= kDeviceCount; ++n)
    all.push_back(DeviceJson(n));
  if (asJson) {
    std::cout << prodlog::JsonLine(all);
    return Code(Exit::Pass);
  }
  std::printf("%-8s %6s  %-11s %-11s %4s  %-12s %s\n", "DEVICE", "ROM", "PACKAGES", "CLEAR", "ENC",
              "SECURITY", "FIRMWARE");
  for (const json& d : all) {
    std::string packages;
    for (const json& p : d["packages"])
      packages += (packages.empty() ? "" : ",") + p.get<std::string>();
    std::printf("%-8s %6d  %-11s %-11s %4d  %-12s %s\n", d["name"].get<std::string>().c_str(),
                d["romSize"].get<int>(), packages.c_str(), d["clear"].get<std::string>().c_str(),
                d["encryptionTable"].get<int>(), d["security"].get<std::string>().c_str(),
                d["minFirmware"].get<std::string>().c_str());
  }
  return Code(Exit::Pass);
}

// How the files of a command are read: the format `--format` names, else each file's own by its
// extension; `--offset` places a raw binary file.
struct FileReading {
  std::optional<ImageFormat> Format;
  uint32_t Offset = 0;
};

int Checksums(const std::vector<std::string>& files, int device, const FileReading& reading,
              bool asJson) {
  int code = Code(Exit::Pass);
  for (const std::string& file : files) {
    const FileReport r =
        LoadReport(file, device, reading.Format.value_or(FormatOfFile(file)), reading.Offset);
    if (!r.Error.empty()) code = Code(Exit::File);
    if (asJson) {
      json j = {{"command", "checksum"},
                {"file", r.File},
                {"device", DeviceKeyword(device)},
                {"checksum", r.ChecksumText},
                {"fill", r.Fill},
                {"definedBytes", r.DefinedBytes},
                {"result", r.Error.empty() ? "pass" : "file"},
                {"exitCode", r.Error.empty() ? 0 : Code(Exit::File)}};
      if (!r.RomSha256.empty()) j["romSha256"] = r.RomSha256;
      if (!r.Sha256.empty()) j["sha256"] = r.Sha256;
      if (!r.Error.empty()) j["reason"] = r.Error;
      std::cout << prodlog::JsonLine(j);
    } else {
      std::printf("%s\n", ReportLine(r).c_str());
    }
  }
  return code;
}

// The settings in use: the file --config names, else TRIMLEX9.CFG in the current directory.
ConfigRecord SettingsFrom(const std::string& file) {
  return ReadConfigFile(file.empty() ? kConfigFileName : std::string_view(file));
}

// The device an option names, else the one the settings preset; nothing when neither does.
std::optional<int> ChosenDevice(const std::string& option, const ConfigRecord& config) {
  if (!option.empty()) return DeviceNamed(option);
  if (config.StartDevice >= 1 && config.StartDevice <= kDeviceCount) return config.StartDevice;
  return std::nullopt;
}

// The options every chip command shares.
struct ChipOptions {
  std::string Device, Package, Port, Config, File, Format, Trace, Table, Job;
  uint32_t Offset = 0;
  bool Verify = true, IdentifyOff = false, Json = false, Quiet = false, Force = false;
  bool Repeat = false, Secure = false, Lock = false, Header = false, All = false;
  HostLogOptions Log;  // the host options' log settings, which the command's own override
  std::string Serial, SerialFailed = "burn", SerialName;
  bool SerialOverwrite = false;
  int64_t SerialBlock = kDefaultSerialBlock;
};

// The ".ENC" companion of a file, as the start-up finds it: the name's last three characters
// replaced by ENC (PROG.HEX gives PROG.ENC).
std::string CompanionTable(const std::string& file) {
  return file.substr(0, file.size() - std::min<size_t>(3, file.size())) + "ENC";
}

// The encryption table a command works with: the one --table names; else, while the settings
// enable encryption, the file's companion; none for a device without an encryption array.
std::string TableInUse(const std::string& word, const ChipOptions& o, const ConfigRecord& config,
                       const DeviceEntry& entry) {
  const bool streams = word == "program" || word == "verify" || word == "read" || word == "auto";
  if (!streams || entry.IsEeprom) return "";
  if (!o.Table.empty()) return o.Table;
  return config.EncryptionEnabled != 0 ? CompanionTable(o.File) : "";
}

// A port named /COM1 or /COM2 (any letter case), the device behind the host's COM1 or COM2.
bool IsComPort(const std::string& port) {
  return UpperCase(port) == "/COM1" || UpperCase(port) == "/COM2";
}

// --port: /COM1, /COM2, or the path of the programmer's device (/dev/ttyUSB0).
CLI::Validator PortOrPath() {
  return CLI::Validator(
      [](const std::string& value) -> std::string {
        if (IsComPort(value)) return "";
        if (value.find('/') != std::string::npos && !UpperCase(value).starts_with("/COM"))
          return "";
        return "cannot read " + EscapeControls(value) + " (give /COM1, /COM2 or a device path)";
      },
      "/COM1|/COM2|PATH");
}

// The options that say which chip, where and with which settings.
void AddTargetOptions(CLI::App& c, ChipOptions& o) {
  c.add_option("-d,--device", o.Device, "device name (trimlex9 devices lists them)");
  c.add_option("--package", o.Package, "40PIN or 44PIN")
      ->check(CLI::IsMember({"40PIN", "44PIN"}, CLI::ignore_case));
  c.add_option("-p,--port", o.Port, "/COM1, /COM2 or the programmer's device path")
      ->check(PortOrPath());
  c.add_option("--config", o.Config, "settings file (default: TRIMLEX9.CFG here)");
  c.add_flag("--identify-off", o.IdentifyOff, "program a foreign part anyway");
}

void AddChipOptions(CLI::App& c, ChipOptions& o) {
  AddTargetOptions(c, o);
  c.add_flag("-j,--json", o.Json, "one JSON object per operation on standard output");
  c.add_flag("-q,--quiet", o.Quiet, "no progress and no verdict of a pass on standard error");
  c.add_option("--trace", o.Trace, "write every byte on the line to this file");
  c.add_option("--log", o.Log.Path,
               "production log database, or postgresql://... to send it on to the floor's "
               "server (default: see trimlex9(1))");
  c.add_flag("--no-log", o.Log.Off, "record nothing in the production log");
  c.add_option("--bench", o.Log.Bench, "bench name in the log (default: the host name)");
  c.add_option("--operator", o.Log.Operator, "operator in the log (default: the login name)");
  c.add_option("--lot", o.Log.Lot, "lot in the log (default: none)");
  c.add_option("--log-drain", o.Log.Drain,
               "with --log=postgresql://...: seconds to wait at the end for the server "
               "(default 5)")
      ->transform(WholeNumberFrom(0, prodlog::kLongestDrainS));
}

// Serial numbers in each chip: program and auto.
void AddSerialOptions(CLI::App& c, ChipOptions& o) {
  CLI::Option* scheme =
      c.add_option("--serial", o.Serial,
                   "a serial number in each chip: ADDR:LEN:FORMAT:FIRST[:STEP[:LAST]], FORMAT "
                   "le, be, bcd, dec or hex (e.g. 0x0FF0:4:be:1000)");
  c.add_option("--serial-failed", o.SerialFailed,
               "a failed chip's number: burn (default) or reuse (the next chip gets it)")
      ->check(CLI::IsMember({"burn", "reuse"}))
      ->needs(scheme);
  c.add_option("--serial-name", o.SerialName, "the counter's name (default: the scheme)")
      ->needs(scheme);
  c.add_flag("--serial-overwrite", o.SerialOverwrite,
             "the number may go over bytes the file defines")
      ->needs(scheme);
  // Also for a job's scheme: how a bench takes its numbers is the bench's, not the job's.
  c.add_option("--serial-block", o.SerialBlock,
               "with --log=postgresql://...: numbers this bench takes from the server at a time "
               "(default 100)")
      ->transform(WholeNumberFrom(1, 1000000));
}

// The ending of the command line `args` (the command word first) when it cannot be parsed:
// the command as far as it is named, and JSON when --json is among the arguments.
Ending EndingOf(const std::vector<std::string>& args) {
  std::string command = args.empty() ? "" : args[0];
  if ((command == "log" || command == "job") && args.size() > 1 && !args[1].starts_with("-"))
    command += " " + args[1];
  const auto asksJson = [](const std::string& arg) {
    return arg == "--json" || (arg.size() > 1 && arg[0] == '-' &&
                               arg.find_first_not_of("jq", 1) == std::string::npos &&
                               arg.find('j') != std::string::npos);
  };
  return {command, std::any_of(args.begin(), args.end(), asksJson)};
}

// What is wrong with the log settings of a chip command: a drain time given on the command line
// that is no whole number of seconds in range (refused whether or not a server is named), or
// what a server's settings lack. Empty when nothing is.
std::string LogSettingsProblem(const HostLogOptions& given, const prodlog::LogSettings& s) {
  if (given.Drain && !s.DrainValid)
    return "--log-drain: cannot read " + EscapeControls(*given.Drain) +
           " (give whole seconds, 0 to " + std::to_string(prodlog::kLongestDrainS) + ")";
  return prodlog::ServerSettingsProblem(s);
}

// The command `word` of the options `o` and the settings they name into `c`: 0, or the usage
// exit status after a message.
int Compose(const std::string& word, const ChipOptions& o, const HostSerialOptions& serial,
            const Ending& end, ChipCommand& c) {
  const ConfigRecord config = SettingsFrom(o.Config);
  const std::optional<int> device = ChosenDevice(o.Device, config);
  // info tells the programmer, its firmware and gang mode without a device; only its look into
  // the socket needs one. The checks below never refuse info (device 1 stands in for none).
  if (!device && !(word == "info" && o.Device.empty()))
    return end.Say(Exit::Usage, o.Device.empty()
                                    ? "no device: give --device NAME (trimlex9 devices lists them)"
                                    : "unknown device " + EscapeControls(o.Device));
  const DeviceEntry& entry = DeviceTable::Entry(device.value_or(1));
  if (word == "encrypt" && entry.IsEeprom)
    return end.Say(Exit::Usage, std::string(DeviceKeyword(*device)) + " has no encryption array");
  if (!o.Table.empty() && entry.IsEeprom)
    return end.Say(Exit::Usage, std::string(DeviceKeyword(*device)) + " has no encryption array");
  if ((word == "erase") != entry.IsEeprom && (word == "erase" || word == "blank"))
    return end.Say(Exit::Usage, std::string(DeviceKeyword(*device)) +
                                    (entry.IsEeprom ? " is erased, not blank checked (erase)"
                                                    : " cannot be erased (blank)"));
  c.Command = word;
  c.File = o.File;
  c.Table = TableInUse(word, o, config, entry);
  if (o.Lock && c.Table.empty())
    return end.Say(Exit::Usage, "--lock needs encryption in use (--table FILE.ENC)");
  c.Device = device.value_or(0);  // 0: none
  const bool plccAsked =
      !o.Package.empty() ? UpperCase(o.Package) == "44PIN" : config.StartPackage == 2;
  if (plccAsked && entry.AdaptorRequired)
    return end.Say(Exit::Usage,
                   std::string(DeviceKeyword(*device)) + " fits the 40-pin socket only");
  c.Plcc = plccAsked;
  if (!o.Port.empty() && !IsComPort(o.Port)) {
    if (serial.Simulate)
      return end.Say(Exit::Usage,
                     "--port " + EscapeControls(o.Port) + ": the simulated programmer is on /COM1");
    c.PortPath = o.Port;
  }
  if (IsComPort(o.Port))
    c.Port = o.Port.back() == '2' ? 2 : 1;
  else
    c.Port = c.PortPath.empty() && config.StartPort == 2 && !serial.Simulate ? 2 : 1;
  if (!o.Format.empty()) {
    c.Format = *FormatNamed(o.Format);
  } else {
    c.Format = FormatOfFile(o.File);
  }
  c.Offset = o.Offset;
  c.Write = ImageWrite{c.Format, o.Header, o.All};
  c.Force = o.Force;
  c.Verify = o.Verify;
  c.IdentifyOff = o.IdentifyOff;
  c.Secure = o.Secure;
  c.Lock = o.Lock;
  c.Repeat = o.Repeat;
  c.VerifyAll = config.VerifyAll != 0;
  c.Json = o.Json;
  c.Quiet = o.Quiet;
  c.Trace = !o.Trace.empty() ? o.Trace : serial.Trace.value_or("");
  c.Log = prodlog::ResolveLogSettings(o.Log);
  if (const std::string refused = LogSettingsProblem(o.Log, c.Log);
      !refused.empty() && c.Command != "info")
    return end.Say(Exit::Usage, refused);
  if (!o.Serial.empty()) {
    const SchemeParse parsed = ParseSerialScheme(o.Serial);
    if (!parsed.Scheme) return end.Say(Exit::Usage, "--serial: " + EscapeControls(parsed.Error));
    if (!c.Log.Enabled)
      return end.Say(Exit::Usage,
                     "--serial keeps its counter in the production log: not with --no-log");
    c.Serial = SerialRun{*parsed.Scheme,
                         o.Serial,
                         o.SerialName.empty() ? o.Serial : o.SerialName,
                         c.Log.Path,
                         o.SerialFailed == "reuse",
                         o.SerialOverwrite,
                         c.Log.Server,
                         c.Log.Bench,
                         o.SerialBlock};
  }
  return 0;
}

int RunChip(const std::string& word, const ChipOptions& o, const HostSerialOptions& serial,
            const LineMaker& makeLine) {
  ChipCommand c;
  if (const int code = Compose(word, o, serial, Ending(word, o.Json), c); code != 0) return code;
  if (c.PortPath.empty()) return RunChipCommand(c, makeLine);
  // The device --port names is the line's one port.
  return RunChipCommand(c, [path = c.PortPath](ReceiveRing& ring) {
    return std::make_unique<PosixSerialLine>(ring, path, path);
  });
}

// What `job new` takes beside the chip options.
struct NewJobOptions {
  std::string JobFile, Name, Lot, Serial, Log;
  int Count = 0;
  bool Force = false;
};

// `job new`: the job of the automatic sequence the options and the settings would run.
int RunNewJob(const ChipOptions& o, const NewJobOptions& n, const HostSerialOptions& serial) {
  ChipCommand c;
  if (const int code = Compose("auto", o, serial, Ending("job new", false), c); code != 0)
    return code;
  // A lot may run on any bench: where its programmer is connected is the bench's (--com1=PATH).
  if (!c.PortPath.empty())
    return Ending("job new", false)
        .Say(Exit::Usage, "--port: a job names /COM1 or /COM2, not a device path");
  Job job;
  job.Name = !n.Name.empty() ? n.Name : std::filesystem::path(o.File).stem().string();
  job.Lot = !n.Lot.empty() ? n.Lot : std::filesystem::path(n.JobFile).stem().string();
  job.Count = n.Count;
  job.Device = c.Device;
  job.Plcc = c.Plcc;
  job.Port = c.Port;
  job.Image = c.File;
  job.Format = c.Format;
  job.Offset = c.Offset;
  job.Table = c.Table;
  job.VerifyAll = c.VerifyAll;
  job.Security = c.Secure;
  job.Lock = c.Lock;
  job.IdentifyOff = c.IdentifyOff;
  job.Serial = n.Serial;
  job.Log = n.Log;
  return NewJob(n.JobFile, job, n.Force);
}

// The options a run of a job leaves to the command line (who and where, how the command
// reports, and how the bench takes its serial numbers); any other would change the job.
constexpr std::string_view kJobRunOptions[] = {"--job",      "--json",         "--quiet",
                                               "--trace",    "--repeat",       "--bench",
                                               "--operator", "--serial-block", "--help"};

// A problem of the command line of a run of a job: an option that would change the job, or a
// host option that would take its lot or its log away. Empty when there is none.
std::string JobRunConflict(const CLI::App& command, const ChipOptions& o, const Job& job) {
  for (const CLI::Option* opt : command.get_options()) {
    const std::string name = opt->get_name();
    if (opt->count() > 0 && std::find(std::begin(kJobRunOptions), std::end(kJobRunOptions), name) ==
                                std::end(kJobRunOptions))
      return name + " is not for a run of a job: " + EscapeControls(o.Job) + " fixes it";
  }
  if (o.Log.Lot) return "--lot is not for a run of a job: " + EscapeControls(o.Job) + " fixes it";
  if (o.Log.Off) return "--no-log: a lot is run with the production log, its tally comes from it";
  if (o.Log.Path && !job.Log.empty())
    return "--log is not for a run of a job: " + EscapeControls(o.Job) + " names its log";
  return "";
}

// `auto --job` and `program --job`: the job alone says what the chip gets.
int RunJob(const CLI::App& command, const ChipOptions& o, const HostSerialOptions& serial,
           const LineMaker& makeLine) {
  const Ending end(command.get_name(), o.Json);
  const JobRead read = ReadJob(o.Job);
  std::string problems;
  for (const JobProblem& p : read.Problems) {
    std::fprintf(stderr, "%s\n", ProblemLine(o.Job, p).c_str());
    problems += (problems.empty() ? "" : "; ") + ProblemLine(o.Job, p);
  }
  if (!read.Problems.empty())
    return end.Write(static_cast<Exit>(JobExitCode(read.Problems)), problems);
  if (const std::string conflict = JobRunConflict(command, o, read.Job); !conflict.empty())
    return end.Say(Exit::Usage, conflict);
  ChipCommand c = JobCommand(command.get_name(), o.Job, read);
  // The job's log: a file beside the job, or a floor's server behind the bench's own log.
  HostLogOptions log = o.Log;
  if (!read.Job.Log.empty())
    log.Path = prodlog::IsServerTarget(read.Job.Log) ? read.Job.Log : JobPath(o.Job, read.Job.Log);
  c.Log = prodlog::ResolveLogSettings(log);
  c.Log.Lot = read.Job.Lot;
  if (const std::string refused = LogSettingsProblem(log, c.Log); !refused.empty())
    return end.Say(Exit::Usage, refused);
  // The job's scheme numbers its chips from the counter of that name, across runs of the lot.
  if (!read.Job.Serial.empty()) {
    const SchemeParse parsed = ParseSerialScheme(read.Job.Serial);
    if (!parsed.Scheme)
      return end.Say(Exit::Usage,
                     EscapeControls(o.Job) + ": serial.scheme: " + EscapeControls(parsed.Error));
    c.Serial = SerialRun{*parsed.Scheme, read.Job.Serial, read.Job.Serial, c.Log.Path,   false,
                         false,          c.Log.Server,    c.Log.Bench,     o.SerialBlock};
  }
  if (const std::string unknown = TallyFromLog(*c.Lot, c.Log); !unknown.empty())
    return end.Say(Exit::File, unknown);
  const LotTally done{c.Lot->Count, c.Lot->Passed, c.Lot->Failed};
  if (done.Left() == 0)
    return end.Say(Exit::Pass, "lot " + EscapeControls(c.Lot->Lot) + " is complete: " + done.Text(),
                   LotEndingFields(*c.Lot, done));
  if (serial.Simulate) c.Port = 1;
  c.Json = o.Json;
  c.Quiet = o.Quiet;
  c.Repeat = o.Repeat;
  c.Trace = !o.Trace.empty() ? o.Trace : serial.Trace.value_or("");
  return RunChipCommand(c, makeLine);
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

}  // namespace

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
  bool asJson = false;
  std::string deviceName;

  CLI::App* devices = app.add_subcommand("devices", "list the devices the programmer serves");
  devices->add_flag("-j,--json", asJson, "one JSON array of the devices");

  std::vector<std::string> files;
  CLI::App* checksum = app.add_subcommand(
      "checksum", "the buffer checksum of each file, as the status line shows it, and SHA-256");
  checksum->add_option("FILE", files, "image files")->required();
  checksum->add_option("-d,--device", deviceName, "device whose ROM the files load into");
  std::string formatName;
  checksum->add_option("--format", formatName, "file format, else by extension")
      ->check(CLI::IsMember({"ihex", "srec", "bin"}));
  FileReading reading;
  const CLI::Validator address = WholeNumberFrom(0, UINT32_MAX, Radix::DecimalOrHex);
  checksum->add_option("--offset", reading.Offset, "address of a raw binary file's first byte")
      ->transform(address);
  checksum->add_flag("-j,--json", asJson, "one JSON object per file");

  ChipOptions chip;
  chip.Log = log;
  struct Word {
    const char* Name;
    const char* Help;
    const char* File;  // the file argument's help, none when the command takes no file
  };
  const Word words[] = {
      {"info", "the programmer, its firmware and the chip in the socket", nullptr},
      {"blank", "blank check the chip", nullptr},
      {"erase", "erase the chip (the erasable parts)", nullptr},
      {"program", "program the chip with a file, then verify it", "image to program"},
      {"verify", "verify the chip against a file", "image to verify against"},
      {"read", "read the chip's ROM into a file", "file to write"},
      {"secure", "set the security bit (the security key of the erasable parts)", nullptr},
      {"auto", "one pass of the automatic sequence", "image to program"},
      {"encrypt", "program and lock the encryption array", "encryption table (.ENC)"},
  };
  std::vector<CLI::App*> chipCommands;
  for (const Word& w : words) {
    CLI::App* c = app.add_subcommand(w.Name, w.Help);
    AddChipOptions(*c, chip);
    if (w.File != nullptr) {
      CLI::Option* file = c->add_option("FILE", chip.File, w.File);
      // A run of a job takes its image from the job.
      if (std::string_view(w.Name) != "program" && std::string_view(w.Name) != "auto")
        file->required();
    }
    chipCommands.push_back(c);
  }
  for (CLI::App* c : {chipCommands[3], chipCommands[7]})
    c->add_option("--job", chip.Job,
                  "production job (TOML): everything the chip gets comes from it, FILE too");
  for (CLI::App* c : {chipCommands[3], chipCommands[4], chipCommands[7]}) {
    c->add_option("--format", chip.Format, "file format, else by extension")
        ->check(CLI::IsMember({"ihex", "srec", "bin"}));
    c->add_option("--offset", chip.Offset, "address of a raw binary file's first byte")
        ->transform(address);
  }
  for (CLI::App* c : {chipCommands[3], chipCommands[4], chipCommands[5], chipCommands[7]})
    c->add_option("--table", chip.Table,
                  "encryption table (.ENC): the chip reads out encrypted with it");
  chipCommands[3]->add_flag("--verify,!--no-verify", chip.Verify, "verify after programming");
  CLI::App* read = chipCommands[5];
  read->add_option("--format", chip.Format, "ihex (default), srec or bin")
      ->check(CLI::IsMember({"ihex", "srec", "bin"}));
  read->add_flag("--header,!--no-header", chip.Header,
                 "Intel HEX: the buffer screen's header lines (default: none)");
  read->add_flag("--all", chip.All, "every location, 0xFF included");
  read->add_flag("--force", chip.Force, "overwrite an existing file");
  chipCommands[7]->add_flag("--secure", chip.Secure, "set the security bit after verify");
  chipCommands[7]->add_flag("--lock", chip.Lock,
                            "lock the encryption array when no security bit is set");
  chipCommands[7]->add_flag("--repeat", chip.Repeat,
                            "chip after chip: Enter on standard input for the next");
  for (CLI::App* c : {chipCommands[3], chipCommands[7]})
    AddSerialOptions(*c, chip);

  CLI::App* job = app.add_subcommand("job", "production jobs: one checked file fixes a lot's run");
  job->require_subcommand(1, 1);
  NewJobOptions newJob;
  ChipOptions jobChip;
  CLI::App* jobNew = job->add_subcommand(
      "new", "write a job file from the options, the settings and the image (with its hashes)");
  jobNew->add_option("JOB", newJob.JobFile, "job file to write (LOT.toml)")->required();
  jobNew->add_option("FILE", jobChip.File, "image the lot is programmed with")->required();
  jobNew->add_option("--count", newJob.Count, "chips the lot holds")
      ->required()
      ->transform(WholeNumberFrom(1, kMaxLotCount));
  jobNew->add_option("--name", newJob.Name, "what the lot is made for (default: the image's name)");
  jobNew->add_option("--lot", newJob.Lot, "the lot's name (default: the job file's name)");
  jobNew->add_option("--serial", newJob.Serial,
                     "serial scheme ADDR:LEN:FORMAT:FIRST[:STEP[:LAST]]");
  jobNew->add_option("--log", newJob.Log, "production log the lot's records go to");
  jobNew->add_flag("--force", newJob.Force, "overwrite an existing job file");
  AddTargetOptions(*jobNew, jobChip);
  jobNew->add_option("--format", jobChip.Format, "file format, else by extension")
      ->check(CLI::IsMember({"ihex", "srec", "bin"}));
  jobNew->add_option("--offset", jobChip.Offset, "address of a raw binary file's first byte")
      ->transform(address);
  jobNew->add_option("--table", jobChip.Table, "encryption table (.ENC) in use");
  jobNew->add_flag("--secure", jobChip.Secure, "set the security bit after verify");
  jobNew->add_flag("--lock", jobChip.Lock, "lock the encryption array when no security bit is set");
  std::string checkFile;
  CLI::App* jobCheck =
      job->add_subcommand("check", "check a job file: its keys, the device, the files' hashes");
  jobCheck->add_option("JOB", checkFile, "job file (LOT.toml)")->required();
  LogOptions logOptions;
  CLI::App* logCommand =
      app.add_subcommand("log", "reports of the production log (list, summary, ...)");
  AddLogCommands(*logCommand, logOptions);

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    if (const std::string host = MisplacedHostOption(app, args); !host.empty())
      return EndingOf(args).Say(Exit::Usage, EscapeControls(host) +
                                                 " is a host option: put it before the command "
                                                 "word (trimlex9 " +
                                                 EscapeControls(host) + " " +
                                                 EscapeControls(args[0]) + " ...)");
    return EndingOf(args).Say(Exit::Usage, EscapeControls(e.what()));
  }
  if (devices->parsed()) return ListDevices(asJson);
  if (jobCheck->parsed()) return CheckJob(checkFile);
  if (jobNew->parsed()) return RunNewJob(jobChip, newJob, serial);
  if (logCommand->parsed()) {
    logOptions.Host = log;
    return RunLogCommand(*logCommand, logOptions);
  }
  for (CLI::App* c : chipCommands)
    if (c->parsed()) {
      if (!chip.Job.empty()) return RunJob(*c, chip, serial, makeLine);
      if (c == read && chip.Format.empty()) chip.Format = "ihex";
      if (chip.File.empty() && (c == chipCommands[3] || c == chipCommands[7]))
        return Ending(c->get_name(), chip.Json).Say(Exit::Usage, "FILE is required");
      return RunChip(c->get_name(), chip, serial, makeLine);
    }
  const std::optional<int> device = ChosenDevice(deviceName, SettingsFrom(""));
  if (!device)
    return Ending("checksum", asJson)
        .Say(Exit::Usage, deviceName.empty()
                              ? "no device: give --device NAME (trimlex9 devices lists them)"
                              : "unknown device " + EscapeControls(deviceName));
  if (!formatName.empty()) reading.Format = FormatNamed(formatName);
  return Checksums(files, *device, reading, asJson);
}

}  // namespace trimlex::batch
