#!/bin/sh
# WebDriver starts this in place of the launcher, so a test can read the launcher's exit status.
"$VELTRISCA_REAL_BIN" "$@"
status=$?
if [ -n "$VELTRISCA_EXIT_FILE" ]; then echo "$status" > "$VELTRISCA_EXIT_FILE"; fi
exit "$status"
