#!/bin/sh
# WebDriver starts this in place of the launcher, so a test can find the launcher's process and
# read its exit status.
# Sanitizer builds: WebDriver drops the launcher's standard error, so keep it for the test to check.
if [ -n "${VELTRISCA_STDERR_FILE:-}" ]; then exec 2>>"$VELTRISCA_STDERR_FILE"; fi
"$VELTRISCA_REAL_BIN" "$@" &
pid=$!
if [ -n "$VELTRISCA_PID_FILE" ]; then echo "$pid" > "$VELTRISCA_PID_FILE"; fi
wait "$pid"
status=$?
if [ -n "$VELTRISCA_EXIT_FILE" ]; then echo "$status" > "$VELTRISCA_EXIT_FILE"; fi
exit "$status"
