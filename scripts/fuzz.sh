#!/bin/sh
# Builds the libFuzzer targets (in the asan preset's tree, clang 19) and runs them, FUZZ_JOBS (2)
# at a time, each for SECONDS (default 600). The seeds in fuzz/corpus/<target>/ are only read;
# what a run discovers collects in build/asan/corpus/<target>/ for the next run. An input that
# breaks a target is kept in build/asan/findings/ and makes the script fail once every target has
# run.
# Usage: scripts/fuzz.sh [SECONDS [TARGET...]]   targets: settings local_scheme output_lines
# opener_scope bridge shortcut origin
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-600}
[ $# -gt 0 ] && shift
targets=${*:-settings local_scheme output_lines opener_scope bridge shortcut origin}

scripts/install-deps.sh
cmake --preset asan -DVELTRISCA_WERROR=ON >/dev/null
cmake --build --preset asan --target fuzzers

out=build/asan
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer
mkdir -p "$out/findings"
cat fuzz/dict/json.dict fuzz/dict/bridge.dict > "$out/bridge.dict"
jobs=${FUZZ_JOBS:-2}  # fuzzers at once: one per core

fuzz_one() {  # fuzz_one TARGET: runs it, leaves "clean" or "FINDING" in its .result file
  target=$1
  case $target in
    settings) dict=fuzz/dict/json.dict ;;
    bridge) dict=$out/bridge.dict ;;
    opener_scope|origin) dict=fuzz/dict/url.dict ;;
    shortcut) dict=fuzz/dict/shortcut.dict ;;
    *) dict= ;;
  esac
  mkdir -p "$out/corpus/$target"
  log=$out/$target.log
  # -timeout: an input that takes seconds is a finding too (work that grows faster than its input).
  if "$out/fuzz/fuzz_$target" "$out/corpus/$target" "fuzz/corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$out/findings/$target-" ${dict:+-dict=$dict} >"$log" 2>&1; then
    echo clean > "$out/$target.result"
  else
    echo "FINDING (see $log)" > "$out/$target.result"
  fi
}

running=0
for target in $targets; do
  echo "fuzzing $target for ${seconds}s"
  rm -f "$out/$target.result"
  fuzz_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait

failed=""
summary=""
for target in $targets; do
  result=$(cat "$out/$target.result" 2>/dev/null || echo "FINDING (no result)")
  [ "$result" = clean ] || failed="$failed $target"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$target.log" | tail -n 1)
  summary="$summary
  $target: ${runs:-?} executions, $result"
done
echo "fuzzing summary:$summary"
if [ -n "$failed" ]; then
  echo "findings in:$failed" >&2
  exit 1
fi
