#!/bin/sh
# Builds and runs every test: the unit suites and the end-to-end suite in a real window under
# Xvfb, the Windows build's suites under Wine, and the packages as installed. Arguments go to the
# first ctest run.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev -DVELTRISCA_WERROR=ON
cmake --build --preset dev
ctest --preset dev "$@"
scripts/test-windows.sh
scripts/test-package.sh
