#!/bin/sh
# Runs the end-to-end files given, then the tests that failed once more, alone. A close request
# is sometimes lost before the toolkit sees it (see close_window in conftest.py; the cause is not
# known yet), and a lost one fails its test however long it is resent. A fault of ours fails the
# second run too; a test that passes only on the second run is named here, so it stays visible.
# Usage: run_suite.sh CACHE_DIR FILE...
set -u
cache=$1
shift
rm -rf "$cache"
if /usr/bin/python3 -m pytest -q -o cache_dir="$cache" "$@"; then exit 0; fi
echo "e2e: the tests that failed, run once more:"
/usr/bin/python3 -m pytest -q -o cache_dir="$cache" --last-failed --last-failed-no-failures none "$@"
