#!/bin/sh
# Builds and runs every test: the unit suites and the end-to-end suite in a real window under
# Xvfb, the same suites under AddressSanitizer, the threaded parts under ThreadSanitizer and a
# minute of each fuzzer, the Windows build's suites under Wine, and the packages as installed.
# Arguments go to the first ctest run.
#
# The end-to-end suites leave about one core idle (they mostly wait on windows and pages), so
# the next builds run behind them at the idle CPU class (scripts/stage.sh): they take only what
# the suites leave, and each stage that needs a build waits for it. Each stage prints how long it
# took, and all of them again at the end, also when one fails or the run is stopped (INT or TERM
# end everything it started); the stages run behind overlap the others, so their times add up to
# more than the whole.
set -eu
cd "$(dirname "$0")/.."
. scripts/stage.sh

# name        | waits for     | behind                                  | command
stages='
install-deps  | -             | -                                       | scripts/install-deps.sh
dev-build     | -             | -                                       | scripts/build.sh dev
dev-tests     | -             | scripts/build.sh asan                   | ctest --preset dev "$@"
asan-tests    | asan-build    | scripts/build.sh tsan windows packages  | ctest --preset asan
tsan-tests    | tsan-build    | -                                       | ctest --preset tsan
# The fuzzers run for a minute of wall time: what runs behind would take executions from them.
fuzz          | -             | held                                    | scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
windows-tests | windows-build | -                                       | scripts/test-windows.sh --built
package-tests | package-build | -                                       | scripts/test-package.sh --built
'
run_stages "$stages" "$@"
