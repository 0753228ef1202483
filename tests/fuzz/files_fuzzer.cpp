// Arbitrary file contents through the ".HEX" and ".ENC" readers.

#include <string>

#include "buffers/hex_reader.h"
#include "tests/fuzz/fuzz_program.h"

using trimlex::Program;

namespace {
// One directory for the whole run: the readers open their files from the current directory.
const trimlex::test::TempCurrentDir& Dir() {
  static const trimlex::test::TempCurrentDir dir;
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Dir().WriteFile("FUZZ.HEX", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  trimlex::test::TestProgram t;
  Program& p = t.p();
  trimlex::fuzz::ApplyModes(p, data[0]);
  p.Shell.HexFileName = "fuzz.hex";
  p.Shell.EncFileName = "FUZZ.HEX";
  trimlex::ReadHexFile(p.Buffers());
  trimlex::ReadEncFile(p.Buffers());
  trimlex::fuzz::CheckBuffers(p);
  if (p.Link.TransferFailed || p.Buf.ChecksumError) std::abort();  // the readers clear both
  return 0;
}
