#!/usr/bin/env bash
# Builds everything and runs every test: the suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the end-to-end runs in tmux, and short fuzzing runs.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup-deps.sh
jobs=$(nproc)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" -LE e2e
# The end-to-end runs after the rest, two at a time at most: most are bound by the serial line,
# and those that judge the screen or the line's timing run alone.
ctest --preset asan -j 2 -L e2e
for extra in scripts/test-*.sh; do
  [ -x "$extra" ] && "$extra"
done
echo "All tests passed."
