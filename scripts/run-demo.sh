#!/bin/sh
# Builds the release launcher and runs it with the bundled demo scripts (python/). With a display
# it simply opens the window. Without one it runs under Xvfb, saves screenshots of the wizard and
# of the demo web UI, names them, and ends the launcher.
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
launcher="$repo/build/release/src/veltrisca"
# A release build's own fallback is the install folder; this build tree runs the repository's demo.
export VELTRISCA_SCRIPTS="$repo/python"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$launcher"
fi

shots="$repo/screenshots"
mkdir -p "$shots"
exec xvfb-run -a -s "-screen 0 1280x900x24 -noreset" sh -c '
  set -u
  launcher=$1; shots=$2
  "$launcher" &
  pid=$!
  shot() { import -window root "$shots/$1" && echo "screenshot: $shots/$1"; }
  # The page has painted once the window (placed at the corner: Xvfb has no window manager)
  # shows the page background where a blank view is white.
  painted() {
    [ "$(import -window root -crop 1x1+5+5 -format "%[hex:p{0,0}]" info: 2>/dev/null)" = 0E1116 ]
  }
  # Two captures a moment apart are the same: the page has stopped changing.
  settled() {
    import -window root "$shots/.a.png" 2>/dev/null && sleep 0.3 &&
      import -window root "$shots/.b.png" 2>/dev/null &&
      cmp -s "$shots/.a.png" "$shots/.b.png"
  }
  # Something has a connection open to the web UI (the window loading it).
  web_ui_requested() {
    python3 -c "
import sys
for table in (\"/proc/net/tcp\", \"/proc/net/tcp6\"):
    for line in open(table).read().splitlines()[1:]:
        f = line.split()
        if f[2].endswith(\":1EB4\") and f[3] == \"01\":
            sys.exit(0)
sys.exit(1)"
  }
  wait_until() {  # wait_until TENTHS CHECK...
    n=$1; shift; i=0
    until "$@"; do
      i=$((i + 1)); [ $i -gt "$n" ] && return 1
      kill -0 $pid 2>/dev/null || return 1
      sleep 0.1
    done
  }
  wait_until 300 painted || echo "the wizard did not paint within 30 s" >&2
  shot wizard.png
  wait_until 900 web_ui_requested || echo "the window did not load the web UI" >&2
  wait_until 100 settled || true
  shot web-ui.png
  rm -f "$shots/.a.png" "$shots/.b.png"
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
  # The launcher never stops the web UI; this demo run does, so it leaves nothing behind.
  for proc in /proc/[0-9]*; do
    if [ "$(readlink "$proc/cwd" 2>/dev/null)" = "'"$repo"'/python" ] &&
       tr "\0" " " < "$proc/cmdline" 2>/dev/null | grep -q "web.py"; then
      kill "${proc#/proc/}" 2>/dev/null || true
    fi
  done
  echo "launcher ended"
' sh "$launcher" "$shots"
