# Sourced by the test scripts: `stage NAME COMMAND...` runs the command and prints how long it
# took ("stage NAME: N s"), also into $VELTRISCA_STAGES when the caller keeps a summary there.
stage() {
  stage_name=$1
  shift
  stage_start=$(date +%s)
  if "$@"; then stage_status=0; else stage_status=$?; fi
  stage_line="stage $stage_name: $(($(date +%s) - stage_start)) s$([ $stage_status -eq 0 ] || echo " (failed: $stage_status)")"
  echo "$stage_line"
  if [ -n "${VELTRISCA_STAGES:-}" ]; then echo "$stage_line" >> "$VELTRISCA_STAGES"; fi
  return $stage_status
}
