// One serial number reserved and then settled as used in the production log, as each chip of a
// serialized run does: two transactions, each synced to disk at its commit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "batch/serial_chips.h"
#include "log/serial_log.h"

namespace {

void BM_ReserveAndSettle(benchmark::State& state) {
  char folder[] = "/tmp/trimlex-serial-bench-XXXXXX";
  const std::string dir = mkdtemp(folder);
  std::string problem;
  auto log = trimlex::prodlog::SerialLog::Open(dir + "/production.db", problem);
  if (!log) {
    state.SkipWithError(problem.c_str());
    return;
  }
  const trimlex::batch::SerialScheme scheme =
      *trimlex::batch::ParseSerialScheme("0x7FF0:4:be:1").Scheme;
  for (auto _ : state) {
    const auto r =
        log->Next(trimlex::batch::CounterOf("bench", "0x7FF0:4:be:1", scheme, ""), false, true);
    if (r.Result != trimlex::prodlog::Reservation::Taken ||
        !log->Settle("bench", r.Number, trimlex::prodlog::SerialState::Used, "", problem)) {
      state.SkipWithError("the log refused a number");
      break;
    }
  }
  log.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReserveAndSettle)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace
