#!/usr/bin/env bash
# The real-time soak: `trimlex9 auto --repeat` in batch mode against trimlex8-sim on a
# pseudo-terminal with line noise, chip after chip on the erasable 48 KB part (its sequence
# erases first, so the simulator's one socket takes every pass), verifying the defined bytes
# only. Prints the tally and the batch program's resident memory and open descriptors once a
# minute. Not part of bench/run.sh: it runs for MINUTES (default 60).
#
#   bench/batch_soak.sh BUILD_DIR [MINUTES] [NOISE]    (NOISE default flip=1e-5)
set -euo pipefail
build=$(realpath "${1:?build directory with trimlex9 and trimlex8-sim}")
minutes=${2:-60}
noise=${3:-flip=1e-5}
for program in trimlex9 trimlex8-sim; do
  [ -x "$build/$program" ] || { echo "no $build/$program" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'kill $sim 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
printf ':200000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20D0\r\n' >A.HEX
printf ':20400000F0E0D0C0B0A090807060504030201000F1E1D1C1B1A19181716151413121110190\r\n' >>A.HEX
printf ':00000001FF\r\n' >>A.HEX
# A configuration that verifies only the defined locations.
head -c 264 /dev/zero >FAST.CFG
printf '\x00\x01\x01\x19\x00\x01\x00' >>FAST.CFG
"$build/trimlex8-sim" --noise="$noise" --seed=18 >sim.out &
sim=$!
until [ -s sim.out ]; do sleep 0.1; done
pty=$(head -1 sim.out)
# An Enter for every next chip.
yes "" | "$build/trimlex9" --com1="$pty" auto --device QM9X490 --config FAST.CFG --repeat \
  --json A.HEX >passes.json 2>progress.txt &
batch=$!
end=$((SECONDS + minutes * 60))
echo "minute  passes  passed  RSS KB  fds"
minute=0
while [ $SECONDS -lt $end ] && kill -0 $batch 2>/dev/null; do
  sleep 60
  minute=$((minute + 1))
  # The sequence ends by itself when the programmer stops answering (No Response).
  kill -0 $batch 2>/dev/null || break
  rss=$(awk '/VmRSS/ {print $2}' /proc/$batch/status) || break
  fds=$(ls /proc/$batch/fd | wc -l)
  passes=$(wc -l <passes.json)
  passed=$(grep -c '"exitCode":0,' passes.json || true)
  printf '%6d  %6d  %6d  %6s  %3s\n' $minute "$passes" "$passed" "$rss" "$fds"
done
kill -TERM $batch 2>/dev/null || true
status=0
wait $batch 2>/dev/null || status=$?
echo "after $SECONDS s: $(wc -l <passes.json) passes, $(grep -c '"exitCode":0,' passes.json || true)" \
  "passed, exit status $status"
echo "failures by reason:"
grep -v '"exitCode":0,' passes.json | grep -o '"reason":"[^"]*"' | sort | uniq -c || true
