#!/bin/sh
# Builds and runs every test: the unit suites and the end-to-end suite in a real window under
# Xvfb, the same suites under AddressSanitizer, the threaded parts under ThreadSanitizer and a
# minute of each fuzzer, the Windows build's suites under Wine, and the packages as installed.
# Prints how long each stage took, and all of them again at the end. Arguments go to the first
# ctest run.
set -eu
cd "$(dirname "$0")/.."
. scripts/stage.sh
mkdir -p build
VELTRISCA_STAGES="$PWD/build/stages.txt"
export VELTRISCA_STAGES
: > "$VELTRISCA_STAGES"
started=$(date +%s)
stage install-deps scripts/install-deps.sh
stage dev-build sh -c 'cmake --preset dev -DVELTRISCA_WERROR=ON >/dev/null && cmake --build --preset dev'
stage dev-tests ctest --preset dev "$@"
scripts/test-sanitizers.sh
scripts/test-windows.sh
scripts/test-package.sh
echo "stages:"
sed 's/^stage /  /' "$VELTRISCA_STAGES"
echo "  all: $(($(date +%s) - started)) s"
