# Sourced by the test scripts.
#
# `stage NAME COMMAND...` runs the command and prints how long it took ("stage NAME: N s"), also
# into $VELTRISCA_STAGES when the caller keeps a summary there, and leaves the command's exit
# status in $VELTRISCA_STAGE_DIR/NAME.status when the caller keeps one.
stage() {
  stage_name=$1
  shift
  stage_start=$(date +%s)
  if "$@"; then stage_status=0; else stage_status=$?; fi
  stage_line="stage $stage_name: $(($(date +%s) - stage_start)) s$([ $stage_status -eq 0 ] || echo " (failed: $stage_status)")"
  echo "$stage_line"
  if [ -n "${VELTRISCA_STAGES:-}" ]; then echo "$stage_line" >> "$VELTRISCA_STAGES"; fi
  if [ -n "${VELTRISCA_STAGE_DIR:-}" ]; then echo $stage_status > "$VELTRISCA_STAGE_DIR/$stage_name.status"; fi
  return $stage_status
}

# `behind JOB COMMAND...` runs the command in the background, in a process group of its own, at
# the idle CPU class: it gets only the CPU time the foreground leaves, so builds go on while a
# suite mostly waits on windows and pages, and the suite keeps the CPU whenever it wants it.
# Its output goes to $VELTRISCA_STAGE_DIR/JOB.log, shown when a stage of it fails. Needs
# $VELTRISCA_STAGE_DIR; `end_behind` stops whatever is still running.
behind() {
  behind_job=$1
  shift
  rm -f "$VELTRISCA_STAGE_DIR/$behind_job.ended"
  setsid sh -c 'chrt --idle 0 "$@"; echo $? > "$0"' "$VELTRISCA_STAGE_DIR/$behind_job.ended" "$@" \
    > "$VELTRISCA_STAGE_DIR/$behind_job.log" 2>&1 &
  behind_groups="${behind_groups:-} $!"
}

# `await STAGE JOB` waits until STAGE, run by the background JOB, has ended, and fails as it
# failed, or when JOB ended without running it (an earlier stage of the job failed).
await() {
  while [ ! -f "$VELTRISCA_STAGE_DIR/$1.status" ]; do
    if [ -f "$VELTRISCA_STAGE_DIR/$2.ended" ] && [ ! -f "$VELTRISCA_STAGE_DIR/$1.status" ]; then
      tail -n 200 "$VELTRISCA_STAGE_DIR/$2.log" >&2
      echo "stage $1: not run (an earlier stage of $2 failed)" >&2
      return 1
    fi
    sleep 1
  done
  await_status=$(cat "$VELTRISCA_STAGE_DIR/$1.status")
  if [ "$await_status" -ne 0 ]; then tail -n 200 "$VELTRISCA_STAGE_DIR/$2.log" >&2; fi
  grep "^stage $1:" "$VELTRISCA_STAGE_DIR/$2.log" || true
  return "$await_status"
}

# `hold_behind` stops what runs behind (SIGSTOP to each group) and `resume_behind` lets it go on:
# for a foreground stage that must have the whole machine, the fuzzers, whose minute is counted
# in wall time.
hold_behind() {
  for group in ${behind_groups:-}; do kill -STOP "-$group" 2>/dev/null || true; done
}
resume_behind() {
  for group in ${behind_groups:-}; do kill -CONT "-$group" 2>/dev/null || true; done
}

end_behind() {
  for group in ${behind_groups:-}; do
    kill -TERM "-$group" 2>/dev/null || true
    kill -CONT "-$group" 2>/dev/null || true
  done
}
