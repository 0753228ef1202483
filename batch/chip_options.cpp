#include "batch/chip_options.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "batch/command_line.h"
#include "batch/image_files.h"
#include "batch/option_values.h"
#include "batch/serial_scheme.h"
#include "devices/device_table.h"
#include "host/escape.h"
#include "host/net_port_name.h"
#include "log/production_log.h"

namespace trimlex::batch {

namespace {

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

// A port on a terminal server (host/net_port_name.h): empty when it is well formed and its CA
// file, if it names one, can be read; else why not.
std::string NetPortProblem(const std::string& value) {
  std::string problem;
  const std::optional<NetPortName> name = ParseNetPortName(value, problem);
  if (!name) return problem;
  if (!name->CaFile.empty() && ::access(name->CaFile.c_str(), R_OK) != 0)
    return EscapeControls(name->CaFile) + ": the CA file cannot be read";
  return "";
}

// --port: /COM1, /COM2, the path of the programmer's device (/dev/ttyUSB0) or a port on a
// terminal server (rfc2217://HOST:PORT, tcp://HOST:PORT and their +tls forms).
CLI::Validator PortOrPath() {
  return CLI::Validator(
      [](const std::string& value) -> std::string {
        if (IsComPort(value)) return "";
        if (IsNetPortName(value)) return NetPortProblem(value);
        if (value.find('/') != std::string::npos && !UpperCase(value).starts_with("/COM"))
          return "";
        return "cannot read " + EscapeControls(value) + " (give /COM1, /COM2 or a device path)";
      },
      "/COM1|/COM2|PATH|URL");
}

// What refuses the command `word` on the device `n` (`entry`) as the options have it: encryption
// or a table where the device has no encryption array, a blank check of an erasable part or an
// erase of another. Empty when nothing does.
std::string DeviceRefusal(const std::string& word, const ChipOptions& o, int n,
                          const DeviceEntry& entry) {
  const std::string name(DeviceKeyword(n));
  if ((word == "encrypt" || !o.Table.empty()) && entry.IsEeprom)
    return name + " has no encryption array";
  if ((word == "erase") != entry.IsEeprom && (word == "erase" || word == "blank"))
    return name +
           (entry.IsEeprom ? " is erased, not blank checked (erase)" : " cannot be erased (blank)");
  return "";
}

// The (first) port of the options into `c`: /COM1 or /COM2, the device --port names, else the
// settings' port (COM1 for the simulated programmer). Empty, or why the port cannot be used.
std::string ChoosePort(const ChipOptions& o, const HostSerialOptions& serial,
                       const ConfigRecord& config, ChipCommand& c) {
  const std::string port = o.Ports.empty() ? "" : o.Ports.front();
  if (!port.empty() && !IsComPort(port)) {
    if (serial.Simulate)
      return "--port " + EscapeControls(port) + ": the simulated programmer is on /COM1";
    c.PortPath = port;
  }
  if (IsComPort(port))
    c.Port = port.back() == '2' ? 2 : 1;
  else
    c.Port = c.PortPath.empty() && config.StartPort == 2 && !serial.Simulate ? 2 : 1;
  return "";
}

// The serial numbers --serial puts into each chip, into `c`, whose log keeps their counter.
// Empty, or why they cannot be given.
std::string ChooseSerial(const ChipOptions& o, ChipCommand& c) {
  if (o.Serial.empty()) return "";
  const SchemeParse parsed = ParseSerialScheme(o.Serial);
  if (!parsed.Scheme) return "--serial: " + EscapeControls(parsed.Error);
  if (!c.Log.Enabled) return "--serial keeps its counter in the production log: not with --no-log";
  c.Serial = SerialRun{*parsed.Scheme,
                       o.Serial,
                       o.SerialName.empty() ? o.Serial : o.SerialName,
                       c.Log.Path,
                       o.SerialFailed == "reuse",
                       o.SerialOverwrite,
                       c.Log.Server,
                       c.Log.Bench,
                       o.SerialBlock};
  return "";
}

}  // namespace

void AddTargetOptions(CLI::App& c, ChipOptions& o) {
  c.add_option("-d,--device", o.Device, "device name (trimlex9 devices lists them)");
  c.add_option("--package", o.Package, "40PIN or 44PIN")
      ->check(CLI::IsMember({"40PIN", "44PIN"}, CLI::ignore_case));
  c.add_option("-p,--port", o.Ports,
               "/COM1, /COM2, the programmer's device path or a terminal server's port "
               "(rfc2217://HOST:PORT, tcp://HOST:PORT, +tls forms); more than once for a "
               "station's slots (program, verify, blank, erase, auto)")
      ->check(PortOrPath())
      ->allow_extra_args(false);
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

void AddStationOptions(CLI::App& c, ChipOptions& o) {
  c.add_option("--slots", o.Slots, "the station's slots (TOML: name, port, package of each)");
  c.add_option("--events", o.Events,
               "every event of every slot as a JSON line into this file (- : standard output)");
}

bool RunsStation(const ChipOptions& o) {
  return o.Ports.size() > 1 || !o.Slots.empty() || !o.Events.empty();
}

void AddImageReading(CLI::App& c, ChipOptions& o) {
  c.add_option("--format", o.Format, "file format, else by extension")->check(FormatName());
  c.add_option("--offset", o.Offset, "address of a raw binary file's first byte")
      ->transform(Address());
}

void AddSecurityOptions(CLI::App& c, ChipOptions& o) {
  c.add_flag("--secure", o.Secure, "set the security bit after verify");
  c.add_flag("--lock", o.Lock, "lock the encryption array when no security bit is set");
}

CLI::Option* AddVerifyChoice(CLI::App& c, ChipOptions& o) {
  return c
      .add_option("--verify", o.VerifyBy,
                  "how the chip is verified: readback (the default: read back and compared with "
                  "the image) or programmer (the programmer's own VERIFY)")
      ->check(CLI::IsMember({"readback", "programmer"}));
}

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

std::string LogSettingsProblem(const HostLogOptions& given, const prodlog::LogSettings& s) {
  if (given.Drain && !s.DrainValid)
    return "--log-drain: cannot read " + EscapeControls(*given.Drain) +
           " (give whole seconds, 0 to " + std::to_string(prodlog::kLongestDrainS) + ")";
  return prodlog::ServerSettingsProblem(s);
}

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
  if (const std::string refused = DeviceRefusal(word, o, device.value_or(1), entry);
      !refused.empty())
    return end.Say(Exit::Usage, refused);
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
  if (const std::string refused = ChoosePort(o, serial, config, c); !refused.empty())
    return end.Say(Exit::Usage, refused);
  c.Format = !o.Format.empty() ? *FormatNamed(o.Format) : FormatOfFile(o.File);
  c.Offset = o.Offset;
  c.Write = ImageWrite{c.Format, o.Header, o.All};
  c.Force = o.Force;
  c.Verify = o.Verify;
  c.IdentifyOff = o.IdentifyOff;
  c.Secure = o.Secure;
  c.Lock = o.Lock;
  c.Repeat = o.Repeat;
  c.HandsFree = o.HandsFree;
  c.VerifyAll = config.VerifyAll != 0;
  c.VerifyByReadBack = o.VerifyBy != "programmer";
  c.Json = o.Json;
  c.Quiet = o.Quiet;
  c.Trace = !o.Trace.empty() ? o.Trace : serial.Trace.value_or("");
  c.Log = prodlog::ResolveLogSettings(o.Log);
  if (const std::string refused = LogSettingsProblem(o.Log, c.Log);
      !refused.empty() && c.Command != "info")
    return end.Say(Exit::Usage, refused);
  if (const std::string refused = ChooseSerial(o, c); !refused.empty())
    return end.Say(Exit::Usage, refused);
  return 0;
}

}  // namespace trimlex::batch
