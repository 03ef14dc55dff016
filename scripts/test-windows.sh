#!/bin/sh
# Builds the Windows targets with mingw-w64 and runs their tests under Wine, in a fresh prefix
# (no display needed). Extra arguments go to ctest.
set -eu
cd "$(dirname "$0")/.."
rm -rf build/windows/wineprefix
cmake --preset windows
cmake --build --preset windows
ctest --preset windows "$@"
