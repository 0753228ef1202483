// Time to turn a full 48 KB image into records and to read those records back, for the record
// sizes of saving (16), programming (32) and verifying (64).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "buffers/hex_records.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/testing/headless.h"
#include "host/testing/unconnected_line.h"
#include "shell/program.h"

namespace trimlex {
namespace {

constexpr int kLargestDevice = 10;
constexpr int kRomSize = 49152;

struct BenchProgram {
  BenchProgram() : Line(Host.Ring), Program(Host.Console, Line) {
    Program.Buf.RomBuffer.assign(kRomBufferSize, 0xFF);
    Program.Buf.EncryptionBuffer.fill(0xFF);
    Program.Shell.CurrentDevice = kLargestDevice;
    // The values run from 0 to 250, so no byte of the image is 0xFF, the fill that stands for
    // undefined, and DefinedRuns has no gap to skip.
    for (int a = 0; a < kRomSize; ++a)
      Program.Buf.RomBuffer[static_cast<size_t>(a)] = static_cast<uint8_t>(a % 251);
  }
  // Members are built in the order declared: Line takes Host.Ring, and Program takes Host.Console
  // and Line, so Host comes first and Program last.
  HeadlessHost Host;
  UnconnectedLine Line;
  trimlex::Program Program;
};

std::vector<std::string> AllRecords(const Program& p, int maxBytes) {
  std::vector<std::string> records;
  const RecordSource source{
      RomBytes(p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice)), RecordBytes::DefinedRuns, {}};
  int32_t cursor = 0;
  // `r` starts empty, so at least one record is built; BuildRecord moves `cursor` on, and the end
  // record is stored as the last one.
  for (std::string r; r != kEndRecord;) {
    r = BuildRecord(source, cursor, maxBytes);
    records.push_back(r);
  }
  return records;
}

void BM_BuildFullImage(benchmark::State& state) {
  BenchProgram b;
  const int maxBytes = static_cast<int>(state.range(0));
  const RecordSource source{
      RomBytes(b.Program.Buf, DeviceTable::Entry(b.Program.Shell.CurrentDevice)),
      RecordBytes::DefinedRuns,
      {}};
  for (auto _ : state) {
    int32_t cursor = 0;
    size_t chars = 0;
    for (std::string r; r != kEndRecord;) {
      r = BuildRecord(source, cursor, maxBytes);
      chars += r.size();
    }
    // Using the total keeps the compiler from dropping builds whose results nothing else reads.
    benchmark::DoNotOptimize(chars);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRomSize);
}
BENCHMARK(BM_BuildFullImage)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_ParseFullImage(benchmark::State& state) {
  BenchProgram b;
  // The records are made before the timed loop, so only parsing is measured. They are read back
  // into the buffer they came from, so each pass meets the same image.
  const std::vector<std::string> records = AllRecords(b.Program, static_cast<int>(state.range(0)));
  const RomTarget rom =
      RomTargetOf(b.Program.Buf, DeviceTable::Entry(b.Program.Shell.CurrentDevice), false);
  bool failed = false;
  for (auto _ : state) {
    // A parse failure is only noted here and reported after the loop; the end record holds no data
    // and is left out.
    for (const std::string& r : records)
      if (r != kEndRecord) failed |= ParseDataRecord(r, 0, rom).Errors != RecordError::None;
    benchmark::DoNotOptimize(b.Program.Buf.RomBuffer.data());
  }
  if (failed) state.SkipWithError("a record failed to parse");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRomSize);
}
BENCHMARK(BM_ParseFullImage)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trimlex
