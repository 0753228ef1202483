// The lot traveller of a lot of 10,000 chips (goal: written in under 2 s), in a log of 100,000
// records of ten such lots, made once with the schema's own statements: 4 benches of 4 slots,
// 3 % judged failures over five causes, 1 % interruptions and link faults, a serial number for
// every chip that passed, a chip every 6 s. Each run opens the log as the command does, reads the
// lot, makes the page and writes it through the program's own writer. The page's size and the
// rows of its chip table are counters.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/bulk_log.h"
#include "host/file_system.h"
#include "log/log_reader.h"
#include "log/log_time.h"
#include "log/schema.h"
#include "log/sqlite_db.h"
#include "log/traveller.h"

namespace trimlex {
namespace {

using namespace prodlog;
using namespace bench;

constexpr int kLots = 10, kChips = 10'000;
const char* const kCauses[] = {"verify-mismatch", "program", "blank-check", "faulty", "erase"};

void Make(const std::string& path) {
  const Db opened = BeginBulkLog(path);
  sqlite3* db = opened.get();
  std::string problem;
  StatementHandle op = Prepare(
      db,
      "INSERT INTO operations (id, started_utc, duration_ms, bench, operator, lot, port, "
      "device_path, firmware, device, package, operation, file, checksum, sha256, result, "
      "fail_address, reason, version, job, job_sha256, serial, cause, slot, signer) VALUES (?1, "
      "?2, 5200, ?3, 'operator 7', ?4, 'COM1', '/dev/ttyUSB0', '4.2', 'QM310', '40PIN', 'auto', "
      "'/srv/images/product-rev3.hex', '1A2B', ?5, ?6, ?7, ?8, '4.7', ?9, ?10, ?11, ?12, ?13, "
      "'ed25519:0f1e2d3c4b5a6978')",
      problem);
  if (!op) throw std::runtime_error(problem);
  const int64_t start = 1'790'000'000;
  for (int i = 0; i < kLots * kChips; ++i) {
    const uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
    const int lot = i / kChips;
    const bool failed = h % 100 < 3, apart = !failed && h % 100 == 3;
    const std::string result = failed ? "chip failed" : apart ? "interrupted" : "pass";
    const std::string cause = failed ? kCauses[(h >> 8) % 5] : apart ? "interrupted" : "";
    const std::string texts[] = {
        Printed("%08x-0000-7000-8000-%012x", h, i),
        UtcText(std::chrono::system_clock::from_time_t(start + i * 6)),
        Printed("BENCH-%d", i % 4),
        Printed("LOT-%02d", lot),
        Printed("%064x", lot),
        result,
    };
    for (int c = 0; c < 6; ++c)
      Bind(op.get(), c + 1, texts[c]);
    Bind(op.get(), 7, failed ? std::optional<int64_t>((h >> 4) % 4096) : std::nullopt);
    Bind(op.get(), 8, failed ? "VERIFY" : "");
    Bind(op.get(), 9, Printed("JOB-%02d", lot));
    Bind(op.get(), 10, Printed("%064x", 0xA000 + lot));
    Bind(op.get(), 11, failed || apart ? std::nullopt : std::optional<int64_t>(100000 + i));
    Bind(op.get(), 12, cause);
    Bind(op.get(), 13, Printed("%d", (i / 4) % 4 + 1));
    if (!prodlog::Run(op.get(), problem)) throw std::runtime_error(problem);
  }
  for (int lot = 0; lot < kLots; ++lot)
    Run(db, Printed("INSERT INTO lots VALUES ('%064x', 'JOB-%02d', 'LOT-%02d', %d, '', 'B', 'h', "
                    "0, 0, 0, 0, '2026-09-22T00:00:00.000Z')",
                    0xA000 + lot, lot, lot, kChips));
  EndBulkLog(db);
}

const std::string& Folder() {
  static const std::string folder = [] {
    char dir[] = "/tmp/trimlex-traveller-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp failed");
    Make(std::string(dir) + "/production.db");
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return std::string(dir);
  }();
  return folder;
}

void BM_TravellerOfALot(benchmark::State& state) {
  const std::string log = Folder() + "/production.db", page = Folder() + "/traveller.html";
  size_t bytes = 0;
  int64_t chips = 0;
  for (auto _ : state) {
    std::string problem;
    const std::unique_ptr<LogReader> reader = LogReader::Open(log, problem);
    if (!reader) throw std::runtime_error(problem);
    TravellerFilter filter;
    filter.Records.Lot = "LOT-04";
    filter.LogShown = log;
    const std::string html = LotTravellerHtml(*reader, filter);
    if (!files::ReplaceFile(page, html, problem)) throw std::runtime_error(problem);
    bytes = html.size();
  }
  std::string problem;
  Filter lot;
  lot.Lot = "LOT-04";
  chips = ReadTraveller(*LogReader::Open(log, problem), lot).Records;
  state.counters["page_bytes"] = static_cast<double>(bytes);
  state.counters["chips"] = static_cast<double>(chips);
}
BENCHMARK(BM_TravellerOfALot)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace trimlex
