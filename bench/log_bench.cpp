// The production log's reports over a log of 1,000,000 records: `log summary` per day, shift and
// device (goal: at most 1 s each) and `log list` of one lot of 1,000 records (goal: at most
// 50 ms), each opening the log as the command does. The log is made once, in one transaction
// through prepared statements, with the schema's own statements: 8 benches, 1,000 lots, 10
// devices, 20 files, 3 % failures, an automatic sequence of three steps in every record. Its
// size per record and the plan of the list's query are counters and a label. LOG_BENCH_DB=PATH
// keeps the log there (made when missing) for timing the program itself on it.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/bulk_log.h"
#include "log/log_reader.h"
#include "log/log_time.h"
#include "log/operations.h"
#include "log/report_text.h"
#include "log/schema.h"
#include "log/sqlite_db.h"
#include "log/summary.h"

namespace trimlex {
namespace {

using namespace prodlog;
using namespace bench;

constexpr int kRecords = 1'000'000;
constexpr int kLots = 1000;
const char* const kReasons[] = {"VERIFY", "BLANK", "EMPTY SOCKET", "PC COMMS ERROR", "PROGRAM"};

void Make(const std::string& path) {
  const Db opened = BeginBulkLog(path);
  sqlite3* db = opened.get();
  const StatementHandle op = Prepared(
      db,
      "INSERT INTO operations (id, started_utc, duration_ms, bench, operator, lot, port, "
      "device_path, firmware, device, package, operation, file, checksum, sha256, result, "
      "fail_address, reason, version) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'COM1', '/dev/ttyUSB0',"
      " '4.2', ?7, '40PIN', 'auto', ?8, ?9, ?10, ?11, ?12, ?13, '4.7')");
  const StatementHandle step = Prepared(db, "INSERT INTO steps VALUES (?1, ?2, ?3, ?4)");
  const int64_t start = 1'790'000'000;  // 2026-09-22, a record every 8.6 s for 100 days
  const char* const stepNames[] = {"blank", "program", "verify"};
  for (int i = 0; i < kRecords; ++i) {
    const uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
    const bool failed = h % 100 < 3;
    const time_t t = static_cast<time_t>(start + static_cast<int64_t>(i) * 86 / 10);
    // Ids in the manner of time-ordered UUIDs: the milliseconds of the start come first.
    const uint64_t ms = static_cast<uint64_t>(t) * 1000 + static_cast<uint64_t>(i % 1000);
    const std::string id = Printed(
        "%08llx-%04llx-7%03x-%04x-%012x", static_cast<unsigned long long>(ms >> 16),
        static_cast<unsigned long long>(ms & 0xFFFF), h % 4096, 0x8000 | ((h >> 16) & 0x3FFF), i);
    const std::string texts[] = {
        id,
        UtcText(std::chrono::system_clock::from_time_t(t) + std::chrono::milliseconds(i % 1000)),
        Printed("%d", 20000 + static_cast<int>(h % 5000)),
        Printed("BENCH-%d", i % 8),
        Printed("operator%d", (i / 5000) % 12),
        Printed("LOT-%04d", i / (kRecords / kLots)),
        Printed("QM%d", 300 + (i / 50000) % 10 * 10),
        Printed("/srv/images/product-%02d-rev3.hex", (i / 20000) % 20),
        Printed("%04X", (i / 20000) * 37 % 65536),
        Printed("%016x%016x%016x%016x", h, h ^ 0x5555, h * 3, h * 7),
        failed ? "chip failed" : "pass",
    };
    for (int c = 0; c < 11; ++c) {
      if (c == 2)
        Bind(op.get(), c + 1, int64_t{std::atoll(texts[c].c_str())});
      else
        Bind(op.get(), c + 1, texts[c]);
    }
    Bind(op.get(), 12, failed ? std::optional<int64_t>((h >> 4) % 4096) : std::nullopt);
    Bind(op.get(), 13, failed ? kReasons[(h >> 12) % 5] : "");
    Run(op.get());
    for (int s = 0; s < 3; ++s) {
      Bind(step.get(), 1, id);
      Bind(step.get(), 2, int64_t{s + 1});
      Bind(step.get(), 3, stepNames[s]);
      Bind(step.get(), 4, failed && s == 2 ? "fail" : "pass");
      Run(step.get());
    }
  }
  EndBulkLog(db);
}

double madeSeconds = 0;  // how long making the log took, 0 when it was there

// The log every benchmark reads, made on first use, before any timing.
const std::string& LogPath() {
  static const std::string path = [] {
    const char* kept = std::getenv("LOG_BENCH_DB");
    std::string p =
        kept != nullptr ? kept : "/tmp/trimlex-log-bench-" + std::to_string(getpid()) + ".db";
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) {
      const auto start = std::chrono::steady_clock::now();
      Make(p);
      madeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (kept == nullptr) std::atexit([] { std::remove(LogPath().c_str()); });
    return p;
  }();
  return path;
}

std::unique_ptr<LogReader> OpenLog() {
  std::string problem;
  std::unique_ptr<LogReader> log = LogReader::Open(LogPath(), problem);
  if (log == nullptr) throw std::runtime_error(problem);
  return log;
}

double BytesPerRecord() {
  struct stat st {};
  stat(LogPath().c_str(), &st);
  return static_cast<double>(st.st_size) / kRecords;
}

void BM_Summary(benchmark::State& state) {
  const auto by = static_cast<GroupBy>(state.range(0));
  LogPath();
  int64_t tested = 0;
  for (auto _ : state) {
    const std::unique_ptr<LogReader> log = OpenLog();
    SummaryRequest request;
    request.By = by;
    const Summary s = Summarize(*log, Filter{}, request);
    tested = s.Total.Tested;
    benchmark::DoNotOptimize(s.Groups.size());
  }
  if (tested != kRecords) state.SkipWithError("the summary did not count every record");
  state.counters["records"] = static_cast<double>(tested);
  state.counters["bytes_per_record"] = BytesPerRecord();
  state.counters["make_s"] = madeSeconds;
  state.SetLabel(std::string(kGroupWords[static_cast<int>(by)]));
}
BENCHMARK(BM_Summary)
    ->Arg(static_cast<int>(GroupBy::Day))
    ->Arg(static_cast<int>(GroupBy::Shift))
    ->Arg(static_cast<int>(GroupBy::Device))
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The plan SQLite makes for the list's query, its steps joined by "; ".
std::string PlanOfList(const LogReader& log, const Filter& f) {
  Statement plan(log.Db(), "EXPLAIN QUERY PLAN SELECT id FROM operations" + WhereClause(f) +
                               " ORDER BY started_utc");
  BindFilter(plan, f);
  std::string steps;
  while (plan.Step())
    steps += (steps.empty() ? "" : "; ") + std::string(plan.Text(3));
  return steps;
}

void BM_ListOneLot(benchmark::State& state) {
  Filter f;
  f.Lot = "LOT-0500";
  LogPath();
  size_t lines = 0, bytes = 0;
  for (auto _ : state) {
    const std::unique_ptr<LogReader> log = OpenLog();
    std::string out = ListHeading();
    lines = 0;
    ForEachOperation(*log, f, false, [&](const LogRecord& r) {
      out += ListLine(r);
      ++lines;
    });
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  if (lines != kRecords / kLots) state.SkipWithError("the lot's records were not all listed");
  state.counters["records"] = static_cast<double>(lines);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel(PlanOfList(*OpenLog(), f));
}
BENCHMARK(BM_ListOneLot)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace trimlex
