#!/bin/sh
# The sanitizer suites and a short round of fuzzing: the unit and end-to-end suites built with
# AddressSanitizer and UndefinedBehaviorSanitizer (asan preset), the unit tests of the threaded
# parts under ThreadSanitizer (tsan preset), and each fuzzer for FUZZ_SECONDS (default 60).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset asan -DVELTRISCA_WERROR=ON
cmake --build --preset asan
ctest --preset asan
cmake --preset tsan -DVELTRISCA_WERROR=ON
cmake --build --preset tsan
ctest --preset tsan
scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
