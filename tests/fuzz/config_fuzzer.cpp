// Arbitrary file contents as TRIMLEX9.CFG: the record decoder on its own, then the whole
// configuration load. Both must keep every field within its range, whatever the file holds.

#include <span>
#include <string>

#include "ops/config_record.h"
#include "shell/configuration.h"
#include "shell/program.h"
#include "tests/fuzz/fuzz_program.h"

using trimlex::ConfigRecord;
using trimlex::Program;

namespace {

void CheckRanges(const ConfigRecord& c) {
  if (c.StartPort < 0 || c.StartPort > 2 || c.StartDevice < 0 || c.StartDevice > 20 ||
      c.StartPackage < 0 || c.StartPackage > 2 || c.ExitParams < 0 || c.ExitParams > 12 ||
      c.StartHexFile.size() > 255)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const ConfigRecord decoded = trimlex::DecodeConfigRecord(bytes);
  CheckRanges(decoded);
  // What the program writes reads back as the same settings.
  if (trimlex::DecodeConfigRecord(trimlex::EncodeConfigRecord(decoded)) != decoded) std::abort();

  // The loader reads the file from the current directory; a record naming HEX.HEX finds it.
  trimlex::fuzz::RunDirWith("HEX.HEX").WriteFile(
      std::string(trimlex::kConfigFileName),
      std::string(reinterpret_cast<const char*>(data), size));
  // One program for the run, its shell state fresh for every input: a new program per input
  // costs more than the parse.
  static trimlex::test::TestProgram t;
  Program& p = t.p();
  p.Shell = trimlex::ShellState{};
  trimlex::LoadConfiguration(p);
  const trimlex::ShellState& s = p.Shell;
  CheckRanges(s.Config);
  if (s.ComPort < 1 || s.ComPort > 2 || s.CurrentDevice < 1 || s.CurrentDevice > 20) std::abort();
  if (s.HexFilePreset != !s.HexFileName.empty()) std::abort();
  trimlex::fuzz::CheckBuffers(p);
  return 0;
}
