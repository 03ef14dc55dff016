#!/bin/sh
# Builds the test configuration and runs every test: unit suites and the end-to-end suite in a
# real window under Xvfb.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev -DVELTRISCA_WERROR=ON
cmake --build --preset dev
ctest --preset dev "$@"
