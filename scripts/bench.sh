#!/bin/sh
# Benchmarks: builds a release launcher with time marks compiled in (build/bench-launcher) and the
# bare reference window (build/bench-reference), then runs bench/run_bench.py under Xvfb and
# prints its table. Options go to the harness: --runs N (cold-start alternations, default 10),
# --flood-runs N (flood rounds per size, default and at least 5), --sizes 100000,1000000,
# --flood-only, --quick (3 runs, 100k lines only).
#
# scripts/bench.sh --windows: also builds the windows tree (veltrisca.exe as shipped, the stand-in
# WebView2 runtime and its python.exe) and runs bench/run_bench_windows.py instead: 1,000,000
# lines through veltrisca.exe under Wine on the stand-in, in a Wine prefix of its own
# (build/windows/bench-wineprefix), alternating with the Linux launcher's flood of the same size.
# Its options: --runs N (default 5), --lines N, --full-log-runs N (runs with every script logged
# whole, default 2), --profile PERF_DATA (one more run under perf: the launcher's CPU by module
# and function, its system calls), --heap-probes PERF_DATA (one more run with uprobes on Wine's
# heap and critical sections: calls per line, and which lock the waits are for).
# Builds and runs hold the shared build lock: the figures need the CPU to themselves.
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
windows=
if [ "${1-}" = --windows ]; then
  windows=1
  shift
fi
scripts/install-deps.sh
. scripts/build-lock.sh
lock=$VELTRISCA_BUILD_LOCK

flock "$lock" env windows="$windows" sh -c '
  set -eu
  if [ -n "$windows" ]; then
    cmake --preset windows >/dev/null
    cmake --build --preset windows
  fi
  cmake -S . -B build/bench-launcher -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRISCA_TESTS=OFF \
        -DVELTRISCA_AUTOMATION=OFF -DVELTRISCA_BENCH_MARKS=ON >/dev/null
  cmake --build build/bench-launcher
  cmake -S bench/reference -B build/bench-reference -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/bench-reference
'

win="$repo"/build/windows
set -- --launcher "$repo"/build/bench-launcher/src/veltrisca \
  --reference "$repo"/build/bench-reference/bench_reference \
  --dist "$repo"/build/bench-launcher/dist "$@"
if [ -n "$windows" ]; then
  set -- bench/run_bench_windows.py "$@" --exe "$win"/src/veltrisca.exe \
    --loader "$win"/tests/standin/WebView2Loader.dll --python "$win"/tests/standin-python/python.exe \
    --prefix "$win"/bench-wineprefix --wine-run "$win"/wine-run.sh
else
  set -- bench/run_bench.py "$@"
fi
flock "$lock" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" /usr/bin/python3 "$@"
