#include "batch/job_commands.h"

#include <cstdio>
#include <filesystem>

#include "batch/exit_codes.h"
#include "devices/device_table.h"
#include "host/escape.h"
#include "host/file_system.h"
#include "log/lot_records.h"
#include "log/record_fields.h"

namespace trimlex::batch {

namespace {

void SayProblems(const std::string& file, const JobRead& read) {
  for (const JobProblem& p : read.Problems)
    std::fprintf(stderr, "%s\n", ProblemLine(file, p).c_str());
}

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
  sha = *hash;
  return true;
}

}  // namespace

int CheckJob(const std::string& file) {
  const JobRead read = ReadJob(file);
  SayProblems(file, read);
  if (read.Problems.empty()) std::printf("%s: sound\n", Summary(file, read.Job).c_str());
  return JobExitCode(read.Problems);
}

int NewJob(const std::string& file, Job job, bool force) {
  if (!force && std::filesystem::exists(file)) {
    std::fprintf(stderr, "trimlex9: %s exists (--force overwrites it)\n",
                 EscapeControls(file).c_str());
    return Code(Exit::File);
  }
  if (!HashOf(job.Image, job.ImageSha256)) return Code(Exit::File);
  if (!job.Table.empty() && !HashOf(job.Table, job.TableSha256)) return Code(Exit::File);
  job.Image = NameFromJob(file, job.Image);
  if (!job.Table.empty()) job.Table = NameFromJob(file, job.Table);
  const std::string text = JobText(job);
  const JobRead read = CheckJobText(file, text);
  if (!read.Problems.empty()) {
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

ChipCommand JobCommand(const std::string& word, const std::string& jobFile, const JobRead& read) {
  const Job& job = read.Job;
  ChipCommand c;
  c.Command = word;
  c.File = JobPath(jobFile, job.Image);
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
  c.Lot = LotRun{job.Name, job.Lot, read.Sha256, job.Count, job.ImageSha256, job.TableSha256};
  c.ImageBytes = read.ImageBytes;
  if (!job.Table.empty()) c.TableBytes = read.TableBytes;
  return c;
}

std::string TallyFromLog(LotRun& lot, const prodlog::LogSettings& settings) {
  const std::string spool = prodlog::ProductionLog(settings).SpoolPath();
  std::string problem;
  try {
    std::unique_ptr<prodlog::LogReader> log;
    if (std::filesystem::exists(settings.Path) &&
        !(log = prodlog::LogReader::Open(settings.Path, problem)))
      throw prodlog::LogError(problem);
    const std::string spooled =
        files::ReadRegularFile(spool, prodlog::kMaxHashedFileBytes).value_or("");
    const prodlog::LotCounts counts = prodlog::CountLot(log.get(), spooled, lot.JobSha256);
    lot.Passed = static_cast<int>(counts.Passed);
    lot.Failed = static_cast<int>(counts.Failed);
    return "";
  } catch (const prodlog::LogError& e) {
    return "the lot's tally is not known: " + EscapeControls(e.what());
  }
}

}  // namespace trimlex::batch
