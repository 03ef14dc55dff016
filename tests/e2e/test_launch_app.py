"""launch_app in the real window: from the wizard to a stand-in web UI.

The dev build waits on the test's own port (VELTRISCA_TEST_WEB_PORT) where the product uses 7860."""
import os
import signal
import socket
import subprocess
import urllib.request

import pytest

import conftest
from conftest import PYTHON, process_alive, wait_for, write_scripts

# Writes the settings file naming another interpreter (a link to this one), as a real
# installer would, and succeeds.
WIZARD_WRITING_SETTINGS = """
    import json, os, pathlib, sys
    home = pathlib.Path.home() / ".veltrisca"
    home.mkdir(exist_ok=True)
    link = pathlib.Path("settings-python").resolve()
    if not link.exists():
        link.symlink_to(sys.executable)
    (home / "env.json").write_text(json.dumps({"python": str(link)}))
    print("settings written", flush=True)
"""

# Serves one page on the web port naming the program it was started as; optionally floods its output.
WEB_UI = """
    import http.server, os, sys, threading
    open("web.pid", "w").write(str(os.getpid()))
    program = open("/proc/self/cmdline", "rb").read().split(b"\\0")[0].decode()
    FLOOD_MB = int(os.environ.get("FIXTURE_FLOOD_MB", "0"))

    def flood():
        chunk = b"x" * 1023 + b"\\n"
        for _ in range(FLOOD_MB * 1024):
            sys.stdout.buffer.write(chunk)
            sys.stderr.buffer.write(chunk[:100] + b"\\n")
        sys.stdout.flush()
        open("flood-done", "w").close()

    class Page(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with open("requests", "a") as f:
                f.write(self.path + "\\n")
            # The page says when it has loaded, so tests wait for that instead of polling the
            # window's address while it navigates.
            body = (f"<title>fixture web ui</title><p id=program>{program}</p>"
                    "<script>addEventListener('load', () => fetch('/loaded'))</script>").encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.end_headers()
            self.wfile.write(body)
        def log_message(self, *args):
            sys.stderr.write("request\\n")

    port = int(os.environ["VELTRISCA_TEST_WEB_PORT"])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Page)
    if FLOOD_MB:
        threading.Thread(target=flood, daemon=True).start()
    server.serve_forever()
"""


@pytest.fixture
def web_ui_scripts(tmp_path):
    scripts = write_scripts(tmp_path / "scripts", WIZARD_WRITING_SETTINGS, WEB_UI)
    yield scripts
    pid_file = scripts / "web.pid"
    if pid_file.exists():
        try:
            os.kill(int(pid_file.read_text()), signal.SIGKILL)
        except (ProcessLookupError, ValueError):  # gone, or killed before it wrote its pid
            pass


def _wait_for_web_ui(app, scripts):
    """The window has loaded the web UI: its page asked for /loaded once loaded."""
    requests = scripts / "requests"
    wait_for(lambda: requests.exists() and "/loaded" in requests.read_text().split(), timeout=30,
             what="the web UI's page")
    app.wait_for_decision(f"committed http://localhost:{app.web_port}/")


def _on_web_ui(app):
    return app.driver.current_url.startswith(f"http://localhost:{app.web_port}")


def test_full_flow_ends_in_the_web_ui_started_by_the_settings_interpreter(launch, web_ui_scripts):
    app = launch(web_ui_scripts)
    _wait_for_web_ui(app, web_ui_scripts)
    assert app.driver.current_url == f"http://localhost:{app.web_port}/"
    assert app.driver.title == "fixture web ui"
    # The installer ran with VELTRISCA_PYTHON, the web UI with the settings file's interpreter.
    assert app.js("return document.getElementById('program').textContent") == \
        str(web_ui_scripts / "settings-python")
    # The wizard was replaced in the history, not pushed under the web UI.
    app.driver.back()
    assert _on_web_ui(app)


def test_web_ui_flooding_its_output_keeps_serving(launch, web_ui_scripts):
    app = launch(web_ui_scripts, env={"FIXTURE_FLOOD_MB": "40"})
    _wait_for_web_ui(app, web_ui_scripts)
    wait_for(lambda: (web_ui_scripts / "flood-done").exists(), timeout=60, what="the flood")
    with urllib.request.urlopen(f"http://127.0.0.1:{app.web_port}/", timeout=5) as response:
        assert b"fixture web ui" in response.read()


def test_web_ui_outlives_the_launcher(launch, web_ui_scripts):
    app = launch(web_ui_scripts)
    _wait_for_web_ui(app, web_ui_scripts)
    assert app.close_window() == 0
    pid = int((web_ui_scripts / "web.pid").read_text())
    assert process_alive(pid)
    socket.create_connection(("127.0.0.1", app.web_port), timeout=2).close()


def test_web_ui_that_dies_at_once_times_out_on_the_wizard(launch, tmp_path):
    # The readiness wait runs its full course, shortened to 8 attempts (the unit tests check the
    # product's 80 of 250 ms).
    scripts = write_scripts(tmp_path / "scripts", "print('ok')", "raise SystemExit('boom')")
    app = launch(scripts, env={"VELTRISCA_TEST_WEB_ATTEMPTS": "8"})
    app.wait_for_status("Gata! Pornesc aplicatia...")
    app.wait_for_status("A aparut o eroare la instalare.", timeout=60)
    assert app.text("err") == "web.py nu a pornit pe :7860"
    assert app.driver.current_url == "veltrisca://localhost/index.html"
    assert app.log_lines()[2:] == ["ok"]  # the web UI's own error output never reaches the page


# Listens on [::1]:PORT as another account, standing in for someone else's server on an address
# that `localhost` resolves to.
OTHER_USERS_LISTENER = """
import socket, sys
s = socket.socket(socket.AF_INET6)
s.bind(("::1", int(sys.argv[1])))
s.listen()
print("ready", flush=True)
sys.stdin.read()
"""


def test_another_accounts_listener_on_localhost_keeps_the_window_on_the_wizard(launch,
                                                                              web_ui_scripts):
    if os.geteuid() != 0:
        pytest.skip("listening as another account needs root")
    port = conftest.free_port()
    other = subprocess.Popen([PYTHON, "-c", OTHER_USERS_LISTENER, str(port)],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                             user=65534, group=65534)
    try:
        if other.stdout.readline().strip() != "ready":
            pytest.skip("no IPv6 loopback here")
        # Our web UI answers on 127.0.0.1 and the readiness wait finds it; the window must still
        # not go to a localhost whose ::1 is someone else's.
        app = launch(web_ui_scripts, env={"VELTRISCA_TEST_WEB_PORT": str(port)})
        app.wait_for_status("A aparut o eroare la instalare.", timeout=30)
        assert app.text("err") == "pe :7860 asculta programul altui utilizator; nu deschid pagina"
        assert app.driver.current_url == "veltrisca://localhost/index.html"
        assert not any(d.startswith("committed http") for d in app.decisions())
    finally:
        other.kill()
        other.wait()


# As another account: binds [::1]:PORT asking to reuse the address (and, with a third argument,
# the port too), as a server of theirs that wants the web UI's requests would, and listens.
REUSING_SERVER = """
import socket, sys
s = socket.socket(socket.AF_INET6)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
if len(sys.argv) > 2:
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
try:
    s.bind(("::1", int(sys.argv[1])))
    s.listen()
    print("taken")
except OSError as error:
    print(error.strerror)
"""


def _another_account_can_listen_on_ipv6_localhost(port):
    """Whether another account's server, with either reuse option, could take [::1]:port."""
    said = [subprocess.run([PYTHON, "-c", REUSING_SERVER, str(port), *extra], user=65534,
                           group=65534, capture_output=True, text=True, timeout=10).stdout.strip()
            for extra in ([], ["reuse-port"])]
    assert said[0] == said[1], said  # both options give the same answer
    return said[0] == "taken"


def _needs_root_and_ipv6_loopback():
    if os.geteuid() != 0:
        pytest.skip("a server of another account needs root")
    try:
        with socket.socket(socket.AF_INET6) as s:
            s.bind(("::1", 0))
    except OSError:
        pytest.skip("no IPv6 loopback here")


def _launch_on(start, scripts, port):
    app = start(scripts, env={"VELTRISCA_TEST_WEB_PORT": str(port)})
    app.web_port = port
    return app


def test_after_the_launch_another_account_cannot_take_localhost_until_the_launcher_exits(
        launch, web_ui_scripts):
    _needs_root_and_ipv6_loopback()
    port = conftest.free_port()
    assert _another_account_can_listen_on_ipv6_localhost(port)  # nothing holds it yet
    app = _launch_on(launch, web_ui_scripts, port)
    # The window loaded the web UI: the engine went past the held ::1 to 127.0.0.1.
    _wait_for_web_ui(app, web_ui_scripts)
    assert not _another_account_can_listen_on_ipv6_localhost(port)
    app.quit()
    wait_for(lambda: _another_account_can_listen_on_ipv6_localhost(port),
             what="the hold to end with the launcher")


def test_a_second_launcher_shows_the_running_web_ui_and_holds_localhost_after_the_first_exits(
        tmp_path, web_ui_scripts):
    _needs_root_and_ipv6_loopback()
    port = conftest.free_port()
    # A web.py of its own that finds the port taken and ends; the window must show the first.
    second_scripts = write_scripts(tmp_path / "second-scripts", WIZARD_WRITING_SETTINGS, WEB_UI)
    launchers = []

    def start(scripts, env):
        folder = tmp_path / f"launcher-{len(launchers) + 1}"
        folder.mkdir()
        launchers.append(conftest.Launcher(folder, scripts, env))
        return launchers[-1]

    try:
        first = _launch_on(start, web_ui_scripts, port)
        _wait_for_web_ui(first, web_ui_scripts)
        second = _launch_on(start, second_scripts, port)
        second.wait_for_decision(f"committed http://localhost:{port}/", timeout=30)
        wait_for(lambda: (web_ui_scripts / "requests").read_text().split().count("/loaded") == 2,
                 what="the first web UI's page in the second window")
        assert not (second_scripts / "requests").exists()
        second_web_ui = int(wait_for(lambda: (second_scripts / "web.pid").exists()
                                     and (second_scripts / "web.pid").read_text()))
        wait_for(lambda: not process_alive(second_web_ui), what="the second web.py to end")
        first_pid = first.pid
        first.quit()
        wait_for(lambda: not process_alive(first_pid), what="the first launcher to end")
        assert not _another_account_can_listen_on_ipv6_localhost(port)  # the second's own hold
    finally:
        for launcher in launchers:
            launcher.quit()
        pid_file = second_scripts / "web.pid"
        if pid_file.exists() and process_alive(int(pid_file.read_text())):
            os.kill(int(pid_file.read_text()), signal.SIGKILL)
    wait_for(lambda: _another_account_can_listen_on_ipv6_localhost(port),
             what="the hold to end with the last launcher")
