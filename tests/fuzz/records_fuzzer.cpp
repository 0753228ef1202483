// Arbitrary lines through both record parsers, then the buffer from the parsed address back through
// the record builder in the mode the input chooses.

#include <string_view>

#include "buffers/hex_records.h"
#include "tests/fuzz/fuzz_program.h"

using trimlex::Program;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  trimlex::test::TestProgram t;
  Program& p = t.p();
  trimlex::fuzz::ApplyModes(p, data[0]);
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  trimlex::ParseDataRecord(p, line);
  trimlex::ParseEncryptionRecord(p, line);
  p.link.TransferFailed = false;
  trimlex::ParseDataRecord(p, line);
  trimlex::fuzz::CheckBuffers(p);
  const int32_t romSize = trimlex::DeviceTable::Entry(p.shell.CurrentDevice).RomSize;
  const bool encrypt = (data[0] & 0x10) != 0;
  p.buf.CurrentAddress = p.buf.CurrentAddress % (romSize + 1);
  // A few records from where the parser stopped: near the ROM's end when the line went there.
  for (int records = 0; records < 16; ++records)
    if (trimlex::BuildRecord(p, 64, encrypt) == trimlex::kEndRecord) break;
  return 0;
}
