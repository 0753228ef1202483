// Arbitrary command lines: the input split at NUL bytes into arguments (a real argument holds
// none), parsed in a directory that holds A.HEX. Whatever the arguments, the start-up choices
// stay usable: a port of 1 or 2, a device of the table, a file preset only for a file that is
// there ("/C" keeps the name as the chooser's starting point, without the preset).

#include <algorithm>
#include <string>
#include <string_view>

#include "host/file_system.h"
#include "shell/command_line.h"
#include "shell/program.h"
#include "tests/fuzz/fuzz_program.h"

using trimlex::Program;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trimlex::fuzz::RunDirWith("A.HEX");
  // One program for the run, its shell state fresh for every input: a new program per input
  // costs more than the parse.
  static trimlex::test::TestProgram t;
  Program& p = t.p();
  p.Shell = trimlex::ShellState{};
  trimlex::ShellState& s = p.Shell;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= input.size();) {
    const size_t end = std::min(input.find('\0', start), input.size());
    s.Arguments.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  trimlex::ParseCommandLine(p);
  if (s.ComPort < 1 || s.ComPort > 2 || s.CurrentDevice < 1 || s.CurrentDevice > 20) std::abort();
  if (s.HexFilePreset &&
      (s.HexFileName.empty() || s.HexFileName.find(".HEX") == std::string::npos ||
       s.HexFileName.size() > 255 || !trimlex::files::CanOpenForReading(s.HexFileName)))
    std::abort();
  return 0;
}
