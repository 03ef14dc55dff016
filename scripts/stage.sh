# Sourced by the test scripts. Linux only (setsid, chrt and /proc).
#
# `run_stages TABLE ARGS...` runs a table of stages (scripts/test.sh holds the suite's), one row
# a line, "#" lines and blank lines skipped:
#   NAME | WAITS FOR | BEHIND | COMMAND
#   WAITS FOR  a stage run behind by an earlier row, which must have ended well before this row
#              starts ("-": none);
#   BEHIND     a command started in the background as this row starts; it goes on behind this
#              row and the next ones at the idle CPU class, taking only the CPU the foreground
#              leaves; "held": whatever runs behind is stopped for this row (a stage that needs
#              the whole machine); "-": nothing;
#   COMMAND    read by the shell, with ARGS as "$@".
# Every command runs in a process group of its own. INT or TERM ends every group, waits until
# their processes have gone (so no build goes on and no lock stays held) and exits 130 or 143;
# the summary of the stages ("stages:", each stage's time, failure or stop, the rows not run and
# the whole run's time) is printed however the run ends. The summary is kept in
# $VELTRISCA_STAGES (default build/stages.txt), the stages' statuses and what ran behind in
# $VELTRISCA_STAGE_DIR (default build/stage-status).

# `stage NAME COMMAND...` runs the command and prints how long it took ("stage NAME: N s"), also
# into $VELTRISCA_STAGES when the caller keeps a summary there, and leaves the command's exit
# status in $VELTRISCA_STAGE_DIR/NAME.status when the caller keeps one. A stage inside a stage of
# the same name (a row's script naming its own stage) counts once.
stage() {
  stage_name=$1
  shift
  if [ "${VELTRISCA_STAGE:-}" = "$stage_name" ]; then "$@"; return; fi
  stage_outer=${VELTRISCA_STAGE:-}
  VELTRISCA_STAGE=$stage_name
  export VELTRISCA_STAGE
  stage_start=$(date +%s)
  if stage_exec "$@"; then stage_status=0; else stage_status=$?; fi
  VELTRISCA_STAGE=$stage_outer
  stage_line="stage $stage_name: $(($(date +%s) - stage_start)) s$([ $stage_status -eq 0 ] || echo " (failed: $stage_status)")"
  echo "$stage_line"
  if [ -n "${VELTRISCA_STAGES:-}" ]; then echo "$stage_line" >> "$VELTRISCA_STAGES"; fi
  if [ -n "${VELTRISCA_STAGE_DIR:-}" ]; then echo $stage_status > "$VELTRISCA_STAGE_DIR/$stage_name.status"; fi
  return $stage_status
}

# Under run_stages, in a process group of its own, waited for so that a signal's trap runs at
# once (a shell runs traps only once a foreground command has ended); elsewhere as it is.
stage_exec() {
  if [ -z "${stage_runner:-}" ]; then "$@"; return; fi
  setsid "$@" &
  stage_group=$!
  if wait "$stage_group"; then stage_exec_status=0; else stage_exec_status=$?; fi
  stage_group=
  return $stage_exec_status
}

# `behind JOB COMMAND...` runs the command in the background, in a process group of its own, at
# the idle CPU class: it gets only the CPU time the foreground leaves, so builds go on while a
# suite mostly waits on windows and pages, and the suite keeps the CPU whenever it wants it.
# Its output goes to $VELTRISCA_STAGE_DIR/JOB.log, shown when a stage of it fails; JOB.ended
# holds its exit status once it has ended.
behind() {
  behind_job=$1
  shift
  rm -f "$VELTRISCA_STAGE_DIR/$behind_job.ended"
  setsid sh -c 'chrt --idle 0 "$@"; echo $? > "$0"' "$VELTRISCA_STAGE_DIR/$behind_job.ended" "$@" \
    > "$VELTRISCA_STAGE_DIR/$behind_job.log" 2>&1 &
  behind_groups="${behind_groups:-} $!"
  behind_jobs="${behind_jobs:-} $behind_job"
}

# `await STAGE` waits until STAGE, run behind, has ended, and fails as it failed, or when
# everything run behind has ended without running it (an earlier stage of its job failed).
await() {
  while [ ! -f "$VELTRISCA_STAGE_DIR/$1.status" ]; do
    if behind_all_ended && [ ! -f "$VELTRISCA_STAGE_DIR/$1.status" ]; then
      behind_show_failed
      echo "stage $1: not run (an earlier stage run behind failed)" >&2
      return 1
    fi
    sleep 0.2
  done
  await_status=$(cat "$VELTRISCA_STAGE_DIR/$1.status")
  for job in ${behind_jobs:-}; do
    if grep -q "^stage $1:" "$VELTRISCA_STAGE_DIR/$job.log"; then
      if [ "$await_status" -ne 0 ]; then tail -n 200 "$VELTRISCA_STAGE_DIR/$job.log" >&2; fi
      grep "^stage $1:" "$VELTRISCA_STAGE_DIR/$job.log"
    fi
  done
  return "$await_status"
}

behind_all_ended() {
  for job in ${behind_jobs:-}; do [ -f "$VELTRISCA_STAGE_DIR/$job.ended" ] || return 1; done
}

behind_show_failed() {
  for job in ${behind_jobs:-}; do
    if [ "$(cat "$VELTRISCA_STAGE_DIR/$job.ended")" != 0 ]; then
      tail -n 200 "$VELTRISCA_STAGE_DIR/$job.log" >&2
    fi
  done
}

# `hold_behind` stops what runs behind (SIGSTOP to each group) and `resume_behind` lets it go on.
hold_behind() {
  for group in ${behind_groups:-}; do kill -STOP "-$group" 2>/dev/null || true; done
}
resume_behind() {
  for group in ${behind_groups:-}; do kill -CONT "-$group" 2>/dev/null || true; done
}

# A process of the group PGID is still running (a zombie is not: it holds nothing).
group_alive() {
  group_id=$1
  for stat in /proc/[0-9]*/stat; do
    { read -r group_line < "$stat"; } 2>/dev/null || continue
    # After the command's name: state, parent, process group.
    set -- ${group_line##*) }
    if [ "${3:-}" = "$group_id" ] && [ "$1" != Z ]; then return 0; fi
  done
  return 1
}

# `end_groups PGID...` ends each process group and waits until its processes have gone, killing
# them after 10 s.
end_groups() {
  for group; do
    kill -TERM "-$group" 2>/dev/null || true
    kill -CONT "-$group" 2>/dev/null || true  # a held group must run to end
  done
  end_tenths=0
  for group; do
    while group_alive "$group" && [ $end_tenths -lt 100 ]; do
      sleep 0.1
      end_tenths=$((end_tenths + 1))
    done
    kill -KILL "-$group" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}

# The text without the spaces around it.
stage_trim() {
  stage_trimmed=${1#"${1%%[![:space:]]*}"}
  printf '%s\n' "${stage_trimmed%"${stage_trimmed##*[![:space:]]}"}"
}

run_stages() {
  runner_table=$1
  shift
  stage_runner=1
  VELTRISCA_STAGES=${VELTRISCA_STAGES:-$PWD/build/stages.txt}
  VELTRISCA_STAGE_DIR=${VELTRISCA_STAGE_DIR:-$PWD/build/stage-status}
  export VELTRISCA_STAGES VELTRISCA_STAGE_DIR
  mkdir -p "$(dirname "$VELTRISCA_STAGES")"
  : > "$VELTRISCA_STAGES"
  rm -rf "$VELTRISCA_STAGE_DIR"
  mkdir -p "$VELTRISCA_STAGE_DIR"
  runner_started=$(date +%s)
  runner_rows=
  runner_current=
  trap runner_exit EXIT
  trap 'runner_stop INT 130' INT
  trap 'runner_stop TERM 143' TERM
  while IFS='|' read -r row_name row_waits row_behind row_command <&3; do
    row_name=$(stage_trim "$row_name")
    case $row_name in ''|'#'*) continue ;; esac
    row_waits=$(stage_trim "$row_waits")
    row_behind=$(stage_trim "$row_behind")
    runner_rows="$runner_rows $row_name"
    runner_current=$row_name
    runner_current_start=$(date +%s)
    if [ "$row_waits" != - ] && ! await "$row_waits"; then
      runner_note "stage $row_name: not run ($row_waits failed)"
      return 1
    fi
    case $row_behind in
      -) ;;
      held) hold_behind ;;
      *) eval "behind \"\$row_name\" $row_behind" ;;
    esac
    if eval "stage \"\$row_name\" $row_command"; then row_status=0; else row_status=$?; fi
    if [ "$row_behind" = held ]; then resume_behind; fi
    [ $row_status -eq 0 ] || return $row_status
    runner_current=
  done 3<<EOF
$runner_table
EOF
}

runner_note() { echo "$1" >> "$VELTRISCA_STAGES"; }

runner_stop() {
  trap '' INT TERM
  if [ -n "$runner_current" ]; then
    runner_note "stage $runner_current: $(($(date +%s) - runner_current_start)) s (stopped by $1)"
  fi
  runner_current=
  echo "stopping (SIG$1): ending what runs" >&2
  end_groups ${stage_group:-} ${behind_groups:-}
  stage_group=
  behind_groups=
  exit "$2"
}

runner_exit() {
  runner_status=$?
  trap - EXIT
  end_groups ${stage_group:-} ${behind_groups:-}
  echo "stages:"
  sed 's/^stage /  /' "$VELTRISCA_STAGES"
  for row in $(printf '%s\n' "$runner_table" | sed -n 's/^ *\([^#| ][^|]*\)|.*/\1/p'); do
    case " $runner_rows " in *" $row "*) ;; *) echo "  $row: not run" ;; esac
  done
  echo "  all: $(($(date +%s) - runner_started)) s"
  exit $runner_status
}
