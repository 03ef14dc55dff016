"""The launcher as its users get it: the Debian package unpacked into a temporary root (as
dpkg would lay it out, without installing it on this machine) and run from there.

scripts/test-package.sh builds the packages first: build/packages/ holds the default package (the
demo scripts, the system's python3), build/packages-vendor/ one built with a vendor's scripts
folder and private interpreter. VELTRISCA_PACKAGES and VELTRISCA_VENDOR_PACKAGES override them.
"""
import json
import os
import pathlib
import re
import signal
import socket
import subprocess
import time

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
WEB_PORT = 7860


def _identity():
    identity = json.loads((REPO / "config/app.json").read_text("utf-8"))["identity"]
    # The package's name as the build derives it from the product's name.
    name = re.sub(r"[^a-z0-9]+", "-", identity["product"].lower()).strip("-")
    return {"product": identity["product"], "version": identity["version"],
            "id": identity["id"], "name": name}


IDENTITY = _identity()


def _package_folder(variable, default):
    return pathlib.Path(os.environ.get(variable, REPO / default))


def _one(folder, pattern):
    found = sorted(folder.glob(pattern))
    if len(found) != 1:
        pytest.skip(f"expected one {pattern} in {folder}, found {len(found)}: "
                    "build the packages with scripts/test-package.sh (or scripts/package.sh)")
    return found[0]


@pytest.fixture(scope="session")
def deb():
    return _one(_package_folder("VELTRISCA_PACKAGES", "build/packages"), "*.deb")


@pytest.fixture(scope="session")
def tarball():
    return _one(_package_folder("VELTRISCA_PACKAGES", "build/packages"), "*.tar.gz")


@pytest.fixture(scope="session")
def vendor_deb():
    return _one(_package_folder("VELTRISCA_VENDOR_PACKAGES", "build/packages-vendor"), "*.deb")


def extract(deb_file, root):
    root.mkdir(parents=True, exist_ok=True)
    subprocess.run(["dpkg-deb", "-x", str(deb_file), str(root)], check=True)
    return root


@pytest.fixture(scope="session")
def installed(deb, tmp_path_factory):
    """The default package unpacked once, for the tests that only read it."""
    return extract(deb, tmp_path_factory.mktemp("root"))


def app_dir(root):
    return root / "usr/lib" / IDENTITY["name"]


# --- running it ---------------------------------------------------------------------------------

def port_is_free(port):
    """Nothing listens on it (connections left in TIME_WAIT do not count)."""
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.1)


def x_windows_of(pid):
    """(WM_CLASS, title) of every X window that the process put on the screen."""
    from Xlib import X, display  # python3-xlib; imported here so file checks run without it

    screen = display.Display()
    try:
        pid_atom = screen.intern_atom("_NET_WM_PID")
        name_atom = screen.intern_atom("_NET_WM_NAME")
        found = []
        for window in screen.screen().root.query_tree().children:
            owner = window.get_full_property(pid_atom, X.AnyPropertyType)
            if owner is None or owner.value[0] != pid:
                continue
            title = window.get_full_property(name_atom, X.AnyPropertyType)
            title = title.value.decode("utf-8") if title is not None else None
            found.append((window.get_wm_class(), title))
        return found
    finally:
        screen.close()


class Run:
    """One launcher started as a user would: no test variables, HOME of its own, the system's
    programs on PATH, and the web UI's request log as the only addition."""

    def __init__(self, program, folder):
        self.home = folder / "home"
        self.home.mkdir(parents=True)
        self.request_log = folder / "requests.jsonl"
        self.output = folder / "launcher.out"
        env = {key: value for key, value in os.environ.items()
               if not key.startswith("VELTRISCA_")}
        env.update(HOME=str(self.home), PATH="/usr/bin:/bin", NO_AT_BRIDGE="1",
                   VELTRISCA_DEMO_REQUEST_LOG=str(self.request_log))
        with open(self.output, "wb") as out:
            self.process = subprocess.Popen([str(program)], cwd=folder, env=env,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=out)

    def requests(self):
        if not self.request_log.exists():
            return []
        text = self.request_log.read_text("utf-8")
        return [json.loads(line) for line in text.splitlines(keepends=True) if line.endswith("\n")]

    def wait_for_web_ui(self, timeout=180):
        """The web UI's first request for its page: the wizard succeeded and the window moved on."""
        def first_request():
            if self.process.poll() is not None:
                raise AssertionError(f"the launcher ended with {self.process.returncode}: "
                                     + self.output.read_text("utf-8", "replace"))
            pages = [entry for entry in self.requests() if entry["path"] == "/"]
            return pages[0] if pages else None
        return wait_for(first_request, timeout, "the web UI's first request")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        # The launcher leaves the web UI running by design; the test does not.
        for pid in {entry["pid"] for entry in self.requests()}:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        wait_for(lambda: port_is_free(WEB_PORT), 15, "the web UI to release its port")


@pytest.fixture
def start(tmp_path):
    """start(program, folder) -> Run; every run is stopped, and its web UI with it."""
    if not port_is_free(WEB_PORT):
        pytest.skip(f"port {WEB_PORT} is in use on this machine; the installed launcher's "
                    "web UI needs it")
    if not os.environ.get("DISPLAY"):
        pytest.skip("no X display: run under xvfb-run (scripts/test-package.sh does)")
    runs = []

    def run(program, folder):
        folder.mkdir(parents=True, exist_ok=True)
        runs.append(Run(program, folder))
        return runs[-1]

    yield run
    for started in runs:
        started.stop()
