#!/bin/sh
# The sanitizer suites and a short round of fuzzing: the unit and end-to-end suites built with
# AddressSanitizer and UndefinedBehaviorSanitizer (asan preset), the unit tests of the threaded
# parts under ThreadSanitizer (tsan preset), and each fuzzer for FUZZ_SECONDS (default 60).
set -eu
cd "$(dirname "$0")/.."
. scripts/stage.sh
scripts/install-deps.sh
stage asan-build sh -c 'cmake --preset asan -DVELTRISCA_WERROR=ON >/dev/null && cmake --build --preset asan'
stage asan-tests ctest --preset asan
# Only the unit tests run under ThreadSanitizer: the launcher and the other suites are not built.
stage tsan-build sh -c 'cmake --preset tsan -DVELTRISCA_WERROR=ON >/dev/null && cmake --build --preset tsan --target unit_tests'
stage tsan-tests ctest --preset tsan
stage fuzz scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
