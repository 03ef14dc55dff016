"""scripts/run-demo.sh without a display, as a newcomer runs it, with the dev-built launcher and
nothing installed or built: both pictures when both pages are reached, and a non-zero exit that
names the step when a launcher does not reach one. The test build's launcher and the demo web UI
take a free port instead of 7860 (VELTRISCA_TEST_WEB_PORT, VELTRISCA_DEMO_PORT)."""
import os
import pathlib
import socket
import struct
import subprocess
import sys

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
LAUNCHER = os.environ.get("VELTRISCA_BIN", str(REPO / "build/dev/src/veltrisca"))
sys.path.insert(0, str(REPO / "scripts"))
from demo_shots import port_is_free  # noqa: E402  (the demo's own check, the one it relies on)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return struct.unpack(">II", data[16:24])


def run_demo(tmp_path, launcher, **env):
    port = free_port()
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "VELTRISCA_SCRIPTS")}
    environment.update(HOME=str(tmp_path / "home"), NO_AT_BRIDGE="1",
                       VELTRISCA_TEST_WEB_PORT=str(port), VELTRISCA_DEMO_PORT=str(port))
    environment.update(env)
    (tmp_path / "home").mkdir(exist_ok=True)
    done = subprocess.run([str(REPO / "scripts/run-demo.sh"), "--launcher", str(launcher),
                           "--screenshots", str(tmp_path / "shots")],
                          env=environment, capture_output=True, text=True, timeout=240)
    return done, port


def stand_in(tmp_path, body):
    path = tmp_path / "stand-in-launcher"
    path.write_text(f"#!/bin/sh\necho $$ > {tmp_path}/stand-in.pid\n{body}\n")
    path.chmod(0o755)
    return path


def test_the_demo_pictures_the_set_up_page_while_it_installs_then_the_web_ui(tmp_path):
    done, port = run_demo(tmp_path, LAUNCHER)
    assert done.returncode == 0, done.stdout + done.stderr
    wizard, web_ui = tmp_path / "shots/wizard.png", tmp_path / "shots/web-ui.png"
    assert f"screenshot: {wizard}" in done.stdout and f"screenshot: {web_ui}" in done.stdout
    assert png_size(wizard) == png_size(web_ui) == (1280, 900)
    assert wizard.read_bytes() != web_ui.read_bytes()
    # The installer went on after the picture, to its end.
    assert (tmp_path / "home/.veltrisca/env.json").exists()
    assert port_is_free(port), "the demo ends the web UI it started"


@pytest.mark.parametrize("launcher, env, step, says", [
    # Never shows the page: the installer never starts.
    ("exec sleep 300", {"VELTRISCA_DEMO_WIZARD_SECONDS": "3"}, "wizard", "waited 3 s for the installer"),
    ("exit 3", {}, "wizard", "the launcher ended (status 3)"),
    # The real launcher, waiting for a web UI on another port than the one web.py listens on:
    # the set-up page is reached, the web UI never is.
    (None, {"VELTRISCA_TEST_WEB_ATTEMPTS": "1", "VELTRISCA_DEMO_WEB_UI_SECONDS": "10"},
     "web-ui", "waited 10 s for the window to request the web UI"),
])
def test_a_page_not_reached_fails_the_demo_naming_the_step(tmp_path, launcher, env, step, says):
    if launcher is None:
        launcher_path = LAUNCHER
        env = dict(env, VELTRISCA_TEST_WEB_PORT=str(free_port()))
    else:
        launcher_path = stand_in(tmp_path, launcher)
    done, port = run_demo(tmp_path, launcher_path, **env)
    assert done.returncode == 1, done.stdout + done.stderr
    assert f"run-demo: step {step} failed: " in done.stderr
    assert says in done.stderr
    assert (tmp_path / "shots/wizard.png").exists() == (step == "web-ui")
    assert not (tmp_path / "shots/web-ui.png").exists()
    if launcher is not None:
        pid = int((tmp_path / "stand-in.pid").read_text())
        assert not pathlib.Path(f"/proc/{pid}").exists(), "the demo ends the launcher"
    assert port_is_free(port), "the demo ends the web UI the launcher started"
