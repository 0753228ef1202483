#!/bin/sh
# Builds the fuzz targets with clang and runs them.
#   tests/fuzz/run_fuzzers.sh TARGET SECONDS     TARGET: one of the names below, or all
# Each target runs for SECONDS, or until FUZZ_RUNS executions when that is set (whichever comes
# first); FUZZ_JOBS targets (default 1) run at once. Prints one line per target with its
# executions, time and crashes; exits 1 when a target crashed.
# BUILD_DIR (default build/fuzz under the source tree) keeps the build and the grown corpora
# between runs. The targets work in a temporary directory under TMPDIR (default /dev/shm).
set -eu

all="records files config command_line keys replies read_device log_text"
target=${1:-all}
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build/fuzz}
cxx=${FUZZ_CXX:-clang++-14}
jobs=${FUZZ_JOBS:-1}
runs=${FUZZ_RUNS:--1}

case " $all all " in
  *" $target "*) ;;
  *) echo "usage: $0 $(echo "$all" | tr ' ' '|')|all SECONDS" >&2; exit 2 ;;
esac
[ "$target" = all ] && targets=$all || targets=$target
command -v "$cxx" >/dev/null || { echo "$cxx not found" >&2; exit 2; }
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=/dev/shm
  export TMPDIR
fi

generator=
command -v ninja >/dev/null && generator="-G Ninja"
cmake -S "$here" -B "$build" $generator -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE= >/dev/null
# The build is quiet unless it fails; then its output says why.
build_log=$(cmake --build "$build" -j "$(nproc)" 2>&1) || { echo "$build_log" >&2; exit 1; }

# The longest input worth trying: a few records of a file or a command line, a burst of keys,
# one configuration record and a little more, the replies of an exchange; a READ DEV stream
# long enough for the full copy of a small device.
max_len() {
  case $1 in
    keys) echo 256 ;;
    config) echo 320 ;;
    command_line) echo 512 ;;
    replies) echo 3072 ;;
    read_device) echo 12288 ;;
    *) echo 4096 ;;
  esac
}

# Runs one target; its log holds the final statistics and, last, the exit status.
run_one() {
  t=$1
  mkdir -p "$build/corpus-$t" "$build/artifacts-$t"
  log=$build/fuzz-$t.log
  start=$(date +%s)
  # New inputs go to the work corpus; the committed seeds are only read. The seed directory is
  # given as an absolute path: some targets change the current directory.
  set +e
  "$build/fuzz_$t" -max_total_time="$seconds" -runs="$runs" -max_len="$(max_len "$t")" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts-$t/" \
    "$build/corpus-$t" "$here/corpus/$t" >"$log" 2>&1
  echo "exit $? after $(($(date +%s) - start)) s" >>"$log"
  set -e
}

report() {
  t=$1
  log=$build/fuzz-$t.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rc=$(sed -n 's/^exit \([0-9]*\) after .*/\1/p' "$log" | tail -n 1)
  secs=$(sed -n 's/^exit [0-9]* after \([0-9]*\) s/\1/p' "$log" | tail -n 1)
  crashes=$(find "$build/artifacts-$t" -type f \( -name 'crash-*' -o -name 'leak-*' \
    -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  echo "fuzz_$t: executions ${execs:-0} in ${secs:-0} s, crashes $crashes (log $log)"
  if [ "${rc:-1}" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    status=1
    grep -m 5 -E 'ERROR|SUMMARY|runtime error' "$log" || true
  fi
}

status=0
set -- $targets
while [ $# -gt 0 ]; do
  batch=
  while [ $# -gt 0 ] && [ "$(echo $batch | wc -w)" -lt "$jobs" ]; do
    batch="$batch $1"
    shift
  done
  for t in $batch; do run_one "$t" & done
  wait
  for t in $batch; do report "$t"; done
done
exit $status
