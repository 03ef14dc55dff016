#!/bin/sh
# Benchmarks: builds a release launcher with time marks compiled in (build/bench-launcher) and the
# bare reference window (build/bench-reference), then runs bench/run_bench.py under Xvfb and
# prints its table. Options go to the harness: --runs N (cold-start alternations, default 10),
# --flood-runs N (flood rounds per size, default and at least 5), --sizes 100000,1000000,
# --flood-only, --quick (3 runs, 100k lines only).
# Builds and runs hold the shared build lock: the figures need the CPU to themselves.
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
scripts/install-deps.sh
. scripts/build-lock.sh
lock=$VELTRISCA_BUILD_LOCK

flock "$lock" sh -c '
  set -eu
  cmake -S . -B build/bench-launcher -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRISCA_TESTS=OFF \
        -DVELTRISCA_AUTOMATION=OFF -DVELTRISCA_BENCH_MARKS=ON >/dev/null
  cmake --build build/bench-launcher
  cmake -S bench/reference -B build/bench-reference -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/bench-reference
'

flock "$lock" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" /usr/bin/python3 bench/run_bench.py \
  --launcher "$repo"/build/bench-launcher/src/veltrisca \
  --reference "$repo"/build/bench-reference/bench_reference \
  --dist "$repo"/build/bench-launcher/dist "$@"
