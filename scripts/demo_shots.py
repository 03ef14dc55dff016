"""Runs the launcher on the current display and saves a picture of each page (scripts/run-demo.sh
runs it under Xvfb when there is no display).

Usage: demo_shots.py LAUNCHER SCREENSHOTS_DIR

Each step waits for what the launcher's companions make observable, with a deadline in seconds:
  wizard  the demo installer (python/wizard.py, told to hold by VELTRISCA_DEMO_WIZARD_HOLD) has
          printed its lines and holds before its last one: the launcher showed the set-up page,
          and the page started the installer; the picture then shows its lines as they run;
  web-ui  the demo web UI (python/web.py, VELTRISCA_DEMO_REQUEST_LOG) has served the page to the
          window, once the installer went on and the launcher moved the window there.
Before each picture the screen must stop changing. A step that fails ends the run with status 1,
naming the step; the launcher and whatever it started are ended either way.
Needs /usr/bin/python3 with python3-gi and gir1.2-gtk-3.0 (the pictures are taken with GDK).
"""
import json
import os
import pathlib
import signal
import socket
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

# Deadlines in seconds; the environment may shorten them (the demo's own tests do).
WIZARD_SECONDS = float(os.environ.get("VELTRISCA_DEMO_WIZARD_SECONDS", "60"))
WEB_UI_SECONDS = float(os.environ.get("VELTRISCA_DEMO_WEB_UI_SECONDS", "90"))
SETTLE_SECONDS = 15.0
# The screen counts as settled when it stayed the same for this long.
STILL_SECONDS = 0.5
WEB_PORT = int(os.environ.get("VELTRISCA_DEMO_PORT", "7860"))


class StepFailed(Exception):
    def __init__(self, step, reason):
        super().__init__(f"step {step} failed: {reason}")


def port_is_free(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def wait_for(step, what, seconds, launcher, check):
    """Polls `check` until it gives a value; fails the step at the deadline or when the launcher
    has ended."""
    deadline = time.monotonic() + seconds
    while True:
        value = check()
        if value:
            return value
        status = launcher.poll()
        if status is not None:
            raise StepFailed(step, f"the launcher ended (status {status}) while waiting for {what}")
        if time.monotonic() > deadline:
            raise StepFailed(step, f"waited {seconds:g} s for {what}")
        time.sleep(0.05)


def capture():
    root = Gdk.get_default_root_window()
    return Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())


def settled_picture(step):
    """The screen once it has not changed for STILL_SECONDS."""
    deadline = time.monotonic() + SETTLE_SECONDS
    picture = capture()
    still_since = time.monotonic()
    while time.monotonic() - still_since < STILL_SECONDS:
        if time.monotonic() > deadline:
            raise StepFailed(step, f"the screen kept changing for {SETTLE_SECONDS:g} s")
        time.sleep(0.1)
        latest = capture()
        if latest.get_pixels() != picture.get_pixels():
            picture, still_since = latest, time.monotonic()
    return picture


def save(picture, path):
    picture.savev(str(path), "png", [], [])
    print(f"screenshot: {path}", flush=True)


def web_ui_served(request_log):
    """The first request for the web UI's page, once web.py has logged one."""
    if not request_log.exists():
        return None
    for line in request_log.read_text("utf-8", errors="replace").splitlines():
        try:
            entry = json.loads(line)
        except ValueError:
            continue  # a line still being written
        if entry.get("path", "").split("?", 1)[0] in ("/", "/index.html"):
            return entry
    return None


def end_started(launcher, marker):
    """Ends the launcher, then everything still carrying this run's marker in its environment:
    the installer and the web UI, which the launcher leaves running by design."""
    if launcher.poll() is None:
        launcher.terminate()
        try:
            launcher.wait(10)
        except subprocess.TimeoutExpired:
            launcher.kill()
            launcher.wait()
    needle = marker.encode()
    for proc in pathlib.Path("/proc").iterdir():
        if not proc.name.isdigit() or int(proc.name) == os.getpid():
            continue
        try:
            environ = (proc / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if needle in environ:
            try:
                os.kill(int(proc.name), signal.SIGTERM)
            except ProcessLookupError:
                pass


def run(launcher_path, shots, work):
    hold = work / "hold"
    hold.mkdir()
    request_log = work / "requests.jsonl"
    if not port_is_free(WEB_PORT):
        raise StepFailed("web-ui", f"port {WEB_PORT} is taken: the demo web UI needs it")
    marker = f"VELTRISCA_DEMO_REQUEST_LOG={request_log}"
    env = dict(os.environ, VELTRISCA_DEMO_WIZARD_HOLD=str(hold),
               VELTRISCA_DEMO_REQUEST_LOG=str(request_log))
    launcher = subprocess.Popen([launcher_path], env=env, stdin=subprocess.DEVNULL)
    try:
        wait_for("wizard", "the installer to print its lines on the set-up page", WIZARD_SECONDS,
                 launcher, lambda: (hold / "held").exists())
        save(settled_picture("wizard"), shots / "wizard.png")
        (hold / "go").touch()
        wait_for("web-ui", "the window to request the web UI", WEB_UI_SECONDS, launcher,
                 lambda: web_ui_served(request_log))
        save(settled_picture("web-ui"), shots / "web-ui.png")
    finally:
        end_started(launcher, marker)
    print("launcher ended", flush=True)


def main(argv):
    if len(argv) != 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    launcher_path, shots = argv[0], pathlib.Path(argv[1])
    shots.mkdir(parents=True, exist_ok=True)
    for old in ("wizard.png", "web-ui.png"):
        (shots / old).unlink(missing_ok=True)  # a failed run leaves no picture of an earlier one
    if not Gdk.init_check([])[0]:
        print("run-demo: cannot open the display", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory(prefix="veltrisca-demo-") as work:
        try:
            run(launcher_path, shots, pathlib.Path(work))
        except StepFailed as failure:
            print(f"run-demo: {failure}", file=sys.stderr, flush=True)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
