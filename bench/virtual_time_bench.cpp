// Real time of a whole 48 KB session in virtual time, as the headless tests run it: program,
// verify and read back the largest device with the in-process simulated programmer (the goal is
// under a second). Also reports the virtual time the session stands for.

#include <benchmark/benchmark.h>

#include "buffers/rom_buffer.h"
#include "link/link_status.h"
#include "ops/operations.h"
#include "tests/support/sim_program.h"

namespace trimlex {
namespace {

constexpr int kLargestDevice = 10;  // QM9X490
constexpr int kRomSize = 49152;

void BM_ProgramVerifyRead48K(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    test::SimProgram s;
    Program& p = s.p();
    p.shell.CurrentDevice = kLargestDevice;
    p.shell.Config.ConfirmProgram = 0;
    for (int a = 0; a < kRomSize; ++a)
      p.buf.RomBuffer[static_cast<size_t>(a)] = static_cast<uint8_t>(a % 251);
    ComputeBufferStatistics(p);
    p.link.LinkState = Complete;
    const int64_t startUs = s.NowUs();
    state.ResumeTiming();

    ProgramDevice(p);
    const bool programmed = p.link.LinkState == Complete;
    VerifyDevice(p);
    const bool verified = p.link.LinkState == Complete;
    ReadDevice(p);

    state.PauseTiming();
    state.counters["virtual_s"] = static_cast<double>(s.NowUs() - startUs) / 1e6;
    if (!programmed || !verified || p.link.LinkState != Complete)
      state.SkipWithError("the session did not complete");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ProgramVerifyRead48K)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace
}  // namespace trimlex
