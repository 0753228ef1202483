#!/usr/bin/env bash
# Builds trimlex9 and runs it against the built-in simulated programmer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target trimlex9
exec build/release/trimlex9 --simulate "$@"
