#!/usr/bin/env bash
# The serial driver under ThreadSanitizer: the device-line tests and the tests of a line that
# vanishes under the program, where the receive thread, the pseudo-terminal server and the
# program meet.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/tsan
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRIMLEX_TSAN=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target test_host test_app test_faults
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
"$dir"/tests/test_host --gtest_filter='PosixSerialLine*:LineFormat*:PtyServer*'
"$dir"/tests/test_app
"$dir"/tests/test_faults --gtest_filter='RealLine*'
echo "ThreadSanitizer: serial driver tests passed."
