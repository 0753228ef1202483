#!/usr/bin/env bash
# Builds the benchmarks in a release build and prints one line per figure with its goal.
# Takes about eleven minutes, nine of them the real-time runs of the 48 KB device; --quick
# leaves those out. The figures are wall and CPU times: note how busy the machine is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRIMLEX_BENCH=ON \
  -DTRIMLEX_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

filter=.
[ "${1:-}" = --quick ] && filter=/1/
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) CPUs)"
"$build"/bench/transfer_bench --benchmark_filter="$filter" --benchmark_format=json \
  --benchmark_out="$out/transfer.json" >/dev/null
"$build"/bench/virtual_time_bench --benchmark_format=json --benchmark_out="$out/virtual.json" \
  >/dev/null
/usr/bin/python3 bench/report.py "$out/transfer.json" "$out/virtual.json"
/usr/bin/python3 bench/terminal_bench.py "$build/trimlex9"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
