#!/bin/sh
# Short fuzzing runs for the test command: every fuzz target for a few seconds, two at a time.
# Exits non-zero when a target crashes.
set -eu
cd "$(dirname "$0")/.."
FUZZ_JOBS=${FUZZ_JOBS:-2} exec tests/fuzz/run_fuzzers.sh all "${FUZZ_SECONDS:-8}"
