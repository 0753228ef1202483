#!/usr/bin/env bash
# The serial driver under ThreadSanitizer: the device-line and network-line tests and the tests of a line that
# vanishes under the program, where the receive thread, the pseudo-terminal server and the
# program meet; the floor log's sender beside the records it sends, the serial blocks' taker, and
# the live floor page's server, and the slots of a station beside one another.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/tsan
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRIMLEX_TSAN=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target test_host test_app test_faults test_log test_batch floor_probe \
  trimlex9 trimlex9-serve
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
"$dir"/tests/test_host --gtest_filter='PosixSerialLine*:LineFormat*:PtyServer*:NetLine*:NamedLine*'
"$dir"/tests/test_app
"$dir"/tests/test_faults --gtest_filter='RealLine*'
"$dir"/tests/test_log --gtest_filter='BlockTaker*'
"$dir"/tests/test_batch --gtest_filter='Station*'
# The floor log's sender thread beside its writer, against a real database server.
(cd tests/e2e && FLOOR_PROBE="$PWD/../../$dir/floor_probe" TRIMLEX9_BINARY="$PWD/../../$dir/trimlex9" \
  /usr/bin/python3 -m unittest test_floor_log.FloorSender)
# The live floor page's threads: the figures' reader, the HTTP server's and the live pages'.
(cd tests/e2e && TRIMLEX9_BINARY="$PWD/../../$dir/trimlex9" /usr/bin/python3 -m unittest test_floor_page)
echo "ThreadSanitizer: serial driver tests passed."
