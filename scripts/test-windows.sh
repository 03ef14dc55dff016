#!/bin/sh
# Builds the Windows targets with mingw-w64 and runs their tests under Wine, in a fresh prefix
# (no display needed). --built skips the building; other arguments go to ctest.
set -eu
cd "$(dirname "$0")/.."
. scripts/stage.sh
if [ "${1:-}" = --built ]; then shift; else scripts/build.sh windows; fi
# One prefix per run; its wineserver is started and stopped by the tests themselves (the
# wine_start and wine_stop fixture in tests/windows.cmake).
if [ -x build/windows/wine-run.sh ]; then build/windows/wine-run.sh --stop; fi
rm -rf build/windows/wineprefix
stage windows-tests ctest --preset windows "$@"
