/*
 * Declares the chip commands on the CLI11 app and pairs each with a callback that runs it. Each
 * command gets an options object of its own, whose fields the parse fills, so a callback is to be
 * called only after the parse. The callbacks lead to RunChip, which composes one chip command and
 * hands it to a station or to a single line; program and auto branch off to RunJob first when a
 * job is named.
 */
#include "batch/programmer_commands.h"

#include <memory>
#include <string>

#include "batch/chip_options.h"
#include "batch/ending.h"
#include "batch/job_commands.h"
#include "batch/job_signature.h"
#include "batch/station.h"

namespace trimlex::batch {

namespace {

// Returns the exit status of the first step that ends the run: a refusal is reported as a usage
// error before anything is composed, and a nonzero code from Compose is passed on as it stands.
// Only a zero lets `c` go on to the station or the line.
int RunChip(const std::string& word, const ChipOptions& o, const HostSide& host) {
  if (const std::string refused = OutsideJobRefusal(); !refused.empty())
    return Ending(word, o.Json).Say(Exit::Usage, refused);
  ChipCommand c;
  if (const int code = Compose(word, o, host.Serial, Ending(word, o.Json), c); code != 0)
    return code;
  if (RunsStation(o)) return RunStationOf(c, o, host);
  // The port --port names is the line's one port.
  return RunChipCommand(c, LineOf(c, host.MakeLine));
}

// program and auto: the image FILE names, or a job that says everything the chip gets.
int RunImageOrJob(const CLI::App& command, const ChipOptions& o, const HostSide& host) {
  // The job is looked at first, since a run of a job may lack FILE. The parser therefore cannot
  // demand FILE, and the check below does so for runs without a job.
  if (!o.Job.empty()) return RunJob(command, o, host);
  if (o.File.empty())
    return Ending(command.get_name(), o.Json).Say(Exit::Usage, "FILE is required");
  return RunChip(command.get_name(), o, host);
}

// A chip command's sub-command with the options every chip command shares, into options of its
// own that start from the host's log settings.
struct ChipWord {
  CLI::App* Command;
  std::shared_ptr<ChipOptions> Options;
};

// The options live on the heap because CLI11 keeps references to the bound fields and writes them
// during the parse, after this function has returned. The shared pointer must be held until then;
// the copy in the command's callback does that.
ChipWord AddChipWord(CLI::App& app, const HostSide& host, const char* name, const char* help) {
  auto o = std::make_shared<ChipOptions>();
  o->Log = host.Log;
  CLI::App* c = app.add_subcommand(name, help);
  AddChipOptions(*c, *o);
  return {c, o};
}

// A chip command that takes no more than the shared options and, with `file`, a file.
void AddPlainChipCommand(CLI::App& app, const HostSide& host, BatchCommands& commands,
                         const char* name, const char* help, const char* file = nullptr,
                         bool station = false) {
  const auto [c, o] = AddChipWord(app, host, name, help);
  if (station) AddStationOptions(*c, *o);
  if (file != nullptr) c->add_option("FILE", o->File, file)->required();
  // The captures copy the command pointer, the shared pointer and the host, so the callback refers
  // to none of this call's locals. The name comes from the command, which lets one lambda serve
  // each plain command.
  commands.push_back({c, [c = c, o = o, host] { return RunChip(c->get_name(), *o, host); }});
}

void AddJobOption(CLI::App& c, ChipOptions& o) {
  c.add_option("--job", o.Job,
               "production job (TOML): everything the chip gets comes from it, FILE too");
}

void AddTableOption(CLI::App& c, ChipOptions& o) {
  c.add_option("--table", o.Table, "encryption table (.ENC): the chip reads out encrypted with it");
}

void AddProgram(CLI::App& app, const HostSide& host, BatchCommands& commands) {
  const auto [c, o] =
      AddChipWord(app, host, "program", "program the chip with a file, then verify it");
  c->add_option("FILE", o->File, "image to program");  // a run of a job takes it from the job
  AddJobOption(*c, *o);
  AddImageReading(*c, *o);
  AddTableOption(*c, *o);
  // The leading ! makes the flag store false, so --no-verify turns Verify off. The exclusion makes
  // the parser refuse a command line that also gives the verify choice.
  c->add_flag("!--no-verify", o->Verify, "no verify after programming")
      ->excludes(AddVerifyChoice(*c, *o));
  AddSerialOptions(*c, *o);
  AddStationOptions(*c, *o);
  commands.push_back({c, [c = c, o = o, host] { return RunImageOrJob(*c, *o, host); }});
}

void AddVerify(CLI::App& app, const HostSide& host, BatchCommands& commands) {
  const auto [c, o] = AddChipWord(app, host, "verify", "verify the chip against a file");
  c->add_option("FILE", o->File, "image to verify against")->required();
  AddImageReading(*c, *o);
  AddTableOption(*c, *o);
  AddVerifyChoice(*c, *o);
  AddStationOptions(*c, *o);
  commands.push_back({c, [o = o, host] { return RunChip("verify", *o, host); }});
}

void AddRead(CLI::App& app, const HostSide& host, BatchCommands& commands) {
  const auto [c, o] = AddChipWord(app, host, "read", "read the chip's ROM into a file");
  c->add_option("FILE", o->File, "file to write")->required();
  AddTableOption(*c, *o);
  o->Format = "ihex";  // a read writes Intel HEX unless --format names another
  c->add_option("--format", o->Format, "ihex (default), srec or bin")->check(FormatName());
  // One flag with two spellings: --header stores true, --no-header false, and with neither the
  // field keeps its starting value.
  c->add_flag("--header,!--no-header", o->Header,
              "Intel HEX: the buffer screen's header lines (default: none)");
  c->add_flag("--all", o->All, "every location, 0xFF included");
  c->add_flag("--force", o->Force, "overwrite an existing file");
  commands.push_back({c, [o = o, host] { return RunChip("read", *o, host); }});
}

void AddAuto(CLI::App& app, const HostSide& host, BatchCommands& commands) {
  const auto [c, o] = AddChipWord(app, host, "auto", "one pass of the automatic sequence");
  c->add_option("FILE", o->File, "image to program");  // a run of a job takes it from the job
  AddJobOption(*c, *o);
  AddImageReading(*c, *o);
  AddTableOption(*c, *o);
  AddSecurityOptions(*c, *o);
  AddVerifyChoice(*c, *o);
  c->add_flag("--repeat", o->Repeat, "chip after chip: Enter on standard input for the next");
  c->add_flag("--hands-free", o->HandsFree,
              "start each chip once it is put into the socket; with --repeat, the next once the "
              "chip is taken out");
  AddSerialOptions(*c, *o);
  AddStationOptions(*c, *o);
  commands.push_back({c, [c = c, o = o, host] { return RunImageOrJob(*c, *o, host); }});
}

}  // namespace

void AddProgrammerCommands(CLI::App& app, const HostSide& host, BatchCommands& commands) {
  AddPlainChipCommand(app, host, commands, "info",
                      "the programmer, its firmware and the chip in the socket");
  // The null says that blank takes no FILE; it is written out only to reach the station argument
  // behind it.
  AddPlainChipCommand(app, host, commands, "blank", "blank check the chip", nullptr, true);
  AddPlainChipCommand(app, host, commands, "erase", "erase the chip (the erasable parts)", nullptr,
                      true);
  AddProgram(app, host, commands);
  AddVerify(app, host, commands);
  AddRead(app, host, commands);
  AddPlainChipCommand(app, host, commands, "secure",
                      "set the security bit (the security key of the erasable parts)");
  AddAuto(app, host, commands);
  AddPlainChipCommand(app, host, commands, "encrypt", "program and lock the encryption array",
                      "encryption table (.ENC)");
}

}  // namespace trimlex::batch
