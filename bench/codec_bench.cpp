// Time to turn a full 48 KB image into records and to read those records back, for the record
// sizes of saving (16), programming (32) and verifying (64).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "buffers/hex_records.h"
#include "host/headless.h"
#include "host/unconnected_line.h"
#include "shell/program.h"

namespace trimlex {
namespace {

constexpr int kLargestDevice = 10;
constexpr int kRomSize = 49152;

struct BenchProgram {
  BenchProgram() : line(host.ring), program(host.console, line) {
    program.buf.RomBuffer.assign(kRomBufferSize, 0xFF);
    program.buf.EncryptionBuffer.fill(0xFF);
    program.shell.CurrentDevice = kLargestDevice;
    for (int a = 0; a < kRomSize; ++a)
      program.buf.RomBuffer[static_cast<size_t>(a)] = static_cast<uint8_t>(a % 251);
  }
  HeadlessHost host;
  UnconnectedLine line;
  Program program;
};

std::vector<std::string> AllRecords(Program& p, int maxBytes) {
  std::vector<std::string> records;
  p.buf.CurrentAddress = 0;
  for (std::string r; r != kEndRecord;) {
    r = BuildRecord(p, maxBytes, false);
    records.push_back(r);
  }
  return records;
}

void BM_BuildFullImage(benchmark::State& state) {
  BenchProgram b;
  const int maxBytes = static_cast<int>(state.range(0));
  for (auto _ : state) {
    b.program.buf.CurrentAddress = 0;
    size_t chars = 0;
    for (std::string r; r != kEndRecord;) {
      r = BuildRecord(b.program, maxBytes, false);
      chars += r.size();
    }
    benchmark::DoNotOptimize(chars);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRomSize);
}
BENCHMARK(BM_BuildFullImage)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_ParseFullImage(benchmark::State& state) {
  BenchProgram b;
  const std::vector<std::string> records = AllRecords(b.program, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const std::string& r : records)
      if (r != kEndRecord) ParseDataRecord(b.program, r);
    benchmark::DoNotOptimize(b.program.buf.RomBuffer.data());
  }
  if (b.program.link.TransferFailed) state.SkipWithError("a record failed to parse");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRomSize);
}
BENCHMARK(BM_ParseFullImage)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trimlex
