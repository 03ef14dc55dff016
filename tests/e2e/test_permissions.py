"""What pages may call: the wizard page gets its grants, every other page gets refusals."""
import subprocess
import os
import stat

import pytest

from conftest import PYTHON, wait_for, write_scripts
from sites import Site

# Counts its own runs, then waits, so a test can tell whether anything started it again.
COUNTING_WIZARD = """
    import sys
    with open("runs", "a") as f:
        f.write("run\\n")
    print("ready", flush=True)
    sys.stdin.read()
"""

SHELL_OPERATIONS = ["shell.execute", "shell.spawn", "shell.kill", "shell.stdin_write", "shell.open"]


def runs(scripts):
    path = scripts / "runs"
    return len(path.read_text().splitlines()) if path.exists() else 0


@pytest.fixture
def counting(tmp_path, launch):
    scripts = write_scripts(tmp_path / "scripts", COUNTING_WIZARD)
    app = launch(scripts)
    wait_for(lambda: runs(scripts) == 1, what="the page's own run_setup")
    return app, scripts


@pytest.fixture
def server():
    s = Site({})
    yield s
    s.close()


def execute_args(server_port, marker):
    code = (f"import urllib.request; open({str(marker)!r}, 'w');"
            f"urllib.request.urlopen('http://127.0.0.1:{server_port}/pwned')")
    return {"program": PYTHON, "args": ["-c", code], "cmd": PYTHON,
            "path": "file:///bin/sh", "pid": 1, "buffer": "x", "options": {}}


def test_wizard_page_gets_its_grants_and_nothing_of_the_child_process_facility(
        counting, server, tmp_path):
    app, scripts = counting
    ok, listener = app.invoke("event.listen", {"event": "probe", "handler": 999})
    assert ok == "ok"
    assert app.invoke("event.unlisten", {"event": "probe", "eventId": listener}) == ["ok", None]
    marker = tmp_path / "process-started"
    for command in SHELL_OPERATIONS:
        assert app.invoke(command, execute_args(server.port, marker)) == \
            ["err", f"Command {command} not allowed by ACL"]
    for command, args in [("window.set_size", {"width": 400, "height": 300}),
                          ("window.set_position", {"x": 10, "y": 10}),
                          ("window.close", {}), ("window.destroy", {}),
                          ("window.set_title", {"title": "x"}),
                          ("opener.open_path", {"path": "/bin/sh"})]:
        assert app.invoke(command, args) == ["err", f"Command {command} not allowed by ACL"]
    assert app.invoke("window.title") == ["ok", "Veltrisca"]
    assert app.invoke("window.inner_size") == ["ok", {"width": 900, "height": 680}]
    assert app.invoke("app.name") == ["ok", "Veltrisca"]
    assert app.invoke("app.version") == ["ok", "0.1.0"]
    assert app.invoke("window.get_all_windows") == ["ok", ["main"]]
    assert app.invoke("window.is_resizable") == ["ok", True]
    assert app.invoke("webview.get_all_webviews") == ["ok", [{"label": "main", "windowLabel": "main"}]]
    assert app.invoke("path.join", {"paths": ["/a", "b/../c", "d.txt"]}) == ["ok", "/a/c/d.txt"]
    assert app.invoke("path.extname", {"path": "/x/y.tar.gz"}) == ["ok", "gz"]
    ok, image = app.invoke("image.new", {"rgba": [255, 0, 0, 255] * 6, "width": 3, "height": 2})
    assert ok == "ok"
    assert app.invoke("image.size", {"rid": image}) == ["ok", {"width": 3, "height": 2}]
    assert app.invoke("resources.close", {"rid": image}) == ["ok", None]
    assert app.invoke("image.size", {"rid": image}) == ["err", "no such image"]
    assert app.invoke("opener.open_url", {"url": "file:///etc/passwd"}) == \
        ["err", "Not allowed to open url file:///etc/passwd"]
    assert not marker.exists() and "/pwned" not in server.requests
    assert runs(scripts) == 1
    assert app.driver.title == "Veltrisca"


def test_a_remote_page_in_the_main_window_gets_refusals_only(counting, tmp_path):
    app, scripts = counting
    marker = tmp_path / "process-started"
    attack = Site({})
    try:
        app.driver.get(attack.url("/attack"))
        assert app.driver.current_url == attack.url("/attack")
        commands = ["run_setup", "launch_app", "window.title", "event.listen", "app.name",
                    "opener.open_url", "webview.toggle_devtools"] + SHELL_OPERATIONS
        for command in commands:
            args = dict(execute_args(attack.port, marker), url="https://example.org",
                        event="setup-log", handler=1)
            assert app.invoke(command, args) == ["err", f"Command {command} not allowed by ACL"]

        # No message handler is visible to the page's own scripts.
        assert app.js("return typeof (window.webkit && window.webkit.messageHandlers"
                      " && window.webkit.messageHandlers.veltrisca)") == "undefined"
        # The local origin can be neither fetched nor framed nor navigated to.
        fetched = app.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('veltrisca://localhost/index.html').then((r) => r.text())
              .then((t) => done('read ' + t.length), (e) => done('refused'));""")
        assert fetched == "refused"
        mark = app.log_mark()
        app.js("""const f = document.createElement('iframe');
                  f.src = 'veltrisca://localhost/index.html'; document.body.append(f);
                  setTimeout(() => {
                    window.location.href = 'veltrisca://localhost/index.html';
                    setTimeout(() => location.href = '/after', 300);
                  }, 300);""")
        # The page went on to its own next address: neither the frame nor the navigation to
        # the wizard took it anywhere else first.
        app.wait_for_decision(f"committed {attack.url('/after')}", mark)
        assert not [d for d in app.decisions(mark) if d.startswith("navigation allow")
                    and "veltrisca:" in d]
        assert runs(scripts) == 1               # no framed or navigated wizard ran run_setup
        assert not marker.exists() and "/pwned" not in attack.requests
    finally:
        attack.close()


def test_new_windows_never_open_and_blank_target_links_do_nothing(counting, tmp_path):
    app, scripts = counting
    assert app.js("return window.open('about:blank')") is None
    app.js("""const a = document.createElement('a');
              a.id = 'out'; a.href = 'https://example.org/'; a.target = '_blank';
              a.textContent = 'out'; document.body.append(a);
              a.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true}));""")
    # The click goes to the child-process facility's script, which cancels it and asks the shell
    # to open the address: that refusal is the last thing the click causes.
    app.wait_for_decision("call refuse shell.open")
    assert len(app.driver.window_handles) == 1
    assert app.driver.current_url == "veltrisca://localhost/index.html"


def _recording_handler(tmp_path):
    """Makes a script the desktop's default handler for web and mail addresses."""
    record = tmp_path / "opened"
    handler = tmp_path / "handler.sh"
    handler.write_text(f'#!/bin/sh\necho "$1" >> {record}\n')
    handler.chmod(handler.stat().st_mode | stat.S_IEXEC)
    apps = tmp_path / "data" / "applications"
    apps.mkdir(parents=True)
    (apps / "recorder.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Recorder\n"
        f"Exec={handler} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
        "x-scheme-handler/mailto;inode/directory;\n")
    config = tmp_path / "config"
    config.mkdir()
    (config / "mimeapps.list").write_text(
        "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
        "x-scheme-handler/https=recorder.desktop\nx-scheme-handler/mailto=recorder.desktop\n"
        "inode/directory=recorder.desktop\n")
    env = {"XDG_DATA_HOME": str(tmp_path / "data"), "XDG_CONFIG_HOME": str(config)}
    return record, env


def _handled(record):
    """The lines the handler has finished writing: `>>` creates the file before echo writes to it."""
    text = record.read_text() if record.exists() else ""
    return text[:text.rfind("\n") + 1].splitlines()


def test_modified_clicks_on_outbound_links_go_to_the_system_handler(launch, tmp_path):
    record, env = _recording_handler(tmp_path)
    scripts = write_scripts(tmp_path / "scripts", COUNTING_WIZARD)
    app = launch(scripts, env=env)
    wait_for(lambda: runs(scripts) == 1, what="the page")
    # Revealing an item: the file manager over D-Bus when there is one, else its folder opened.
    folder = tmp_path / "reveal"
    folder.mkdir()
    (folder / "item.txt").touch()
    assert app.invoke("opener.reveal_item_in_dir", {"path": str(folder / "item.txt")}) == ["ok", None]
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        wait_for(lambda: _handled(record), what="the folder opened")
        assert _handled(record) == [str(folder)]  # %u of a local file is its path
        record.unlink()
    app.js("""for (const [id, href, target] of [['plain', 'https://example.org/plain', ''],
                                                 ['blank', 'https://example.org/blank', '_blank'],
                                                 ['mail', 'mailto:a@example.org', ''],
                                                 ['last', 'https://example.org/last', '']]) {
                const a = document.createElement('a');
                a.id = id; a.href = href; a.target = target; a.textContent = id;
                document.body.append(a);
              }
              const click = (id, init) => document.getElementById(id).dispatchEvent(
                  new MouseEvent('click', Object.assign({bubbles: true, cancelable: true}, init)));
              const cancelled = document.getElementById('plain');
              cancelled.addEventListener('click', (e) => { if (e.detail === 7) e.preventDefault(); });
              click('blank', {ctrlKey: true});              // _blank: nothing at all
              click('plain', {ctrlKey: true, detail: 7});   // already cancelled: left alone
              click('plain', {ctrlKey: true, altKey: true});// Alt held: left alone
              click('plain', {ctrlKey: true, button: 1});   // not the primary button
              click('plain', {shiftKey: true});             // opened
              click('mail', {ctrlKey: true});               // opened
              click('last', {shiftKey: true});              // opened, after all the others
           """)
    app.wait_for_decision("open allow https://example.org/last")
    assert [d for d in app.decisions() if d.startswith("open ")] == [
        "open allow https://example.org/plain", "open allow mailto:a@example.org",
        "open allow https://example.org/last"]
    wait_for(lambda: len(_handled(record)) >= 3, what="the handler")
    # The clicks left alone keep the web view's own behaviour; only these three were handed over.
    assert sorted(_handled(record)) == \
        ["https://example.org/last", "https://example.org/plain", "mailto:a@example.org"]


def test_menus_work_in_the_window(counting):
    app, _ = counting
    events = app.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const ipc = window.__veltrisca_ipc;
        window.menuEvents = [];
        const handler = ipc.transformCallback((e) => window.menuEvents.push(e.payload));
        ipc.invoke('event.listen', {event: 'menu', handler}).then(() => done('listening'));""")
    assert events == "listening"
    ok, menu = app.invoke("menu.new", {"items": [
        {"text": "Fisier", "id": "file", "items": [
            {"text": "Iesire", "id": "quit", "accelerator": "<Primary>q"}]},
        {"text": "Jurnal", "id": "log", "checked": True},
    ]})
    assert ok == "ok"
    ok, items = app.invoke("menu.items", {"rid": menu})
    assert [(i["id"], i["kind"]) for i in items] == [("file", "submenu"), ("log", "check")]
    log_item = items[1]["rid"]
    assert app.invoke("menu.set_checked", {"rid": log_item, "checked": False}) == ["ok", None]
    assert app.invoke("menu.is_checked", {"rid": log_item}) == ["ok", False]
    assert app.invoke("menu.set_text", {"rid": log_item, "text": "Istoric"}) == ["ok", None]
    assert app.invoke("menu.text", {"rid": log_item}) == ["ok", "Istoric"]
    ok, image = app.invoke("image.new", {"rgba": [255, 255, 255, 255] * 4, "width": 2, "height": 2})
    assert app.invoke("menu.set_icon", {"rid": log_item, "icon": image}) == ["ok", None]
    assert app.invoke("menu.set_icon", {"rid": log_item, "icon": 99999}) == ["err", "no such image"]
    assert app.invoke("menu.set_text", {"rid": log_item, "text": "Jurnal"}) == ["ok", None]
    assert app.invoke("menu.text", {"rid": log_item}) == ["ok", "Jurnal"]
    assert app.invoke("menu.remove_at", {"rid": menu, "position": 1}) == ["ok", log_item]
    assert app.invoke("menu.get", {"rid": menu, "id": "log"}) == ["ok", None]

    assert app.invoke("menu.set_as_window_menu", {"rid": menu}) == ["ok", None]
    wait_for(lambda: app.invoke("webview.webview_size")[1]["height"] < 680, what="the menu bar")
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Veltrisca$"],
                            capture_output=True, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    subprocess.run(["xdotool", "key", "--window", window, "ctrl+q"], check=True)
    wait_for(lambda: app.js("return window.menuEvents") == ["quit"], what="the menu event")


def test_tray_icons_are_kept_by_id(counting):
    app, _ = counting
    ok, image = app.invoke("image.new", {"rgba": [122, 162, 247, 255] * 256, "width": 16, "height": 16})
    ok, menu = app.invoke("menu.new", {"items": [{"text": "Deschide", "id": "open"}]})
    ok, tray = app.invoke("tray.new", {"id": "veltrisca", "icon": image, "menu": menu,
                                       "tooltip": "Veltrisca"})
    assert ok == "ok", tray
    assert tray["id"] == "veltrisca"
    assert app.invoke("tray.get_by_id", {"id": "veltrisca"}) == ["ok", tray]
    assert app.invoke("tray.new", {"id": "veltrisca"}) == \
        ["err", "a tray icon with id veltrisca exists"]
    assert app.invoke("tray.set_tooltip", {"rid": tray["rid"], "tooltip": "x"}) == ["ok", None]
    assert app.invoke("tray.set_visible", {"rid": tray["rid"], "visible": False}) == ["ok", None]
    assert app.invoke("tray.set_icon", {"rid": tray["rid"], "icon": 99999}) == \
        ["err", "no such image"]
    assert app.invoke("tray.remove_by_id", {"id": "veltrisca"}) == ["ok", True]
    assert app.invoke("tray.get_by_id", {"id": "veltrisca"}) == ["ok", None]
