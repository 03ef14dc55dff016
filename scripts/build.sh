#!/bin/sh
# Configures and builds the named trees one after another, each a stage named "<tree>-build":
#   dev, asan (with the fuzz targets), tsan (the unit tests), windows: the CMake presets;
#   packages: scripts/build-packages.sh (its own stages).
# Stops at the first that fails.
set -eu
cd "$(dirname "$0")/.."
. scripts/stage.sh
for tree; do
  case $tree in
    dev|asan|tsan) stage "$tree-build" sh -c \
      "cmake --preset $tree -DVELTRISCA_WERROR=ON >/dev/null && cmake --build --preset $tree" ;;
    # With the executable again as a test build, for the stand-in runtime's tests that need one.
    windows) stage windows-build sh -c 'cmake --preset windows >/dev/null && cmake --build --preset windows &&
      cmake --preset windows-automation >/dev/null && cmake --build --preset windows-automation' ;;
    packages) scripts/build-packages.sh ;;
    *) echo "build.sh: unknown tree '$tree' (dev asan tsan windows packages)" >&2; exit 2 ;;
  esac
done
