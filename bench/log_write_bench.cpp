// Writing one record to the production log in the embedded database, the sync at the commit
// included: each repetition writes one record of an automatic-sequence pass (three steps) to a
// log in a temporary folder that already holds the records before it; the median is the
// figure (goal: at most 5 ms). Also the log's size per record: the file after 5,000 such records,
// its journal taken in, over their number.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "log/production_log.h"

namespace trimlex::prodlog {
namespace {

constexpr int kWrites = 300;

struct TempLog {
  TempLog() {
    char folder[] = "/var/tmp/trimlex9-log-bench-XXXXXX";
    Folder = mkdtemp(folder) != nullptr ? folder : "";
    Log = std::make_unique<ProductionLog>(
        LogSettings{true, Folder + "/production.db", "bench 1", "operator", "LOT-1"});
  }
  ~TempLog() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
  }
  std::string Folder;
  std::unique_ptr<ProductionLog> Log;
};

LogRecord Pass(const ProductionLog& log) {
  LogRecord r = log.Begin("auto", std::chrono::system_clock::now());
  r.DurationMs = 10948;
  r.Port = "COM1";
  r.DevicePath = "/dev/ttyUSB0";
  r.Firmware = "Rev 6.3";
  r.Device = "QM9X490";
  r.Package = "40PIN";
  r.File = "/srv/images/PRODUCT-4.7.HEX";
  r.Checksum = "$D230";
  r.Sha256 = std::string(64, 'c');
  r.Result = "pass";
  r.Steps = {{"blank", "pass"}, {"program", "pass"}, {"verify", "pass"}};
  return r;
}

void BM_WriteOneRecord(benchmark::State& state) {
  static TempLog log;
  for (auto _ : state) {
    const LogRecord r = Pass(*log.Log);
    if (log.Log->Write(r).How != Kept::Written) state.SkipWithError("the record was not written");
  }
}
BENCHMARK(BM_WriteOneRecord)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kWrites)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

void BM_LogSizePerRecord(benchmark::State& state) {
  constexpr int kRecords = 5000;
  for (auto _ : state) {
    TempLog log;
    for (int i = 0; i < kRecords; ++i)
      log.Log->Write(Pass(*log.Log));
    const std::string db = log.Log->Settings().Path;
    sqlite3* handle = nullptr;
    sqlite3_open(db.c_str(), &handle);
    sqlite3_exec(handle, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(handle);
    state.counters["bytes_per_record"] =
        static_cast<double>(std::filesystem::file_size(db)) / kRecords;
  }
}
BENCHMARK(BM_LogSizePerRecord)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace trimlex::prodlog
