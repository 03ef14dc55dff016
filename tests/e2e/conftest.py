"""Drives the real launcher in a real window (under Xvfb) through WebKitWebDriver.

Each test gets its own home folder and its own scripts folder, whose wizard.py and web.py are
small stand-ins written by the test: the launcher never runs the real companions here.
"""
import json
import os
import pathlib
import re
import signal
import socket
import subprocess
import sys
import textwrap
import threading
import time

import pytest
from selenium import webdriver
from selenium.webdriver.webkitgtk.options import Options

import x11

HERE = pathlib.Path(__file__).resolve().parent
LAUNCHER = os.environ.get("VELTRISCA_BIN", str(HERE.parents[1] / "build/dev/src/veltrisca"))
WRAPPER = str(HERE / "run_launcher.sh")
DRIVER = "/usr/bin/WebKitWebDriver"
PYTHON = sys.executable  # Debian's interpreter: the one that has selenium
# Set by the sanitizer build's test run. WebDriver drops the launcher's standard error, so the
# wrapper keeps it in a file, and each test fails if its launchers' sanitizers reported anything.
SANITIZED = bool(os.environ.get("VELTRISCA_SANITIZED"))
SANITIZER_REPORT = re.compile(r"^==\d+==ERROR: |: runtime error: ", re.MULTILINE)
# What the test build logs of its decisions on a page's requests (VELTRISCA_TEST_LOG): a test
# waits for the refusal itself rather than sleeping and then finding that nothing happened.
DECISION = "veltrisca-test: "

# A stand-in installer that prints one line and then waits for input that never comes, so the
# page stays in its installing state for as long as a test needs.
IDLE_WIZARD = """
import sys
print("fixture: waiting", flush=True)
sys.stdin.read()
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_is_free(port):
    """Nothing listens on it (connections left in TIME_WAIT do not count)."""
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def wait_for(predicate, timeout=10.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def write_scripts(folder, wizard=IDLE_WIZARD, web=None):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "wizard.py").write_text(textwrap.dedent(wizard))
    if web is not None:
        (folder / "web.py").write_text(textwrap.dedent(web))
    return folder


def start_driver(env):
    """WebKitWebDriver on a free port. The port is found free and then handed over, so another
    process may take it in between: the driver then exits at once, and another port is tried."""
    for _ in range(5):
        port = free_port()
        service = subprocess.Popen([DRIVER, f"--port={port}"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: not port_is_free(port) or service.poll() is not None,
                     what="WebKitWebDriver")
        except AssertionError:
            service.kill()
            raise
        if service.poll() is None:
            return service, port
    raise AssertionError("WebKitWebDriver did not start on any port")


class Launcher:
    """One launcher process driven through WebDriver."""

    count = 0

    def __init__(self, tmp_path, scripts, env=None):
        self.home = tmp_path / "home"
        self.home.mkdir(exist_ok=True)
        Launcher.count += 1
        self.exit_file = tmp_path / f"exit-status-{Launcher.count}"
        self.pid_file = tmp_path / f"launcher-pid-{Launcher.count}"
        # The dev build's launcher waits for the web UI on this port instead of 7860, and the
        # stand-in web UIs (and the demo web.py) listen on it.
        self.web_port = free_port()
        process_env = {k: v for k, v in os.environ.items()
                       if k not in ("VELTRISCA_SCRIPTS", "VELTRISCA_PYTHON")}
        process_env.update(
            HOME=str(self.home),
            NO_AT_BRIDGE="1",
            VELTRISCA_REAL_BIN=LAUNCHER,
            VELTRISCA_EXIT_FILE=str(self.exit_file),
            VELTRISCA_PID_FILE=str(self.pid_file),
            VELTRISCA_SCRIPTS=str(scripts),
            VELTRISCA_PYTHON=PYTHON,
            VELTRISCA_TEST_WEB_PORT=str(self.web_port),
            VELTRISCA_DEMO_PORT=str(self.web_port),
            VELTRISCA_TEST_LOG="1",
            VELTRISCA_STDERR_FILE=str(launcher_stderr_file(tmp_path)),
        )
        self.log = launcher_stderr_file(tmp_path)
        process_env.update(env or {})
        for key in [k for k, v in process_env.items() if v is None]:
            del process_env[key]
        self.service, port = start_driver(process_env)
        options = Options()
        options.binary_location = WRAPPER
        options.set_capability("browserName", "veltrisca")
        self.driver = self._connect(port, options)
        self.driver.set_script_timeout(60)

    def _connect(self, port, options):
        """The WebDriver session; a launcher that ends first (WebKitWebDriver would wait for it
        for ever) fails the test with what it said."""
        outcome = {}

        def connect():
            try:
                outcome["driver"] = webdriver.Remote(command_executor=f"http://127.0.0.1:{port}",
                                                     options=options)
            except Exception as error:  # reported below, on the test's thread
                outcome["error"] = error

        thread = threading.Thread(target=connect, daemon=True)
        thread.start()
        deadline = time.monotonic() + 60
        while thread.is_alive():
            thread.join(0.1)
            if thread.is_alive() and (self.exit_file.exists() or time.monotonic() > deadline):
                self.service.kill()
                thread.join(10)
                said = self.log.read_text(errors="replace")[-3000:] if self.log.exists() else ""
                raise AssertionError("the launcher ended or stalled before WebDriver reached it; "
                                     f"standard error:\n{said}")
        if "error" in outcome:
            raise outcome["error"]
        return outcome["driver"]

    # --- the page -------------------------------------------------------------------
    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def text(self, element_id):
        return self.js("return document.getElementById(arguments[0]).textContent", element_id)

    def log_lines(self):
        text = self.text("log")
        assert text == "" or text.endswith("\n")
        return text.split("\n")[:-1]

    def wait_for_status(self, status, timeout=20):
        wait_for(lambda: self.text("step") == status, timeout, what=f"status {status!r}")

    def invoke(self, command, args=None):
        """Calls a command through the page's bridge: ("ok", value) or ("err", reason)."""
        return self.driver.execute_async_script(
            """const done = arguments[arguments.length - 1];
               window.__veltrisca_ipc.invoke(arguments[0], arguments[1]).then(
                 (v) => done(["ok", v]), (e) => done(["err", e]));""",
            command, args or {})

    # --- the shell's decisions ---------------------------------------------------------
    def log_mark(self):
        """Where the log ends now: decisions after it are the ones a later step caused."""
        return self.log.stat().st_size if self.log.exists() else 0

    def decisions(self, since=0):
        data = self.log.read_bytes()[since:] if self.log.exists() else b""
        return [line[len(DECISION):] for line in data.decode(errors="replace").splitlines()
                if line.startswith(DECISION)]

    def wait_for_decision(self, prefix, since=0, timeout=20):
        """The first decision logged after `since` that starts with `prefix`."""
        try:
            found = wait_for(lambda: [d for d in self.decisions(since) if d.startswith(prefix)],
                             timeout, what=f"the decision {prefix!r}")
        except AssertionError as error:
            raise AssertionError(f"{error}; decided since: {self.decisions(since)}") from None
        return found[0]

    # --- the process ----------------------------------------------------------------
    @property
    def pid(self):
        return int(wait_for(lambda: self.pid_file.exists() and self.pid_file.read_text().strip(),
                            what="the launcher's pid"))

    def window_id(self):
        return wait_for(lambda: x11.find_window(self.pid, "Veltrisca"), what="the window")

    def exit_status(self, timeout=10):
        return int(wait_for(lambda: self.exit_file.exists() and self.exit_file.read_text().strip(),
                            timeout, what="launcher exit"))

    def close_window(self):
        """Closes the window as a user does, through the window manager's close request, sent
        once the toolkit has the window on screen."""
        self.wait_for_decision("window mapped ")
        x11.request_close(self.window_id())
        return self.exit_status(timeout=20)

    def quit(self):
        try:
            self.driver.quit()
        except Exception:
            pass
        # A page cannot close the window, and neither can WebDriver: the launcher is ended here.
        if self.pid_file.exists() and not self.exit_file.exists():
            try:
                os.kill(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        self.service.terminate()
        try:
            self.service.wait(10)
        except subprocess.TimeoutExpired:
            self.service.kill()


def launcher_stderr_file(tmp_path):
    return tmp_path / "launcher-stderr"


def fail_on_sanitizer_reports(tmp_path):
    stderr = launcher_stderr_file(tmp_path)
    text = stderr.read_text(errors="replace") if stderr.exists() else ""
    found = SANITIZER_REPORT.search(text)
    if found:
        pytest.fail("the launcher's sanitizer reported:\n" + text[found.start():][:20000],
                    pytrace=False)


@pytest.fixture
def launch(tmp_path):
    started = []

    def start(scripts=None, env=None):
        scripts = scripts or write_scripts(tmp_path / "scripts")
        launcher = Launcher(tmp_path, scripts, env)
        started.append(launcher)
        return launcher

    yield start
    for launcher in started:
        launcher.quit()
    fail_on_sanitizer_reports(tmp_path)


def process_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[1][0] != "Z"
    except OSError:
        return False


def read_json(path):
    return json.loads(pathlib.Path(path).read_text())
