// Arbitrary lines through both record parsers, as file lines and as received lines, then the buffer
// from the parsed address back through the record builder in the mode the input chooses.

#include <string_view>

#include "buffers/hex_records.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "tests/fuzz/fuzz_program.h"

using trimlex::Program;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trimlex;
  if (size == 0) return 0;
  test::TestProgram t;
  Program& p = t.p();
  fuzz::ApplyModes(p, data[0]);
  const bool decrypt = (data[0] & 0x20) != 0;
  const bool sendAll = (data[0] & 0x80) != 0;
  const bool encrypt = (data[0] & 0x10) != 0;
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  const RomTarget rom = RomTargetOf(p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice),
                                    decrypt && p.Shell.Config.EncryptionEnabled != 0);
  const TableTarget table = EncryptionTableOf(p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice));
  // As file lines, twice, so that the second reading sees the upper address the first one set.
  FileCursor at;
  ParseHexFileRecord(line, at, rom);
  ParseEncFileRecord(line, at, table);
  ParseHexFileRecord(line, at, rom);
  ParseEncryptionRecord(line, 0, table);
  const RecordResult parsed = ParseDataRecord(line, 0, rom);
  fuzz::CheckBuffers(p);
  const int32_t romSize = DeviceTable::Entry(p.Shell.CurrentDevice).RomSize;
  RecordSource source{RomBytes(p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice)),
                      sendAll ? RecordBytes::All : RecordBytes::DefinedRuns,
                      {}};
  if (encrypt) source.Encrypt = CurrentKey(p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice));
  int32_t cursor = parsed.End % (romSize + 1);
  // A few records from where the parser stopped: near the ROM's end when the line went there.
  for (int records = 0; records < 16; ++records)
    if (BuildRecord(source, cursor, 64) == kEndRecord) break;
  return 0;
}
