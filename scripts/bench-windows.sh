#!/bin/sh
# The Windows launcher's line benchmark (bench/standin_lines.py): veltrisca.exe as shipped under
# Wine on the stand-in WebView2 runtime. Builds the windows tree first; holds the shared build
# lock throughout (the figures need the CPU to themselves). Options go to the harness.
set -eu
cd "$(dirname "$0")/.."
flock -o /tmp/veltrisca-build.lock sh -c \
  'cmake --preset windows >/dev/null && cmake --build --preset windows >/dev/null &&
   /usr/bin/python3 bench/standin_lines.py "$@"' sh "$@"
