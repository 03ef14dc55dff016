"""End-to-end checks of the demo companion scripts against what the launcher requires of them.

Run with the interpreter the scripts are meant for, e.g. /usr/bin/python3 -m pytest.
"""

import html
import json
import os
import socket
import subprocess
import sys
import time
import urllib.request
from pathlib import Path

SCRIPTS = Path(__file__).resolve().parents[2] / "python"
PYTHON = sys.executable
TIMEOUT = 120


def run_script(*args, env=None, timeout=TIMEOUT):
    return subprocess.run(
        [PYTHON, *args],
        cwd=SCRIPTS,
        env=env,
        stdin=subprocess.DEVNULL,
        capture_output=True,
        timeout=timeout,
    )


def env_with(**overrides):
    env = dict(os.environ)
    env.update(overrides)
    return env


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until_listening(port, child, deadline_seconds=30):
    deadline = time.monotonic() + deadline_seconds
    while time.monotonic() < deadline:
        if child.poll() is not None:
            raise AssertionError(f"web.py ended early with code {child.returncode}")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.25):
                return
        except OSError:
            time.sleep(0.1)
    raise AssertionError(f"web.py did not listen on 127.0.0.1:{port}")


def output_lines(raw):
    # The launcher splits at line feeds and carriage returns alike.
    text = raw.decode("utf-8")
    return [line for line in text.replace("\r", "\n").split("\n") if line]


def test_wizard_install_prepares_env_and_reuses_it(tmp_path):
    env = env_with(HOME=str(tmp_path))

    first = run_script("wizard.py", "--install", env=env)
    assert first.returncode == 0, first.stderr.decode("utf-8", "replace")
    lines = output_lines(first.stdout)
    assert len(lines) >= 3
    assert b"\r" in first.stdout, "the progress line is rewritten with carriage returns"
    assert first.stdout.endswith(b"\n")

    settings_file = tmp_path / ".veltrisca" / "env.json"
    settings = json.loads(settings_file.read_bytes().decode("utf-8"))
    python = Path(settings["python"])
    assert python.is_absolute() and python.exists()
    prefix = subprocess.run(
        [str(python), "-c", "import sys; print(sys.prefix)"],
        capture_output=True,
        timeout=TIMEOUT,
        check=True,
    )
    assert Path(prefix.stdout.decode().strip()) == tmp_path / ".veltrisca" / "venv"

    marker = tmp_path / ".veltrisca" / "venv" / "pyvenv.cfg"
    created = marker.stat().st_mtime_ns
    second = run_script("wizard.py", "--install", env=env)
    assert second.returncode == 0, second.stderr.decode("utf-8", "replace")
    assert marker.stat().st_mtime_ns == created, "the existing environment is reused"
    assert json.loads(settings_file.read_bytes().decode("utf-8")) == settings
    assert not list(settings_file.parent.glob(".env-*")), "no temporary file is left behind"


def test_wizard_without_install_prints_usage(tmp_path):
    result = run_script("wizard.py", env=env_with(HOME=str(tmp_path)))
    assert result.returncode == 2
    assert b"--install" in result.stderr + result.stdout
    assert not (tmp_path / ".veltrisca").exists()


def test_web_serves_its_page_and_a_second_instance_fails(tmp_path):
    port = free_port()
    request_log = tmp_path / "requests.jsonl"
    env = env_with(VELTRISCA_DEMO_PORT=str(port), VELTRISCA_DEMO_REQUEST_LOG=str(request_log))
    with open(tmp_path / "web.err", "wb") as errors:
        child = subprocess.Popen(
            [PYTHON, "web.py"],
            cwd=SCRIPTS,
            env=env,
            stdin=subprocess.PIPE,
            stdout=subprocess.DEVNULL,
            stderr=errors,
        )
    try:
        wait_until_listening(port, child)
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=10) as response:
            assert response.status == 200
            assert response.headers.get_content_type() == "text/html"
            page = response.read().decode("utf-8")
        assert "Veltrisca" in page
        assert html.escape(PYTHON) in page
        [entry] = [json.loads(line) for line in request_log.read_text("utf-8").splitlines()]
        assert entry["path"] == "/" and entry["pid"] == child.pid
        assert entry["user_agent"].startswith("Python-urllib/")
        assert Path(entry["cwd"]) == SCRIPTS

        second = run_script("web.py", env=env, timeout=30)
        assert second.returncode != 0
        message = second.stderr.decode("utf-8")
        assert str(port) in message and "ocupat" in message
        assert child.poll() is None, "the first instance keeps serving"
    finally:
        child.kill()
        child.wait(timeout=30)
