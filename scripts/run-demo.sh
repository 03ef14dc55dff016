#!/bin/sh
# Builds the release launcher and runs it with the bundled demo scripts (python/). With a display
# it simply opens the window. Without one it runs under Xvfb and scripts/demo_shots.py saves a
# picture of the set-up page while the installer runs and one of the demo web UI, names them, and
# ends the launcher; it exits non-zero, naming the step, when a page is not reached.
#   --launcher PATH     run this launcher; nothing is installed or built (the demo's tests)
#   --screenshots DIR   where the pictures go (default screenshots/)
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
launcher=
shots="$repo/screenshots"
while [ $# -gt 0 ]; do
  case $1 in
    --launcher) launcher=$2; shift 2 ;;
    --screenshots) shots=$2; shift 2 ;;
    *) echo "run-demo.sh: unknown argument '$1' (--launcher PATH, --screenshots DIR)" >&2; exit 2 ;;
  esac
done

if [ -z "$launcher" ]; then
  scripts/install-deps.sh demo
  cmake --preset release >/dev/null
  cmake --build --preset release
  launcher="$repo/build/release/src/veltrisca"
fi
# A release build's own fallback is the install folder; this build tree runs the repository's demo.
export VELTRISCA_SCRIPTS="$repo/python"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$launcher"
fi

# Debian's interpreter: it has GDK's bindings (a python3 earlier on PATH may not).
exec xvfb-run -a -s "-screen 0 1280x900x24 -noreset" \
  /usr/bin/python3 "$repo/scripts/demo_shots.py" "$launcher" "$shots"
