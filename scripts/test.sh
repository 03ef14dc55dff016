#!/bin/sh
# Builds and runs every test: the unit suites and the end-to-end suite in a real window under
# Xvfb, the same suites under AddressSanitizer, the threaded parts under ThreadSanitizer and a
# minute of each fuzzer, the Windows build's suites under Wine, and the packages as installed.
# Arguments go to the first ctest run.
#
# The end-to-end suites leave about one core idle (they mostly wait on windows and pages), so
# the next builds run behind them at the idle CPU class (scripts/stage.sh): they take only what
# the suites leave. Each stage prints how long it took, and all of them again at the end; the
# stages run behind overlap the others, so their times add up to more than the whole.
set -eu
cd "$(dirname "$0")/.."
. scripts/stage.sh
mkdir -p build
VELTRISCA_STAGES="$PWD/build/stages.txt"
VELTRISCA_STAGE_DIR="$PWD/build/stage-status"
export VELTRISCA_STAGES VELTRISCA_STAGE_DIR
: > "$VELTRISCA_STAGES"
rm -rf "$VELTRISCA_STAGE_DIR"
mkdir -p "$VELTRISCA_STAGE_DIR"
trap end_behind EXIT
started=$(date +%s)

stage install-deps scripts/install-deps.sh
scripts/build.sh dev
behind sanitized scripts/build.sh asan
stage dev-tests ctest --preset dev "$@"
await asan-build sanitized
behind others scripts/build.sh tsan windows packages
stage asan-tests ctest --preset asan
await tsan-build others
stage tsan-tests ctest --preset tsan
hold_behind
stage fuzz scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
resume_behind
await windows-build others
scripts/test-windows.sh --built
await package-build others
scripts/test-package.sh --built

echo "stages:"
sed 's/^stage /  /' "$VELTRISCA_STAGES"
echo "  all: $(($(date +%s) - started)) s"
