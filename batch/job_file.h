#pragma once
// A production job: one TOML file that fixes what every chip of a lot gets (device, package,
// port, the image and encryption table with their SHA-256, the steps of the automatic sequence,
// the serial scheme, how many chips the lot holds, the log). The engineer writes it with
// `job new`, `job check` reads it as a run does, and a run with `--job` takes everything from it.

#include <cstdint>
#include <string>
#include <vector>

#include "batch/image_files.h"

namespace trimlex::batch {

// The most chips a lot holds.
inline constexpr int kMaxLotCount = 1'000'000'000;
// A job file is a few hundred bytes; anything past this is not one.
inline constexpr size_t kMaxJobFileBytes = size_t{1} << 20;

struct Job {
  std::string Name;  // what the lot is made for: the product, its revision
  std::string Lot;
  int Count = 0;  // the chips the lot holds
  int Device = 0;
  bool Plcc = false;  // the 44-pin package
  int Port = 1;
  std::string Image;  // as the job file names it: relative to the job file's folder
  std::string ImageSha256;
  ImageFormat Format = ImageFormat::Ihex;
  uint32_t Offset = 0;  // where a raw binary image's first byte goes
  std::string Table;    // the encryption table in use, none when empty
  std::string TableSha256;
  bool VerifyAll = true;  // verify sends every location, not only the defined ones
  // Verify reads the chip back, not the programmer's VERIFY (sequence.verify_by).
  bool VerifyByReadBack = true;
  bool Security = false;     // the sequence sets the security bit or key
  bool Lock = false;         // the sequence locks the encryption array (no security bit set)
  bool IdentifyOff = false;  // a foreign part is programmed anyway
  std::string Serial;        // the serial scheme, none when empty
  std::string Log;           // the log target, the bench's own when empty
};

struct JobProblem {
  int Line = 0;     // of the job file; the line of the key's table when the key is missing
  std::string Key;  // dotted: image.sha256; empty for the file as a whole
  std::string Text;
  bool OfFile = false;  // a file the job names is missing, unreadable or not what its hash says
};

struct JobRead {
  batch::Job Job;
  std::string Text;    // the job file's own bytes, as they were read and checked
  std::string Sha256;  // of those bytes
  std::vector<JobProblem> Problems;
  // The bytes of the image and of the table as the check read them, hashed and loaded: what a
  // run of the job loads. Empty when not read.
  std::string ImageBytes, TableBytes;
};

// Reads and checks the job file `file`: its keys, their types and values, that the device takes
// the image, and that each file it names is there with its hash.
JobRead ReadJob(const std::string& file);
// The same for `text`, the content a job file named `file` has or is to have.
JobRead CheckJobText(const std::string& file, const std::string& text);

// What the problems make of the job: 0 sound, 2 malformed, 3 (only files at fault) a file it
// names is missing or differs from its hash.
int JobExitCode(const std::vector<JobProblem>& problems);

// One problem as a line: "LOT.toml:12: image.sha256: not 64 hex digits".
std::string ProblemLine(const std::string& file, const JobProblem& problem);

// A file the job names, as a path from the current directory.
std::string JobPath(const std::string& jobFile, const std::string& named);
// The name a job file in `jobFile`'s folder gives the file `path` (from the current directory).
std::string NameFromJob(const std::string& jobFile, const std::string& path);

// The job file's text for `job`.
std::string JobText(const Job& job);

}  // namespace trimlex::batch
