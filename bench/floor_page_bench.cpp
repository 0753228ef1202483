// The live floor page over a log of 1,000,000 records: one look at its figures, the query every
// update of the page runs (goal: under 50 ms), of a log file and of a server, on a log as a busy
// floor leaves it: 100 days of
// chips of 8 benches of 4 slots up to now (about 10,000 today), 1,000 lots of which 8 are open,
// 3 % failures, a status row per bench and slot. And a status row written at a step change (the
// chip work's cost; a record's synced write is log_write_bench's figure). The log is made once,
// in one transaction; FLOOR_PAGE_DB=PATH keeps it there (made when missing) for
// bench/floor_page_bench.py, which times the page in a browser and the server's memory.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

#include "bench/bulk_log.h"
#include "log/floor_page_data.h"
#include "log/log_time.h"
#include "log/schema.h"
#include "log/sqlite_db.h"
#include "log/status_rows.h"

namespace trimlex {
namespace {

using namespace prodlog;
using namespace bench;

constexpr int kRecords = 1'000'000;
constexpr int kLots = 1000;
constexpr int kOpenLots = 8;
constexpr int kBenches = 8, kSlots = 4;

void Make(const std::string& path) {
  const Db opened = BeginBulkLog(path);
  sqlite3* db = opened.get();
  std::string problem;
  const StatementHandle op = Prepare(
      db,
      "INSERT INTO operations (id, started_utc, duration_ms, bench, operator, lot, port, "
      "device_path, firmware, device, package, operation, file, checksum, sha256, result, "
      "fail_address, reason, version, job, job_sha256, cause, slot) VALUES (?1, ?2, 8600, ?3, "
      "'ann', ?4, 'COM1', '/dev/ttyUSB0', '4.2', 'QM9X490', '40PIN', 'auto', 'A.HEX', '1A2B', "
      "'ab', ?5, ?6, ?7, '4.7', ?8, ?9, ?10, ?11)",
      problem);
  const StatementHandle lot = Prepare(
      db, "INSERT INTO lots VALUES (?1, ?2, ?3, ?4, '', ?5, 'h', ?6, ?6, 0, 1, ?7)", problem);
  if (!op || !lot) throw std::runtime_error(problem);
  // A chip every 8.64 s for 100 days, up to now; 1,000 records per lot, the last 8 open.
  const time_t now = std::time(nullptr);
  const time_t start = now - 100 * 86400;
  for (int i = 0; i < kRecords; ++i) {
    const uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
    const bool failed = h % 100 < 3;
    const time_t t = start + static_cast<time_t>(static_cast<int64_t>(i) * 864 / 100);
    const int lotNumber = i / (kRecords / kLots);
    const std::string lotName = Printed("LOT-%04d", lotNumber),
                      job = Printed("job-%04d", lotNumber);
    Bind(op.get(), 1, Printed("id-%07d", i));
    Bind(op.get(), 2, UtcText(t));
    Bind(op.get(), 3, Printed("BENCH-%d", i % kBenches));
    Bind(op.get(), 4, lotName);
    Bind(op.get(), 5, failed ? "chip failed" : "pass");
    Bind(op.get(), 6, failed ? std::optional<int64_t>((h >> 4) % 4096) : std::nullopt);
    Bind(op.get(), 7, failed ? "VERIFY" : "");
    Bind(op.get(), 8, job);
    Bind(op.get(), 9, job);
    Bind(op.get(), 10, failed ? "verify-mismatch" : "");
    Bind(op.get(), 11, Printed("%d", (i / kBenches) % kSlots + 1));
    if (!prodlog::Run(op.get(), problem)) throw std::runtime_error(problem);
  }
  for (int l = 0; l < kLots; ++l) {
    const bool open = l >= kLots - kOpenLots;
    const int64_t count = open ? 2000 : 970;  // about 970 of 1,000 chips of a lot pass
    Bind(lot.get(), 1, Printed("job-%04d", l));
    Bind(lot.get(), 2, Printed("job-%04d", l));
    Bind(lot.get(), 3, Printed("LOT-%04d", l));
    Bind(lot.get(), 4, count);
    Bind(lot.get(), 5, "BENCH-0");
    Bind(lot.get(), 6, open ? int64_t{900} : count);
    Bind(lot.get(), 7, UtcText(start + static_cast<time_t>(l) * 8640));
    if (!prodlog::Run(lot.get(), problem)) throw std::runtime_error(problem);
  }
  for (int b = 0; b < kBenches; ++b)
    for (int s = 1; s <= kSlots; ++s)
      Run(db,
          Printed("INSERT INTO bench_status VALUES ('BENCH-%d', '%d', 'program', %lld, "
                  "'pass', 'LOT-0999', 'job-0999', %lld)",
                  b, s, static_cast<long long>(now) * 1000, static_cast<long long>(now) * 1000));
  EndBulkLog(db);
}

const std::string& LogPath() {
  static const std::string path = [] {
    const char* kept = std::getenv("FLOOR_PAGE_DB");
    std::string p =
        kept != nullptr ? kept : "/tmp/trimlex-floor-page-" + std::to_string(getpid()) + ".db";
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) Make(p);
    if (kept == nullptr)
      std::atexit([] {
        for (const char* end : {"", "-wal", "-shm"})
          std::remove((LogPath() + end).c_str());
      });
    return p;
  }();
  return path;
}

// One look at the page's figures, as the server takes one every second: of the log file, or of
// the floor's server FLOOR_PAGE_SERVER names (bench/floor_page_bench.py --server fills one).
void BM_FloorPageLook(benchmark::State& state, bool onServer) {
  const char* server = std::getenv("FLOOR_PAGE_SERVER");
  if (onServer && server == nullptr) {
    state.SkipWithError("FLOOR_PAGE_SERVER names no server");
    return;
  }
  std::string problem;
  const auto source = OpenFloorPageSource(onServer ? server : LogPath(), problem);
  if (!source) {
    state.SkipWithError(problem.c_str());
    return;
  }
  size_t tiles = 0, lots = 0, today = 0;
  for (auto _ : state) {
    // At the end of a day: the day's records all counted.
    PageTimes at = PageTimesAt(std::time(nullptr));
    at.DayStart = at.Now - 86400 + 60;
    const auto page = FloorPageData(*source, at, {}, problem);
    if (!page) {
      state.SkipWithError(problem.c_str());
      return;
    }
    tiles = (*page)["tiles"].size();
    lots = (*page)["lots"].size();
    today = 0;
    for (const auto& t : (*page)["tiles"])
      today += t["chipsToday"].get<size_t>();
  }
  state.counters["tiles"] = static_cast<double>(tiles);
  state.counters["lots"] = static_cast<double>(lots);
  state.counters["chipsToday"] = static_cast<double>(today);
}
BENCHMARK_CAPTURE(BM_FloorPageLook, file, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_FloorPageLook, server, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A status row at a step change, on the log the chip work writes.
void BM_StatusRowAtAStep(benchmark::State& state) {
  const std::string path = LogPath() + ".status.db";
  {
    StatusBoard board(path, {"BENCH-0", "1", "", 0, "", "LOT-0999", "job-0999", 0});
    int step = 0;
    for (auto _ : state)
      board.Step(step++ % 2 == 0 ? "program" : "verify");
  }
  for (const char* end : {"", "-wal", "-shm"})
    std::remove((path + end).c_str());
}
BENCHMARK(BM_StatusRowAtAStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trimlex
