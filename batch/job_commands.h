#pragma once
// The job commands: `job new` writes a job file, `job check` reads one as a run would, and a chip
// command with `--job` is made from the job alone.

#include <CLI/CLI.hpp>
#include <string>

#include "batch/chip_commands.h"
#include "batch/chip_options.h"
#include "batch/command_line.h"
#include "batch/job_file.h"
#include "log/production_log.h"

namespace trimlex::batch {

// Adds `job` with its sub-commands `new`, `check` and `sign`.
void AddJobCommand(CLI::App& app, const HostSide& host, BatchCommands& commands);

// `auto --job` and `program --job` (`command`): the job alone says what the chip gets.
int RunJob(const CLI::App& command, const ChipOptions& o, const HostSide& host);

// Checks the job file `file` and its signature, against the public key file `trustKey` or, when
// that is empty, against the bench's trust: one line a problem on standard error, a summary of
// a sound job with its signature's state on standard output. The exit status is JobExitCode's,
// 3 for a signature that does not hold or that the bench would refuse, 2 for a trust folder
// that breaks its rule.
int CheckJob(const std::string& file, const std::string& trustKey);

// `job sign`: signs the sound job file `file` with the secret key file `keyFile` into its
// signature file. The exit status.
int SignJob(const std::string& file, const std::string& keyFile);

// Writes `job` to `file` (refused when it exists, unless `force`), with the SHA-256 of its image
// and table, whose names (from the current directory) become names from the job file's folder.
// The job is checked first as `job check` would: nothing is written for a job with a problem.
int NewJob(const std::string& file, Job job, bool force);

// The command `word` (auto or program) of a sound job read from `jobFile`; the options the job
// leaves to the command line (JSON, quiet, trace, repeat) are the caller's to set.
ChipCommand JobCommand(const std::string& word, const std::string& jobFile, const JobRead& read);

// Takes the chips of the lot that the production log of `settings` holds, in its database and
// in its spool (none when there is no log yet), into `lot`, so that an interrupted lot goes on
// where it stopped. Empty, or why the tally is not known when the log is there but cannot be
// read.
std::string TallyFromLog(LotRun& lot, const prodlog::LogSettings& settings);

}  // namespace trimlex::batch
