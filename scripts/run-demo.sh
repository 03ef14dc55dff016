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
exec xvfb-run -a -s "-screen 0 1280x900x24" sh -c '
  set -u
  launcher=$1; shots=$2
  "$launcher" &
  pid=$!
  shot() { import -window root "$shots/$1" && echo "screenshot: $shots/$1"; }
  i=0
  until xwininfo -root -tree 2>/dev/null | grep -q "\"Veltrisca\""; do
    i=$((i + 1)); [ $i -gt 100 ] && { echo "the window did not appear" >&2; kill $pid; exit 1; }
    sleep 0.1
  done
  sleep 1.5
  shot wizard.png
  i=0
  until python3 -c "import socket; socket.create_connection((\"127.0.0.1\", 7860), 0.25)" 2>/dev/null; do
    i=$((i + 1)); [ $i -gt 600 ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  sleep 2
  shot web-ui.png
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
