/*
 * Writes, checks, signs and runs production jobs, the files that fix what the chips of a lot get.
 * Writing goes from options to a composed chip command, to a Job, to text, and that text passes
 * the reader a run uses before it is saved. Running goes the other way: the text is read and
 * checked, its signature judged, the command line searched for conflicts, and the Job turned into
 * a chip command. The log settings are resolved next, because the lot's tally is counted from that
 * log. The sub-commands register closures that share ownership of the option values the parser
 * fills.
 */
#include "batch/job_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>

#include "batch/ending.h"
#include "batch/exit_codes.h"
#include "batch/job_signature.h"
#include "batch/key_commands.h"
#include "batch/option_values.h"
#include "batch/serial_scheme.h"
#include "batch/station.h"
#include "devices/device_table.h"
#include "host/escape.h"
#include "host/file_system.h"
#include "log/floor_target.h"
#include "log/log_time.h"
#include "log/lot_records.h"
#include "log/record_fields.h"

namespace trimlex::batch {

namespace {

void SayProblems(const std::string& file, const JobRead& read) {
  for (const JobProblem& p : read.Problems)
    std::fprintf(stderr, "%s\n", ProblemLine(file, p).c_str());
}

// The lot and the image name are free text from a job file, so control characters are escaped
// before they reach a terminal; the device keyword is the program's own word.
std::string Summary(const std::string& file, const Job& job) {
  return EscapeControls(file) + ": lot " + EscapeControls(job.Lot) + " of " +
         std::to_string(job.Count) + " " + std::string(DeviceKeyword(job.Device)) + " from " +
         EscapeControls(job.Image);
}

// The hash of a file `job new` names; a message on standard error when it cannot be read.
bool HashOf(const std::string& path, std::string& sha) {
  const std::optional<std::string> hash = prodlog::FileSha256(path);
  if (!hash) {
    std::fprintf(stderr, "trimlex9: %s: File not found\n", EscapeControls(path).c_str());
    return false;
  }
  // Set only on success, so a failed call leaves the caller's string as it was.
  sha = *hash;
  return true;
}

// What `job new` takes beside the chip options.
struct NewJobOptions {
  // An empty Name or Lot means that RunNewJob takes it from a file name.
  std::string JobFile, Name, Lot, Serial, Log;
  int Count = 0;
  bool Force = false;
};

// `job new`: the job of the automatic sequence the options and the settings would run.
int RunNewJob(const ChipOptions& o, const NewJobOptions& n, const HostSerialOptions& serial) {
  ChipCommand c;
  // The job is filled from the composed command, not from the raw options, so what the settings
  // contribute is written into the job file and no longer depends on them.
  if (const int code = Compose("auto", o, serial, Ending("job new", false), c); code != 0)
    return code;
  // A lot may run on any bench: where its programmer is connected is the bench's (--com1=PATH).
  if (!c.PortPath.empty())
    return Ending("job new", false)
        .Say(Exit::Usage, "--port: a job names /COM1 or /COM2, not a device path");
  Job job;
  // For job file lots/A17.toml and image img/pump.hex the defaults are the name "pump" and the lot
  // "A17": folder and extension are dropped.
  job.Name = !n.Name.empty() ? n.Name : std::filesystem::path(o.File).stem().string();
  job.Lot = !n.Lot.empty() ? n.Lot : std::filesystem::path(n.JobFile).stem().string();
  job.Count = n.Count;
  job.Device = c.Device;
  job.Plcc = c.Plcc;
  job.Port = c.Port;
  // Image and table are still named from the current directory here. NewJob opens them by these
  // names for their hashes, and only then turns them into names from the job file's folder.
  job.Image = c.File;
  job.Format = c.Format;
  job.Offset = c.Offset;
  job.Table = c.Table;
  job.VerifyAll = c.VerifyAll;
  job.VerifyByReadBack = c.VerifyByReadBack;
  job.Security = c.Secure;
  job.Lock = c.Lock;
  job.IdentifyOff = c.IdentifyOff;
  job.Serial = n.Serial;
  job.Log = n.Log;
  return NewJob(n.JobFile, job, n.Force);
}

// The options a run of a job leaves to the command line (who and where, how the command
// reports, how the bench takes its serial numbers, and the slots of a station); any other would
// change the job.
constexpr std::string_view kJobRunOptions[] = {
    "--job",      "--json",         "--quiet", "--trace", "--repeat", "--hands-free", "--bench",
    "--operator", "--serial-block", "--help",  "--slots", "--events"};

// A problem of the command line of a run of a job: an option that would change the job, or a
// host option that would take its lot or its log away. Empty when there is none.
std::string JobRunConflict(const CLI::App& command, const ChipOptions& o, const Job& job) {
  // An option that was not given has a count of zero, so defaults never conflict with the job.
  for (const CLI::Option* opt : command.get_options()) {
    const std::string name = opt->get_name();
    // The ports of a station are the bench's, not the job's: where its programmers hang.
    if (name == "--port" && opt->count() > 1) continue;
    // The list says what is allowed, so an option newly added to a chip command is refused with a
    // job until it is listed. A single --port is refused here too, as it would replace the job's
    // port; only two or more are taken as the ports of a station.
    if (opt->count() > 0 && std::find(std::begin(kJobRunOptions), std::end(kJobRunOptions), name) ==
                                std::end(kJobRunOptions))
      return name + " is not for a run of a job: " + EscapeControls(o.Job) + " fixes it";
  }
  if (o.Log.Lot) return "--lot is not for a run of a job: " + EscapeControls(o.Job) + " fixes it";
  if (o.Log.Off) return "--no-log: a lot is run with the production log, its tally comes from it";
  // Refused only when the job names a log itself. Otherwise the path given on the command line
  // stands, and RunJob resolves the log from it.
  if (o.Log.Path && !job.Log.empty())
    return "--log is not for a run of a job: " + EscapeControls(o.Job) + " names its log";
  return "";
}

void AddNewJob(CLI::App& job, const HostSide& host, BatchCommands& commands) {
  auto n = std::make_shared<NewJobOptions>();
  auto o = std::make_shared<ChipOptions>();
  CLI::App* c = job.add_subcommand(
      "new", "write a job file from the options, the settings and the image (with its hashes)");
  c->add_option("JOB", n->JobFile, "job file to write (LOT.toml)")->required();
  c->add_option("FILE", o->File, "image the lot is programmed with")->required();
  // The same range that ReadTopLevel demands of a job file, so a bad count is refused while
  // parsing, before a file is hashed.
  c->add_option("--count", n->Count, "chips the lot holds")
      ->required()
      ->transform(WholeNumberFrom(1, kMaxLotCount));
  c->add_option("--name", n->Name, "what the lot is made for (default: the image's name)");
  c->add_option("--lot", n->Lot, "the lot's name (default: the job file's name)");
  c->add_option("--serial", n->Serial, "serial scheme ADDR:LEN:FORMAT:FIRST[:STEP[:LAST]]");
  c->add_option("--log", n->Log, "production log the lot's records go to");
  c->add_flag("--force", n->Force, "overwrite an existing job file");
  AddTargetOptions(*c, *o);
  AddImageReading(*c, *o);
  c->add_option("--table", o->Table, "encryption table (.ENC) in use");
  AddSecurityOptions(*c, *o);
  AddVerifyChoice(*c, *o);
  commands.push_back({c, [o, n, host] { return RunNewJob(*o, *n, host.Serial); }});
}

void AddCheckJob(CLI::App& job, BatchCommands& commands) {
  auto file = std::make_shared<std::string>();
  auto trust = std::make_shared<std::string>();
  CLI::App* c = job.add_subcommand(
      "check", "check a job file: its keys, the device, the files' hashes, its signature");
  c->add_option("JOB", *file, "job file (LOT.toml)")->required();
  // An empty value counts as none given: TrustOfCheck then falls back to the bench's keys.
  c->add_option("--trust", *trust,
                "check the signature against this public key only (no bench trusts it for that)");
  commands.push_back({c, [file, trust] { return CheckJob(*file, *trust); }});
}

void AddSignJob(CLI::App& job, BatchCommands& commands) {
  auto file = std::make_shared<std::string>();
  auto key = std::make_shared<std::string>();
  CLI::App* c = job.add_subcommand("sign", "release a sound job: write LOT.toml.sig beside it");
  c->add_option("JOB", *file, "job file (LOT.toml)")->required();
  c->add_option("--key", *key, "the signer's secret key (NAME.key)")->required();
  commands.push_back({c, [file, key] { return SignJob(*file, *key); }});
}

// The keys `job check` checks a signature against: the one --trust names, else the bench's.
// Nothing, said on standard error, when they cannot be read; `code` is then the exit status.
std::optional<Trust> TrustOfCheck(const std::string& trustKey, int& code) {
  Trust trust;
  if (!trustKey.empty()) {
    const std::optional<PublicKey> key = ReadPublicKeyFile(trustKey);
    if (!key) {
      // A key file that cannot be read ends with the file status (3), a trust folder that breaks
      // its rule with the usage status (2), as for the job's own problems.
      code = Code(Exit::File);
      return std::nullopt;
    }
    // The named key stands alone; the bench's own keys are not added to it.
    trust.Keys.push_back(*key);
    return trust;
  }
  trust = BenchTrust();
  if (!trust.Problem.empty()) {
    std::fprintf(stderr, "trimlex9: %s\n", trust.Problem.c_str());
    code = Code(Exit::Usage);
    return std::nullopt;
  }
  return trust;
}

}  // namespace

int CheckJob(const std::string& file, const std::string& trustKey) {
  int code = 0;
  // The keys come first: when they cannot be had, the job is not even read.
  const std::optional<Trust> trust = TrustOfCheck(trustKey, code);
  if (!trust) return code;
  const JobRead read = ReadJob(file);
  SayProblems(file, read);
  code = JobExitCode(read.Problems);
  // A file that could not be read leaves the text empty. A job that is readable but faulty goes
  // on, since CheckJobText keeps the text even when it does not parse, and so its signature can be
  // judged as well.
  if (read.Text.empty() && !read.Problems.empty()) return code;  // no job to check it against
  const SignatureCheck check = CheckSignatureOf(file, read.Text, *trust);
  if (const std::string refused = ReleaseRefusal(file, check, *trust); !refused.empty()) {
    std::fprintf(stderr, "%s\n", refused.c_str());
    // A problem of the job itself decides the status before the signature does: a malformed job
    // (2) with a refused signature ends with 2, a sound one with a refused signature with 3.
    return code != 0 ? code : Code(Exit::File);
  }
  // Standard output gets this line only for a job without problems whose signature was not
  // refused, so a script may take its presence as success.
  if (read.Problems.empty())
    std::printf("%s: sound, %s\n", Summary(file, read.Job).c_str(), SignatureState(check).c_str());
  return code;
}

int SignJob(const std::string& file, const std::string& keyFile) {
  const JobRead read = ReadJob(file);
  // One problem of any kind stops the signing, also a hash that no longer matches the image, so a
  // signature is made only for a job that passed the whole check.
  if (!read.Problems.empty()) {
    SayProblems(file, read);
    return JobExitCode(read.Problems);
  }
  const std::unique_ptr<SecretKey> key = ReadSecretKeyFile(keyFile);
  if (!key) return Code(Exit::File);
  const std::string sigFile = SignatureFile(file);
  // Taken once, so the time in the signature file and the time reported below are the same text.
  const std::string time =
      prodlog::UtcText(std::chrono::system_clock::now(), prodlog::UtcPrecision::Seconds);
  // What is signed is the text that was just checked, not a second reading of the file, so an edit
  // made in between is not signed. There is no test for an earlier signature file: signing again
  // replaces it.
  if (std::string reason;
      !files::WriteAtomically(sigFile, SignatureText(read.Text, *key, time), &reason)) {
    std::fprintf(stderr, "trimlex9: %s: ERROR Writing file (%s)\n", EscapeControls(sigFile).c_str(),
                 reason.c_str());
    return Code(Exit::File);
  }
  std::printf("%s: %s signed by %s (%s) at %s\n", EscapeControls(sigFile).c_str(),
              EscapeControls(file).c_str(), Fingerprint(key->Public().Bytes).c_str(),
              EscapeControls(key->Public().Name).c_str(), time.c_str());
  return Code(Exit::Pass);
}

// The job is taken by value because its hashes are filled in and its file names rewritten here,
// without touching the caller's copy.
int NewJob(const std::string& file, Job job, bool force) {
  if (!force && std::filesystem::exists(file)) {
    std::fprintf(stderr, "trimlex9: %s exists (--force overwrites it)\n",
                 EscapeControls(file).c_str());
    return Code(Exit::File);
  }
  // The hashes must be taken before the names are rewritten: after that the names hold only from
  // the job file's folder, and opening them from the current directory would find another file or
  // none.
  if (!HashOf(job.Image, job.ImageSha256)) return Code(Exit::File);
  if (!job.Table.empty() && !HashOf(job.Table, job.TableSha256)) return Code(Exit::File);
  job.Image = NameFromJob(file, job.Image);
  if (!job.Table.empty()) job.Table = NameFromJob(file, job.Table);
  const std::string text = JobText(job);
  // The finished text is checked, not the struct it came from, so an error in writing a value
  // shows up as well. This reads the image and the table a second time, through the names a run
  // will use.
  const JobRead read = CheckJobText(file, text);
  if (!read.Problems.empty()) {
    // The line numbers printed here refer to the text that was formed, which is not saved in this
    // case.
    SayProblems(file, read);
    return JobExitCode(read.Problems);
  }
  if (std::string reason; !files::WriteAtomically(file, text, &reason)) {
    std::fprintf(stderr, "trimlex9: %s: ERROR Writing file (%s)\n", EscapeControls(file).c_str(),
                 reason.c_str());
    return Code(Exit::File);
  }
  std::printf("%s\n", Summary(file, job).c_str());
  return Code(Exit::Pass);
}

// The job must be without problems: its values are copied unchecked, and a faulty job may hold
// only part of them.
ChipCommand JobCommand(const std::string& word, const std::string& jobFile, const JobRead& read) {
  const Job& job = read.Job;
  ChipCommand c;
  c.Command = word;
  c.File = JobPath(jobFile, job.Image);
  // Left empty without a table, because resolving an empty name against the job's folder would
  // give the folder itself.
  if (!job.Table.empty()) c.Table = JobPath(jobFile, job.Table);
  c.Device = job.Device;
  c.Plcc = job.Plcc;
  c.Port = job.Port;
  c.Format = job.Format;
  c.Offset = job.Offset;
  c.IdentifyOff = job.IdentifyOff;
  c.Secure = job.Security;
  c.Lock = job.Lock;
  c.VerifyAll = job.VerifyAll;
  c.VerifyByReadBack = job.VerifyByReadBack;
  // The counts of passed and failed chips are not set here; TallyFromLog fills them in before a
  // chip is run.
  c.Lot = LotRun{job.Name, job.Lot, read.Sha256, job.Count, job.ImageSha256, job.TableSha256};
  c.Lot->JobFile = jobFile;
  // The command carries the bytes that were hashed during the check, so a file changed on disk
  // since then does not alter what this run was checked for.
  c.ImageBytes = read.ImageBytes;
  if (!job.Table.empty()) c.TableBytes = read.TableBytes;
  return c;
}

std::string TallyFromLog(LotRun& lot, const prodlog::LogSettings& settings) {
  const std::string spool = prodlog::ProductionLog(settings).SpoolPath();
  std::string problem;
  try {
    std::unique_ptr<prodlog::LogReader> log;
    // A database that does not exist yet is no error: the reader stays null and the count rests on
    // the spool alone. One that exists but does not open is thrown, so that it ends in the same
    // message as a failure while reading.
    if (std::filesystem::exists(settings.Path) &&
        !(log = prodlog::LogReader::Open(settings.Path, problem)))
      throw prodlog::LogError(problem);
    const std::string spooled =
        files::ReadRegularFile(spool, prodlog::kMaxHashedFileBytes).value_or("");
    // Chips are counted by the hash of the job file, not by the lot's name. Changing a single
    // character of the file, even in a comment, gives another hash.
    const prodlog::LotCounts counts = prodlog::CountLot(log.get(), spooled, lot.JobSha256);
    // Assigned only after the count has succeeded, so on a failure the lot keeps the numbers it
    // had.
    lot.Passed = static_cast<int>(counts.Passed);
    lot.Failed = static_cast<int>(counts.Failed);
    return "";
  } catch (const prodlog::LogError& e) {
    return "the lot's tally is not known: " + EscapeControls(e.what());
  }
}

int RunJob(const CLI::App& command, const ChipOptions& o, const HostSide& host) {
  const Ending end(command.get_name(), o.Json);
  const Trust trust = BenchTrust();
  if (!trust.Problem.empty()) return end.Say(Exit::Usage, trust.Problem);
  const JobRead read = ReadJob(o.Job);
  std::string problems;
  for (const JobProblem& p : read.Problems) {
    std::fprintf(stderr, "%s\n", ProblemLine(o.Job, p).c_str());
    // The problems appear twice: one line each on standard error, and joined with "; " into a
    // single text for the command's ending.
    problems += (problems.empty() ? "" : "; ") + ProblemLine(o.Job, p);
  }
  if (!read.Problems.empty())
    return end.Write(static_cast<Exit>(JobExitCode(read.Problems)), problems);
  // A bench that trusts a key runs what a trusted key released; no bench runs a job whose
  // signature does not hold for it.
  const SignatureCheck signature = CheckSignatureOf(o.Job, read.Text, trust);
  if (const std::string refused = ReleaseRefusal(o.Job, signature, trust); !refused.empty())
    return end.Say(Exit::File, refused);
  if (const std::string conflict = JobRunConflict(command, o, read.Job); !conflict.empty())
    return end.Say(Exit::Usage, conflict);
  ChipCommand c = JobCommand(command.get_name(), o.Job, read);
  // The signer is recorded only for a signature that holds; in the other cases the lot keeps the
  // value JobCommand left.
  if (signature.State == Signed::Valid) c.Lot->Signer = signature.Signer;
  // The job's log: a file beside the job, or a floor's server behind the bench's own log.
  HostLogOptions log = o.Log;
  // A server target is kept as it stands, while a file name is taken from the job file's folder.
  // This replaces no path from the command line, since JobRunConflict has refused that
  // combination.
  if (!read.Job.Log.empty())
    log.Path = prodlog::IsServerTarget(read.Job.Log) ? read.Job.Log : JobPath(o.Job, read.Job.Log);
  c.Log = prodlog::ResolveLogSettings(log);
  // The lot always comes from the job here, as --lot was refused above.
  c.Log.Lot = read.Job.Lot;
  if (const std::string refused = LogSettingsProblem(log, c.Log); !refused.empty())
    return end.Say(Exit::Usage, refused);
  // The job's scheme numbers its chips from the counter of that name, across runs of the lot.
  if (!read.Job.Serial.empty()) {
    // DeviceRules has already passed this text through the same parser. It is parsed again because
    // the Job keeps only the text and the run needs the parsed scheme.
    const SchemeParse parsed = ParseSerialScheme(read.Job.Serial);
    if (!parsed.Scheme)
      return end.Say(Exit::Usage,
                     EscapeControls(o.Job) + ": serial.scheme: " + EscapeControls(parsed.Error));
    c.Serial = SerialRun{*parsed.Scheme, read.Job.Serial, read.Job.Serial, c.Log.Path,   false,
                         false,          c.Log.Server,    c.Log.Bench,     o.SerialBlock};
  }
  // Needs the resolved log settings, so it cannot move up. Without a tally the run is refused,
  // because nobody could tell how many chips are left.
  if (const std::string unknown = TallyFromLog(*c.Lot, c.Log); !unknown.empty())
    return end.Say(Exit::File, unknown);
  const LotTally done{c.Lot->Count, c.Lot->Passed, c.Lot->Failed};
  // A finished lot ends as a pass, so starting the same command once more programs no further
  // chip.
  if (done.Left() == 0)
    return end.Say(Exit::Pass, "lot " + EscapeControls(c.Lot->Lot) + " is complete: " + done.Text(),
                   LotEndingFields(*c.Lot, done));
  // Comes after JobCommand on purpose: a simulated run uses port 1 even for a job that says COM2.
  if (host.Serial.Simulate) c.Port = 1;
  c.Json = o.Json;
  c.Quiet = o.Quiet;
  c.Repeat = o.Repeat;
  c.HandsFree = o.HandsFree;
  // A trace named with the command goes before the host's own; the value is empty when neither is
  // given.
  c.Trace = !o.Trace.empty() ? o.Trace : host.Serial.Trace.value_or("");
  if (RunsStation(o)) return RunStationOf(c, o, host);
  return RunChipCommand(c, host.MakeLine);
}

void AddJobCommand(CLI::App& app, const HostSide& host, BatchCommands& commands) {
  CLI::App* job = app.add_subcommand("job", "production jobs: one checked file fixes a lot's run");
  // Exactly one sub-command is needed, so a bare `job` is refused by the parser.
  job->require_subcommand(1, 1);
  AddNewJob(*job, host, commands);
  AddCheckJob(*job, commands);
  AddSignJob(*job, commands);
}

}  // namespace trimlex::batch
