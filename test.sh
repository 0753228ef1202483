#!/usr/bin/env bash
# Builds everything and runs every test: the suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the end-to-end runs in tmux, and short fuzzing runs.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup-deps.sh
jobs=$(nproc)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
for extra in scripts/test-*.sh; do
  [ -x "$extra" ] && "$extra"
done
echo "All tests passed."
