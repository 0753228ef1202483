// Real time of a whole 48 KB session in virtual time, as the headless tests run it: program,
// verify and read back the largest device with the in-process simulated programmer (the goal is
// under a second). Also reports the virtual time the session stands for.

#include <benchmark/benchmark.h>

#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "link/link_status.h"
#include "ops/program_verify.h"
#include "ops/read_device.h"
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
    p.Shell.CurrentDevice = kLargestDevice;
    p.Shell.Config.ConfirmProgram = 0;
    for (int a = 0; a < kRomSize; ++a)
      p.Buf.RomBuffer[static_cast<size_t>(a)] = static_cast<uint8_t>(a % 251);
    ComputeBufferStatistics(p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice).RomSize);
    p.Link.LinkState = Link::Complete;
    const int64_t startUs = s.NowUs();
    state.ResumeTiming();

    ProgramDevice(p.Ops());
    const bool programmed = p.Link.LinkState == Link::Complete;
    VerifyDevice(p.Ops());
    const bool verified = p.Link.LinkState == Link::Complete;
    ReadDevice(p.Ops());

    state.PauseTiming();
    state.counters["virtual_s"] = static_cast<double>(s.NowUs() - startUs) / 1e6;
    if (!programmed || !verified || p.Link.LinkState != Link::Complete)
      state.SkipWithError("the session did not complete");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ProgramVerifyRead48K)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace
}  // namespace trimlex
