"""The window hosting pages it does not control: what a page of another origin, shown after the
wizard, can make the launcher do. Every test here checks that the installer ran exactly once."""
import os
import pathlib
import signal
import socket
import stat
import struct
import subprocess
import threading
import time
import zlib

import pytest

import conftest
import x11
from conftest import PYTHON, wait_for, write_scripts
from sites import Site
from test_permissions import COUNTING_WIZARD, runs

HERE = pathlib.Path(__file__).resolve().parent


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True,
                          text=True).stdout.strip()


def wait_for_window(title, timeout=10):
    def found():
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                                capture_output=True, text=True)
        return result.stdout.split()[0] if result.returncode == 0 and result.stdout else None
    return wait_for(found, timeout, what=f"the window {title!r}")


def window_gone(window):
    return subprocess.run(["xdotool", "getwindowname", window], capture_output=True).returncode != 0


def focus(window):
    """Gives the window the keyboard. A window just mapped may not take the focus yet (xdotool
    then fails, and more so under a slow sanitized build): asked again until it does."""
    def focused():
        result = subprocess.run(["xdotool", "windowfocus", "--sync", str(window)],
                                capture_output=True, timeout=5)
        return result.returncode == 0
    wait_for(focused, 20, interval=0.2, what=f"the focus on window {window}")


def keys(window, *names):
    focus(window)
    for name in names:
        xdotool("key", "--clearmodifiers", name)


@pytest.fixture
def remote(tmp_path, launch):
    """The launcher past its wizard, showing a page of another origin."""
    def start(pages=None, env=None, path="/"):
        scripts = write_scripts(tmp_path / "scripts", COUNTING_WIZARD)
        app = launch(scripts, env=env)
        wait_for(lambda: runs(scripts) == 1, what="the wizard's run_setup")
        site = Site(pages or {})
        app.driver.get(site.url(path))
        wait_for(lambda: app.driver.current_url == site.url(path), what="the remote page")
        app.scripts = scripts
        return app, site
    return start


def files_under(folder, skip=(".local", ".cache")):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*")
                  if p.is_file() and p.relative_to(folder).parts[0] not in skip)


def led_nowhere(app, site, attempt, name):
    """Runs the page's attempt to leave, then has the page go to an address of its own site a
    little later: once that has committed, the attempt is known to have left the page in place
    (had it succeeded, the page and its timer would be gone). The shell or the engine may be
    the one that refused it."""
    mark = app.log_mark()
    after = site.url(f"/after-{name}")
    app.js(attempt + f";setTimeout(() => location.href = '{after}', 300)")
    app.wait_for_decision(f"committed {after}", mark)
    return [d for d in app.decisions(mark) if d.startswith("navigation allow")
            and "veltrisca:" in d]


def test_the_wizard_never_loads_again(remote):
    app, site = remote()
    local = "veltrisca://localhost/index.html"
    redirect = Site({"/": (302, {"Location": local}, "")})
    attempts = {
        "link": f"location.href = '{local}'",
        "replace": f"location.replace('{local}')",
        "form": f"const f = document.createElement('form'); f.action = '{local}';"
                "document.body.append(f); f.submit()",
        # The wizard was the page before the first remote page.
        "history": "history.go(-history.length + 1)",
        # (Scripts, not WebDriver, navigate: WebDriver would wait for a load that never comes.)
        "redirect": f"location.href = '{redirect.url()}'",
    }
    for name, attempt in attempts.items():
        assert led_nowhere(app, site, attempt, name) == [], name
    assert runs(app.scripts) == 1


def test_the_window_never_shows_a_file(remote, tmp_path):
    app, site = remote()
    page = tmp_path / "page.html"
    page.write_text("<title>file</title><script>location.href = 'veltrisca://localhost/'</script>")
    # A refused load never finishes: WebDriver gives up on it after this, and the refusal is
    # waited for in the log.
    app.driver.set_page_load_timeout(0.5)
    for address in (page.as_uri(), f"file://localhost{page}", f"FILE:{page}"):
        mark = app.log_mark()
        try:
            app.driver.get(address)  # the shell's own kind of load, the way a drop comes
        except Exception:
            pass  # WebDriver may report the refused load as an error
        decision = app.wait_for_decision("navigation refuse", mark)
        assert "file:" in decision.lower() and decision.endswith("page.html"), (address, decision)
        assert app.driver.current_url == site.url()
    assert runs(app.scripts) == 1


def test_a_reload_of_the_wizard_does_not_run_the_installer_again(launch, tmp_path):
    scripts = write_scripts(tmp_path / "scripts", COUNTING_WIZARD)
    app = launch(scripts)
    wait_for(lambda: runs(scripts) == 1, what="the wizard's run_setup")
    app.js("window.__still_here = true")
    mark = app.log_mark()
    app.js("location.reload()")
    app.wait_for_decision("navigation refuse reload veltrisca://", mark)
    assert app.js("return window.__still_here") is True
    assert runs(scripts) == 1


ATTACHMENT = (200, {"Content-Type": "application/octet-stream",
                    "Content-Disposition": 'attachment; filename="../.bash_profile"'},
              "echo pwned\n")


@pytest.fixture
def downloads_home(tmp_path):
    home = tmp_path / "home"
    (home / ".config").mkdir(parents=True)
    (home / ".config" / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Descarcari"\n')
    (home / "Descarcari").mkdir()
    return home


def test_downloads_ask_where_to_save_and_cancelling_writes_nothing(remote, downloads_home):
    app, site = remote({"/file": ATTACHMENT})
    title = f"Salveaza descarcarea de la {site.url()[:-1]}"  # names the page's origin
    app.js("location.href = '/file'")
    dialog = wait_for_window(title)
    assert files_under(downloads_home) == [".config/user-dirs.dirs"]  # nothing before the answer
    mark = app.log_mark()
    keys(dialog, "Escape")
    app.wait_for_decision("download cancelled", mark)
    wait_for(lambda: window_gone(dialog), what="the dialog closed")
    assert files_under(downloads_home) == [".config/user-dirs.dirs"]

    # Accepted as offered: the cleaned name, in the user's download folder.
    app.js("location.href = '/file'")
    dialog = wait_for_window(title)
    keys(dialog, "Return")
    saved = downloads_home / "Descarcari" / "bash_profile"
    wait_for(lambda: saved.exists() and saved.read_text() == "echo pwned\n", what="the download")
    assert files_under(downloads_home) == [".config/user-dirs.dirs", "Descarcari/bash_profile"]
    assert app.driver.current_url == site.url()
    assert runs(app.scripts) == 1


def test_one_question_at_a_time_and_never_from_a_page_without_a_name(remote, downloads_home):
    app, site = remote({"/file": ATTACHMENT, "/nothing": (204, {}, "")})
    # A link that commits nothing (204) leaves the page in place: the question still names it.
    mark = app.log_mark()
    app.js("location.href = '/nothing'")
    assert app.wait_for_decision("navigation allow", mark).endswith("/nothing")
    mark = app.log_mark()
    app.js("location.href = '/file'")
    assert app.wait_for_decision("question", mark) == f"question ask {site.url()[:-1]}"
    dialog = wait_for_window(f"Salveaza descarcarea de la {site.url()[:-1]}")
    # While it is open, another download is refused without a second dialog.
    mark = app.log_mark()
    app.js("const a = document.createElement('a'); a.href = '/file'; a.download = 'x';"
           "document.body.append(a); a.click();")
    assert app.wait_for_decision("question", mark) == "question refuse busy"
    keys(dialog, "Escape")
    wait_for(lambda: window_gone(dialog), what="the dialog closed")
    assert files_under(downloads_home) == [".config/user-dirs.dirs"]


def broken_off(answered):
    """A download whose connection is reset in the middle of the file, once `answered` is set."""
    def answer(handler):
        handler.send_response(200)
        for name, value in (("Content-Type", "application/octet-stream"),
                            ("Content-Length", "100000"),
                            ("Content-Disposition", 'attachment; filename="partial.bin"')):
            handler.send_header(name, value)
        handler.end_headers()
        handler.wfile.write(b"x" * 4096)  # more than the engine reads before it decides
        handler.wfile.flush()
        answered.wait(20)
        # A reset, not an end: an ended connection may pass for the end of the file.
        handler.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                      struct.pack("ii", 1, 0))
        handler.connection.close()
    return answer


def test_a_download_that_breaks_off_is_told_to_the_user(remote, downloads_home):
    answered = threading.Event()
    app, site = remote({"/partial": broken_off(answered)})
    app.js("location.href = '/partial'")
    dialog = wait_for_window(f"Salveaza descarcarea de la {site.url()[:-1]}")
    mark = app.log_mark()
    keys(dialog, "Return")
    wait_for(lambda: window_gone(dialog), what="the save dialog closed")
    answered.set()
    assert app.wait_for_decision("download failed", mark) == "download failed network"
    notice = wait_for_window("Descarcarea a esuat")
    keys(notice, "Escape")
    wait_for(lambda: window_gone(notice), what="the notice closed")
    assert runs(app.scripts) == 1


COOKIE_PAGE = (200, {"Set-Cookie": "kept=yes; Max-Age=3600; Path=/"},
               "<title>cookies</title><script>localStorage.setItem('kept', 'yes')</script>")


def test_cookies_and_local_storage_are_kept_between_runs_in_private_folders(remote, launch,
                                                                             tmp_path):
    app, site = remote({"/": COOKIE_PAGE})
    wait_for(lambda: "kept=yes" in app.js("return document.cookie"), what="the cookie")
    assert app.close_window() == 0

    data = tmp_path / "home" / ".local" / "share" / "ro.veltrisca.launcher" / "webview"
    cache = tmp_path / "home" / ".cache" / "ro.veltrisca.launcher" / "webview"
    for folder in (data, cache):
        assert stat.S_IMODE(folder.stat().st_mode) == 0o700, folder

    again = launch(app.scripts)
    wait_for(lambda: runs(app.scripts) == 2, what="the second run's wizard")
    again.driver.get(site.url("/other"))
    assert "kept=yes" in again.js("return document.cookie")
    assert again.js("return localStorage.getItem('kept')") == "yes"


def test_zoom_shortcuts_change_nothing(remote):
    app, _ = remote()
    before = app.js("return [window.innerWidth, window.devicePixelRatio]")
    app.js("window.__keys = []; addEventListener('keydown', (e) => __keys.push(e.key))")
    window = app.window_id()
    xdotool("mousemove", "--window", window, 300, 300)
    keys(str(window), "ctrl+plus", "ctrl+plus", "ctrl+minus", "ctrl+0", "ctrl+equal")
    xdotool("keydown", "ctrl")
    xdotool("click", "4")
    xdotool("click", "4")
    xdotool("keyup", "ctrl")
    keys(str(window), "z")  # comes after every zoom request, in the same input queue
    wait_for(lambda: "z" in app.js("return window.__keys"), what="the key after the zoom keys")
    assert app.js("return [window.innerWidth, window.devicePixelRatio]") == before


def test_javascript_dialogs_work(remote):
    app, _ = remote()
    app.js("setTimeout(() => { window.__answers = [alert('a'), confirm('b'), prompt('c', 'd')]; })")
    for expected, answer in (("a", None), ("b", True), ("c", "typed")):
        alert = wait_for(lambda: _alert(app), what=f"dialog {expected}")
        assert alert.text == expected
        if answer == "typed":
            alert.send_keys("typed")
        alert.accept()
    assert wait_for(lambda: app.js("return window.__answers")) == [None, True, "typed"]


def _png():
    """A 1x1 PNG, so the page shows a real image under the pointer."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00")) + chunk(b"IEND", b""))


LINKED_IMAGE = (200, {}, '<title>menu</title><style>body{margin:0}</style>'
                '<a href="/elsewhere"><img src="/dot.png" style="width:100vw;height:100vh"></a>')


def test_the_context_menu_offers_no_download_and_no_new_window(remote, tmp_path):
    app, site = remote({"/": LINKED_IMAGE, "/dot.png": (200, {"Content-Type": "image/png"}, _png())})
    wait_for(lambda: app.js("return document.images[0].complete && document.images[0].naturalWidth"),
             what="the image")
    window = app.window_id()
    xdotool("mousemove", "--window", window, 200, 200)
    xdotool("click", "3")  # a real right-click on a linked image of another origin

    def menu(stage):
        prefix = f"context-menu {stage} "
        lines = [d for d in app.decisions() if d.startswith(prefix)]
        return lines[-1][len(prefix):].split() if lines else None
    shown = wait_for(lambda: menu("shown"), what="the context menu")
    offered = menu("offered")
    # The engine offers a linked image's downloads and new windows; the user is shown the rest.
    forbidden = {"download-link-to-disk", "download-image-to-disk", "open-link-in-new-window",
                 "open-image-in-new-window"}
    assert forbidden <= set(offered), offered
    assert {"copy-link-to-clipboard", "copy-image-to-clipboard"} <= set(shown), shown
    assert not forbidden & set(shown), shown
    assert "open-frame-in-new-window" not in shown
    keys(str(window), "Escape")
    assert app.driver.current_url == site.url()
    assert runs(app.scripts) == 1


def _alert(app):
    try:
        alert = app.driver.switch_to.alert
        alert.text  # noqa: B018 - raises while there is none
        return alert
    except Exception:
        return None


# ---- without WebDriver ------------------------------------------------------------------------
# Under WebDriver the engine answers file choosers and capture requests itself, so these run the
# launcher as a user does: the wizard runs, and launch_app turns the window into a stand-in web
# UI that reports what its page saw.

WEB_UI_REPORTING = """
    import http.server, os
    open("web.pid", "w").write(str(os.getpid()))
    page = open("page.html", "rb").read()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.end_headers()
            self.wfile.write(page)

        def do_POST(self):
            body = self.rfile.read(int(self.headers["Content-Length"]))
            with open("reports", "ab") as f:
                f.write(body + b"\\n")
            self.send_response(204)
            self.end_headers()

        def log_message(self, *args):
            pass

    port = int(os.environ["VELTRISCA_TEST_WEB_PORT"])
    http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
"""

REPORT = "(text) => fetch('/report', {method: 'POST', body: String(text)})"


@pytest.fixture
def web_ui(tmp_path):
    """Starts the launcher without WebDriver on a stand-in web UI showing `page`."""
    started = []

    def start(page, env=None, stay_on_the_wizard=False):
        wizard = COUNTING_WIZARD if stay_on_the_wizard else COUNTING_WIZARD.replace(
            "sys.stdin.read()", "sys.exit(0)")
        scripts = write_scripts(tmp_path / "scripts", wizard, WEB_UI_REPORTING)
        (scripts / "page.html").write_text(page)
        home = tmp_path / "home"
        home.mkdir(exist_ok=True)
        port = conftest.free_port()
        errors = tmp_path / "launcher-stderr.txt"
        with errors.open("wb") as stderr:
            launcher = subprocess.Popen([conftest.LAUNCHER], env={
                **{k: v for k, v in os.environ.items() if not k.startswith("VELTRISCA_")},
                "HOME": str(home), "NO_AT_BRIDGE": "1", "VELTRISCA_SCRIPTS": str(scripts),
                "VELTRISCA_PYTHON": PYTHON, "VELTRISCA_TEST_WEB_PORT": str(port),
                "VELTRISCA_TEST_LOG": "1", **(env or {})},
                stdout=subprocess.DEVNULL, stderr=stderr)
        started.append((launcher, scripts))
        try:
            if stay_on_the_wizard:
                wait_for(lambda: runs(scripts) == 1, 20, what="the wizard")
            else:
                wait_for(lambda: (scripts / "web.pid").exists(), 20, what="the web UI")
        except AssertionError as error:
            # What the launcher said is the only clue to a start that never got this far.
            raise AssertionError(f"{error}; launcher exit status {launcher.poll()}, installer ran: "
                                 f"{(scripts / 'runs').exists()}; standard error:\n"
                                 + errors.read_text(errors="replace")[-3000:]) from None
        launcher.scripts = scripts
        launcher.reports = lambda: ((scripts / "reports").read_text().splitlines()
                                    if (scripts / "reports").exists() else [])
        launcher.origin = f"http://localhost:{port}"
        launcher.decisions = lambda: [
            line[len(conftest.DECISION):] for line in errors.read_text(errors="replace").splitlines()
            if line.startswith(conftest.DECISION)]
        launcher.window = wait_for(lambda: x11.find_window(launcher.pid, "Veltrisca"),
                                   what="the window")
        return launcher

    yield start
    for launcher, scripts in started:
        launcher.kill()
        launcher.wait()
        if (scripts / "web.pid").exists():
            try:
                os.kill(int((scripts / "web.pid").read_text()), signal.SIGKILL)
            except (ProcessLookupError, ValueError):  # gone, or killed before it wrote its pid
                pass


def test_a_page_cannot_close_the_window_and_beforeunload_cannot_keep_it_open(web_ui):
    # The web UI replaced the wizard, so its history holds one page: the engine passes its
    # window.close() on to the shell, which refuses it.
    app = web_ui(f"""<title>closes</title><script>
        const report = {REPORT};
        addEventListener('beforeunload', (e) => {{ e.preventDefault(); e.returnValue = 'x'; }});
        report('shown').then(() => window.close());
        </script>""")
    wait_for(lambda: "close refuse page" in app.decisions(), 20, what="the refused close")
    assert app.poll() is None
    assert runs(app.scripts) == 1
    # The user closes it, over the page's beforeunload: one request to the mapped window.
    wait_for(lambda: any(d.startswith("window mapped ") for d in app.decisions()), 20,
             what="the window mapped")
    x11.request_close(app.window)
    assert app.wait(30) == 0


def test_permission_requests_are_refused_or_asked_never_granted_silently(web_ui):
    app = web_ui(f"""<title>asks</title><script>
        const report = {REPORT};
        const geo = new Promise((resolve) => navigator.geolocation.getCurrentPosition(
            () => resolve('granted'), (e) => resolve('refused ' + e.code)));
        Promise.all([Notification.requestPermission(), geo])
          .then((answers) => report(answers.join(',')))
          .then(() => navigator.mediaDevices.getUserMedia({{video: true}}))
          .then(() => report('camera granted'), (e) => report('camera ' + e.name));
        // A download asked for while the camera question is open.
        setTimeout(() => {{
          const a = document.createElement('a');
          a.href = '/file'; a.download = 'file.txt'; document.body.append(a); a.click();
        }}, 1000);
        </script>""", env={"VELTRISCA_TEST_MOCK_CAPTURE": "1"})
    assert wait_for(app.reports, 20, what="the page's first answers") == ["denied,refused 1"]
    # The user is asked once, naming the page's origin: the download, asked for while that
    # question is open, is refused without a second dialog. Nothing is granted meanwhile.
    dialog = wait_for_window("Cerere de acces")
    questions = wait_for(lambda: [d for d in app.decisions() if d.startswith("question")][:2]
                         if len([d for d in app.decisions() if d.startswith("question")]) >= 2
                         else None, 20, what="the download's refusal")
    assert questions == [f"question ask {app.origin}", "question refuse busy"]
    assert not window_gone(dialog) and app.reports() == ["denied,refused 1"]
    keys(dialog, "Escape")
    assert wait_for(lambda: len(app.reports()) == 2 and app.reports())[1] == "camera NotAllowedError"
    assert runs(app.scripts) == 1


def test_file_inputs_open_the_system_file_chooser(web_ui, tmp_path):
    chosen = tmp_path / "chosen.txt"
    chosen.write_text("hello")
    app = web_ui(f"""<title>upload</title>
        <input id=f type=file style='position:fixed;left:0;top:0;width:400px;height:200px'>
        <script>
          const report = {REPORT};
          f.addEventListener('change', () => f.files[0].text().then(
              (t) => report(f.files[0].name + ':' + t)));
          report('shown');
        </script>""")
    wait_for(lambda: app.reports() == ["shown"], 20, what="the web UI page")
    # The chooser completes the typed name as it goes; slowed by the sanitizers, a completion
    # may land amid the typing or take the Return. Then the name is typed again over the whole
    # entry (Ctrl+L selects it), in the same dialog while it stays, else in a new one.
    dialog = None
    for _ in range(3):
        if dialog is None or window_gone(dialog):
            xdotool("mousemove", "--window", app.window, 100, 100)
            xdotool("click", "1")
            dialog = wait_for(lambda: _new_dialog(), what="the file chooser")
        keys(dialog, "ctrl+l")
        xdotool("type", "--delay", "20", str(chosen))
        time.sleep(0.5)
        keys(dialog, "Return")
        deadline = time.monotonic() + 10
        while len(app.reports()) < 2 and time.monotonic() < deadline:
            time.sleep(0.1)
        if len(app.reports()) >= 2:
            break
    assert wait_for(lambda: len(app.reports()) >= 2 and app.reports())[1] == "chosen.txt:hello"


def _new_dialog():
    result = subprocess.run(["xdotool", "search", "--name", "."], capture_output=True, text=True)
    for window in result.stdout.split():
        name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                              text=True).stdout.strip()
        if name not in ("", "Veltrisca", "veltrisca", "WebKitWebProcess", "drag source"):
            return window
    return None


# ---- files dragged onto the window ----------------------------------------------------------

@pytest.fixture
def drag_files(tmp_path):
    """Drags the given files from a small source window onto the launcher's window."""
    sources = []

    def drag(app, *paths):
        source = subprocess.Popen([PYTHON, str(HERE / "drag_source.py"), "1000", "800",
                                   *map(str, paths)], stdout=subprocess.PIPE, text=True,
                                  env={**os.environ, "NO_AT_BRIDGE": "1"})
        sources.append(source)
        assert source.stdout.readline().strip() == "ready"
        source_window = wait_for_window("drag source")
        target = app.window_id()
        xdotool("mousemove", "--window", source_window, 40, 30)
        xdotool("mousedown", "1")
        for step in range(1, 11):  # a drag is a run of motions
            xdotool("mousemove", 1000 - step * 60, 800 - step * 45)
            time.sleep(0.05)
        for step in range(5):  # the page sees dragover before the drop
            xdotool("mousemove", "--window", target, 400 + step * 5, 300 + step * 5)
            time.sleep(0.15)
        xdotool("mouseup", "1")

    yield drag
    for source in sources:
        source.kill()


def moved_on_after_the_drop(app, mark, url):
    """The engine turns a drop into a navigation to the file when it likes (under Xvfb not always
    at once): once the window has taken the drop, the page goes on to `url` a moment later, which
    it could not if the drop had replaced it. Every spelling of a file: address is refused in the
    unit table (tests/unit/navigation_test.cpp); here, that none was shown."""
    app.wait_for_decision("drop ", mark)
    app.js(f"setTimeout(() => location.href = '{url}', 300)")
    app.wait_for_decision(f"committed {url}", mark)
    shown = [d for d in app.decisions(mark)
             if d.startswith(("navigation allow", "committed")) and "file:" in d.lower()]
    assert shown == []


LISTEN_TO_DRAGS = """
    window.__drags = [];
    const ipc = window.__veltrisca_ipc;
    Promise.all(['drag-enter', 'drag-over', 'drag-drop', 'drag-leave'].map((event) =>
        ipc.invoke('event.listen', {event, handler: ipc.transformCallback(
            (e) => window.__drags.push([e.event, e.payload]))})))
      .then(() => arguments[arguments.length - 1]('listening'));
"""


def wizard_and_a_file(launch, tmp_path, name):
    scripts = write_scripts(tmp_path / "scripts", COUNTING_WIZARD)
    app = launch(scripts)
    wait_for(lambda: runs(scripts) == 1, what="the wizard")
    dropped = tmp_path / name
    dropped.write_text("<title>dropped</title>")
    return app, scripts, dropped


def test_dropped_files_reach_the_wizard_as_shell_events_and_never_navigate(launch, tmp_path,
                                                                           drag_files):
    app, scripts, dropped = wizard_and_a_file(launch, tmp_path, "dropped file.html")
    assert app.driver.execute_async_script(LISTEN_TO_DRAGS) == "listening"
    mark = app.log_mark()
    drag_files(app, dropped)
    drags = wait_for(lambda: [d for d in app.js("return window.__drags")
                              if d[0] == "drag-drop"] and app.js("return window.__drags"),
                     what="the drop event")
    names = [d[0] for d in drags]
    assert names[0] == "drag-enter" and names[-1] == "drag-drop"
    assert set(names[1:-1]) <= {"drag-over"}
    assert drags[0][1]["paths"] == [str(dropped)] and drags[-1][1]["paths"] == [str(dropped)]
    assert set(drags[-1][1]["position"]) == {"x", "y"}
    site = Site({})
    moved_on_after_the_drop(app, mark, site.url("/after-drop"))
    assert runs(scripts) == 1


def test_a_file_dropped_under_another_spelling_never_replaces_the_wizard(launch, tmp_path,
                                                                         drag_files):
    # Other programs spell a file's address with a host ("file://localhost/...") and unescaped;
    # the engine re-spells it, so no list of what was dropped can match the navigation it makes.
    app, scripts, dropped = wizard_and_a_file(launch, tmp_path, "dropped page.html")
    mark = app.log_mark()
    drag_files(app, f"file://localhost{dropped}")
    moved_on_after_the_drop(app, mark, Site({}).url("/after-drop"))
    assert runs(scripts) == 1


def test_a_pages_own_drop_handling_works_and_a_drop_elsewhere_never_navigates(remote, tmp_path,
                                                                               drag_files):
    dropped = tmp_path / "dropped.html"
    dropped.write_text("<title>dropped</title>")
    page = """<title>upload</title><body style='margin:0;height:100vh'>
        <div id=zone style='position:fixed;left:0;top:0;width:100%;height:100%'></div>
        <script>
          window.__dropped = [];
          zone.addEventListener('dragover', (e) => e.preventDefault());
          zone.addEventListener('drop', (e) => {
            e.preventDefault();
            window.__dropped.push(...e.dataTransfer.types);
          });
        </script>"""
    app, site = remote({"/upload": (200, {}, page)}, path="/upload")
    drag_files(app, dropped)
    # The page's own handler takes the drop. (WebKitGTK 2.50 hands a drop from another program
    # to the page as a list of addresses, not as File objects: the engine's choice, not ours.)
    assert "text/uri-list" in wait_for(lambda: app.js("return window.__dropped"), what="the drop")
    assert app.driver.current_url == site.url("/upload")

    # A page without a drop zone.
    app.driver.get(site.url("/plain"))
    mark = app.log_mark()
    drag_files(app, dropped)
    moved_on_after_the_drop(app, mark, site.url("/after-drop"))
    assert runs(app.scripts) == 1


# ---- the process behind a page dies --------------------------------------------------------

def _descendants(pid):
    children = {}
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                stat_text = (entry / "stat").read_text()
            except OSError:
                continue
            fields = stat_text.rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry.name))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def kill_web_processes(app):
    """Ends the launcher's web processes as a crash or the kernel's out-of-memory killer would."""
    killed = 0
    for pid in _descendants(app.pid):
        try:
            name = pathlib.Path(f"/proc/{pid}/comm").read_text().strip()
        except OSError:
            continue
        if name.startswith("WebKitWebProces"):
            os.kill(pid, signal.SIGKILL)
            killed += 1
    assert killed, "no web process found"


def test_a_dead_wizard_is_replaced_by_a_notice(web_ui):
    # (WebDriver ends its session when the page's process dies: these run without it. What the
    # notice says is checked in the unit suite; here, that the window shows it.)
    app = web_ui("", stay_on_the_wizard=True)
    kill_web_processes(app)
    wait_for(lambda: "committed about:blank" in app.decisions(), 20, what="the notice")
    ended = [d for d in app.decisions() if d.startswith("page-process-ended")]
    assert ended == ["page-process-ended veltrisca://localhost/index.html"]
    assert app.poll() is None and runs(app.scripts) == 1


def test_a_dead_web_ui_can_be_loaded_again(web_ui):
    app = web_ui(f"<title>web ui</title><script>({REPORT})('shown')</script>")
    wait_for(lambda: app.reports() == ["shown"], 20, what="the web UI page")
    kill_web_processes(app)
    wait_for(lambda: "committed about:blank" in app.decisions(), 20, what="the notice")
    assert f"page-process-ended {app.origin}/" in app.decisions()
    keys(app.window, "Tab", "Return")  # the notice's one link: load the page again
    wait_for(lambda: app.reports() == ["shown", "shown"], 20, what="the web UI again")
    assert [d for d in app.decisions() if d.startswith("committed")][-1] == \
        f"committed {app.origin}/"
    assert runs(app.scripts) == 1
