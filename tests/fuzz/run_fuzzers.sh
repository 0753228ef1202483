#!/bin/sh
# Builds the fuzz targets with clang and runs one of them for a given time.
#   tests/fuzz/run_fuzzers.sh TARGET SECONDS     TARGET: records, files or all
# Prints the executions and the crashes of each target; exits 1 when a target crashed.
# BUILD_DIR (default build/fuzz under the source tree) keeps the build between runs.
set -eu

target=${1:-all}
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build/fuzz}
cxx=${FUZZ_CXX:-clang++-14}

case $target in
  records|files) targets=$target ;;
  all) targets="records files" ;;
  *) echo "usage: $0 records|files|all SECONDS" >&2; exit 2 ;;
esac
command -v "$cxx" >/dev/null || { echo "$cxx not found" >&2; exit 2; }

generator=
command -v ninja >/dev/null && generator="-G Ninja"
cmake -S "$here" -B "$build" $generator -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

status=0
for t in $targets; do
  work=$build/corpus-$t
  artifacts=$build/artifacts-$t
  mkdir -p "$work" "$artifacts"
  log=$build/fuzz-$t.log
  # New inputs go to the work corpus; the committed seeds are only read.
  set +e
  "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$here/corpus/$t" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  crashes=$(find "$artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  echo "fuzz_$t: executions ${runs:-0}, crashes $crashes (log $log)"
  if [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    status=1
    grep -m 5 -E 'ERROR|SUMMARY|runtime error' "$log" || true
  fi
done
exit $status
