#!/usr/bin/env bash
# Builds the benchmarks in a release build and prints one line per figure with its goal.
# Takes about 28 minutes, most of it the real-time runs of the 48 KB device; --quick leaves
# those out of the transfer figures and programs a 4 KB device (QM310) in place of the 48 KB one
# (QM9X490) for the batch program figures. PROGRAM_KB=4 or PROGRAM_KB=48 chooses that size
# whatever the first argument says; --quick also runs the eight log writers 5 passes each, not
# 50. The serial numbers' eight benches of 50 chips add ten minutes (SERIAL_CHIPS=N runs N chips
# each); the floor server's serial numbers, two benches of four processes of 50 chips, ten more
# (FLOOR_SERIAL_CHIPS=N). ONLY=program runs the batch program figures and nothing else. The
# figures are wall and CPU times: note how busy the machine is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRIMLEX_BENCH=ON \
  -DTRIMLEX_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

filter=.
program_kb=${PROGRAM_KB:-48}
log_passes=50
if [ "${1:-}" = --quick ]; then
  filter=/1/
  program_kb=${PROGRAM_KB:-4}
  log_passes=5
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) CPUs)"
if [ "${ONLY:-}" = program ]; then
  /usr/bin/python3 bench/program_bench.py "$build/trimlex9" "$program_kb"
  echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi
"$build"/bench/transfer_bench --benchmark_filter="$filter" --benchmark_format=json \
  --benchmark_out="$out/transfer.json" >/dev/null
"$build"/bench/virtual_time_bench --benchmark_format=json --benchmark_out="$out/virtual.json" \
  >/dev/null
"$build"/bench/pacing_bench --benchmark_filter=Paced --benchmark_format=json \
  --benchmark_out="$out/pacing.json" >/dev/null
"$build"/bench/log_write_bench --benchmark_format=json --benchmark_out="$out/log.json" >/dev/null
/usr/bin/python3 bench/report.py "$out/transfer.json" "$out/virtual.json" "$out/pacing.json" \
  "$out/log.json"
/usr/bin/python3 bench/terminal_bench.py "$build/trimlex9"
/usr/bin/python3 bench/batch_bench.py "$build/trimlex9"
/usr/bin/python3 bench/program_bench.py "$build/trimlex9" "$program_kb"
"$build"/bench/serial_log_bench --benchmark_format=json --benchmark_out="$out/serial.json" \
  >/dev/null
/usr/bin/python3 bench/serial_bench.py "$build/trimlex9" "$out/serial.json"
LOG_BENCH_DB="$out/production.db" "$build"/bench/log_bench --benchmark_format=json \
  --benchmark_out="$out/log.json" >/dev/null
/usr/bin/python3 bench/log_report.py "$out/log.json" "$build/trimlex9" "$out/production.db"
/usr/bin/python3 bench/log_writers_bench.py "$build/trimlex9" "$log_passes"
# The noise campaign (135,000 operations in virtual time, about two minutes) and the soak of
# 10,000 chips on one socket and on a gang; --quick runs a tenth of each.
if [ "${1:-}" = --quick ]; then
  "$build"/bench/noise_campaign --ops=1500
  "$build"/bench/chip_soak --chips=1000
else
  "$build"/bench/noise_campaign
  "$build"/bench/chip_soak
fi
"$build"/bench/blind_spots
/usr/bin/python3 bench/floor_bench.py "$build/floor_probe" 10000 "$build/trimlex9"
/usr/bin/python3 bench/floor_serial_bench.py "$build/trimlex9"
# The live floor page over 1,000,000 records: a look at its figures of a file and of a server,
# the first paint, and the server's memory with 20 pages for 10 minutes (2 with --quick).
FLOOR_PAGE_DB="$out/floor-page.db" "$build"/bench/floor_page_bench --benchmark_filter='file|Status'
TZ=UTC-23 /usr/bin/python3 bench/floor_page_bench.py "$build/trimlex9" "$out/floor-page.db" \
  "$([ "${1:-}" = --quick ] && echo 120 || echo 600)"
/usr/bin/python3 bench/floor_page_server_bench.py "$build/trimlex9" "$build/bench/floor_page_bench"
# A station: 8 slots against 8 simulators against one slot alone, and 16 slots for
# STATION_SECONDS (default 60; the figures in docs/BENCHMARKS.md are of 600) with every pause timed.
/usr/bin/python3 bench/station_bench.py "$PWD/$build/trimlex9" "$PWD/$build/trimlex8-sim" 8 3
"$build"/bench/station_pauses "$build/trimlex8-sim" 16 "${STATION_SECONDS:-60}"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
