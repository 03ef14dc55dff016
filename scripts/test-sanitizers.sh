#!/bin/sh
# The sanitizer suites and a short round of fuzzing: the unit and end-to-end suites built with
# AddressSanitizer and UndefinedBehaviorSanitizer (asan preset), the unit tests of the threaded
# parts under ThreadSanitizer (tsan preset), and each fuzzer for FUZZ_SECONDS (default 60).
set -eu
cd "$(dirname "$0")/.."
. scripts/stage.sh
scripts/install-deps.sh
scripts/build.sh asan
stage asan-tests ctest --preset asan
scripts/build.sh tsan
stage tsan-tests ctest --preset tsan
stage fuzz scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
