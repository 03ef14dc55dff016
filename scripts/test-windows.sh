#!/bin/sh
# Builds the Windows targets with mingw-w64 and runs their tests under Wine, in a fresh prefix
# (no display needed). Extra arguments go to ctest.
set -eu
cd "$(dirname "$0")/.."
rm -rf build/windows/wineprefix
cmake --preset windows
cmake --build --preset windows
# Wine now and then fails to start a process under load ("Internal error", os error 1359, seen
# once in many runs and never again on rerun): a test that fails is run once more, and the run
# prints both attempts.
ctest --preset windows --repeat until-pass:2 "$@"
