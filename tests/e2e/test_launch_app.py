"""launch_app in the real window: from the wizard to a stand-in web UI.

The dev build waits on the test's own port (VELTRISCA_TEST_WEB_PORT) where the product uses 7860."""
import os
import signal
import socket
import urllib.request

import pytest

from conftest import process_alive, wait_for, write_scripts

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
            body = f"<title>fixture web ui</title><p id=program>{program}</p>".encode()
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
        except ProcessLookupError:
            pass


def _on_web_ui(app):
    return app.driver.current_url.startswith(f"http://localhost:{app.web_port}")


def test_full_flow_ends_in_the_web_ui_started_by_the_settings_interpreter(launch, web_ui_scripts):
    app = launch(web_ui_scripts)
    wait_for(lambda: _on_web_ui(app), timeout=30, what="the web UI")
    assert app.driver.current_url == f"http://localhost:{app.web_port}/"
    wait_for(lambda: app.driver.title == "fixture web ui", what="web UI page")
    # The installer ran with VELTRISCA_PYTHON, the web UI with the settings file's interpreter.
    assert app.js("return document.getElementById('program').textContent") == \
        str(web_ui_scripts / "settings-python")
    # The wizard was replaced in the history, not pushed under the web UI.
    app.driver.back()
    assert _on_web_ui(app)


def test_web_ui_flooding_its_output_keeps_serving(launch, web_ui_scripts):
    app = launch(web_ui_scripts, env={"FIXTURE_FLOOD_MB": "40"})
    wait_for(lambda: _on_web_ui(app), timeout=30, what="the web UI")
    wait_for(lambda: (web_ui_scripts / "flood-done").exists(), timeout=60, what="the flood")
    with urllib.request.urlopen(f"http://127.0.0.1:{app.web_port}/", timeout=5) as response:
        assert b"fixture web ui" in response.read()


def test_web_ui_outlives_the_launcher(launch, web_ui_scripts):
    app = launch(web_ui_scripts)
    wait_for(lambda: _on_web_ui(app), timeout=30, what="the web UI")
    assert app.close_window() == 0
    pid = int((web_ui_scripts / "web.pid").read_text())
    assert process_alive(pid)
    socket.create_connection(("127.0.0.1", app.web_port), timeout=2).close()


def test_web_ui_that_dies_at_once_times_out_on_the_wizard(launch, tmp_path):
    # The one slow test: the readiness wait runs its full course (80 pauses of 250 ms).
    scripts = write_scripts(tmp_path / "scripts", "print('ok')", "raise SystemExit('boom')")
    app = launch(scripts)
    app.wait_for_status("Gata! Pornesc aplicatia...")
    app.wait_for_status("A aparut o eroare la instalare.", timeout=60)
    assert app.text("err") == "web.py nu a pornit pe :7860"
    assert app.driver.current_url == "veltrisca://localhost/index.html"
    assert app.log_lines()[2:] == ["ok"]  # the web UI's own error output never reaches the page
