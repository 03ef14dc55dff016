#!/bin/sh
# Builds the packages and tests them as installed (tests/package): the default package (the demo
# scripts, the system's python3) and a vendor's package (their own scripts folder and a private
# interpreter), each unpacked into a temporary root and run under Xvfb through the wizard to the
# web UI on port 7860 (those runs skip when 7860 is taken); the Windows installer and zip, the
# default and a vendor's signed one, installed and uninstalled under Wine. --built skips the
# building (scripts/build-packages.sh); other arguments go to pytest.
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
. scripts/stage.sh
. scripts/build-lock.sh
scripts/install-deps.sh

if [ "${1:-}" = --built ]; then shift; else scripts/build-packages.sh; fi

# The Windows packages' tests start Wine in a prefix of their own, without a display.
stage package-tests flock "$VELTRISCA_BUILD_LOCK" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/package "$@"
