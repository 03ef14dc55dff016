"""veltrisca.exe as the installer ships it (the windows tree's release build), run under Wine and
Xvfb beside the stand-in WebView2 runtime (tests/windows/standin/): what the launcher asks of
the runtime, and what it does with the runtime's events.

Each class is one launcher run whose tests look at successive parts of it, in file order;
runs that end the launcher (failures) are their own. Every test also fails when the launcher
called a method the stand-in does not implement (a stub logs it).

VELTRISCA_EXE: the executable; VELTRISCA_STANDIN_LOADER: the stand-in's WebView2Loader.dll;
VELTRISCA_WINEPREFIX: the suite's Wine prefix; VELTRISCA_DIST_DIR: the page's built files.
"""
import json
import os
import pathlib
import re
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).parent / "standin"))
from standin import Launcher, Xvfb  # noqa: E402

REPO = pathlib.Path(__file__).resolve().parents[2]
DIST = pathlib.Path(os.environ.get("VELTRISCA_DIST_DIR", REPO / "build/windows/dist"))
OUR_PAGE = "veltrisca://localhost/index.html"
FATAL = "eroare la pornirea aplicatiei Veltrisca: "


@pytest.fixture(scope="session")
def display():
    server = Xvfb()
    yield server.display
    server.stop()


class Runs:
    """Launchers started for a test or a class; each is ended at teardown, and none may have
    called a method the stand-in only stubs."""

    def __init__(self, folder, display):
        self.folder, self.display, self.started = folder, display, []

    def start(self, config=None, env=None):
        launcher = Launcher(self.folder / f"run-{len(self.started) + 1}", self.display, config,
                            env)
        self.started.append(launcher)
        return launcher

    def end(self):
        for launcher in self.started:
            launcher.kill()
        unexpected = [call for launcher in self.started for call in launcher.unexpected()]
        assert not unexpected, f"methods the stand-in does not implement were called: {unexpected}"


@pytest.fixture(scope="class")
def runs(tmp_path_factory, display):
    made = Runs(tmp_path_factory.mktemp("standin"), display)
    yield made
    made.end()


def first(entries, what):
    assert entries, f"no {what}"
    return entries[0]


def documented_events():
    """The runtime events of docs/windows.md's handler table, by their names."""
    text = (REPO / "docs/windows.md").read_text("utf-8")
    table = text[text.index("| Runtime event |"):]
    table = table[:table.index("\n\n")]
    names = set()
    for row in table.splitlines()[2:]:
        names.update(n for n in re.findall(r"`([A-Za-z0-9_]+)`", row.split("|")[1])
                     if re.fullmatch(r"[A-Z][a-z][A-Za-z]+", n))
    return names


def page_call(launcher, call_id, command, args=None, source=None, after=None):
    """Our page's bridge script posting a call; returns the log's number before it."""
    message = {"op": "message", "text": json.dumps({"id": call_id, "cmd": command,
                                                    "args": args or {}})}
    if source is not None:
        message["source"] = source
    return launcher.send(message)


def answers(launcher, call_id, after=0):
    found = []
    for entry in launcher.calls("ICoreWebView2::PostWebMessageAsString", after):
        reply = json.loads(entry["text"])
        if reply.get("id") == call_id:
            found.append(entry)
    return found


class TestStartUp:
    """Start-up as shipped, up to our page shown and answering."""

    @pytest.fixture(scope="class")
    def run(self, runs):
        launcher = runs.start()
        launcher.started()
        return launcher

    def test_the_environment_comes_first_on_a_single_threaded_apartment(self, run):
        log = run.log()
        assert log[0]["call"] == "GetAvailableCoreWebView2BrowserVersionString"
        create = log[1]
        assert create["call"] == "CreateCoreWebView2EnvironmentWithOptions"
        # No window of the process exists yet: a runtime that cannot start leaves none.
        assert create["top_level_windows"] == 0
        assert create["apartment"] == "STA"
        assert create["browser_folder"] is None
        assert create["user_data_folder"].endswith(r"\AppData\Local\ro.veltrisca.launcher\WebView2")
        # One web view, on the window, made once the environment's completion came.
        controllers = run.calls("ICoreWebView2Environment::CreateCoreWebView2Controller")
        assert [c["parent_is_window"] for c in controllers] == [True]
        completed = first([e for e in log if e.get("completed") ==
                           "CreateCoreWebView2EnvironmentWithOptions"], "environment completion")
        assert completed["n"] < controllers[0]["n"]

    def test_the_options_register_our_scheme_secure_with_its_origin(self, run):
        options = run.log()[1]["options"]
        assert options == {
            "target_version": "110.0.1587.40", "arguments": "", "language": "",
            "schemes": [{"name": "veltrisca", "secure": True, "authority": True,
                         "allowed_origins": ["veltrisca://localhost"]}]}

    def test_a_release_build_turns_off_zoom_status_bar_developer_tools_and_browser_keys(self, run):
        settings = {e["call"].split("::put_")[1]: e["value"] for e in run.log()
                    if e.get("call", "").startswith("ICoreWebView2Settings::put_")}
        assert settings == {"IsZoomControlEnabled": False, "IsStatusBarEnabled": False,
                            "AreDevToolsEnabled": False, "AreBrowserAcceleratorKeysEnabled": False,
                            "IsPinchZoomEnabled": False}

    def test_every_documented_event_is_registered_before_the_first_navigation(self, run):
        navigate = first(run.calls("ICoreWebView2::Navigate"), "navigation")
        registered = {e["call"].split("::add_")[1] for e in run.log()
                      if "::add_" in e.get("call", "") and e["n"] < navigate["n"]}
        wanted = documented_events() | {"WebResourceRequested"}
        assert len(wanted) >= 12, wanted  # the table was read
        assert wanted - registered == set()
        assert registered - wanted == set()

    def test_page_scripts_are_in_place_before_the_first_navigation(self, run):
        navigate = first(run.calls("ICoreWebView2::Navigate"), "navigation")
        assert navigate["uri"] == OUR_PAGE
        added = run.calls("ICoreWebView2::AddScriptToExecuteOnDocumentCreated")
        completed = [e for e in run.log() if e.get("completed") == "AddScriptToExecuteOnDocumentCreated"]
        assert len(added) == len(completed) >= 3
        assert max(e["n"] for e in completed) < navigate["n"]
        # Among them this backend's bridge, which talks to chrome.webview in our page alone.
        assert any("chrome.webview" in e["script"] and "location.protocol !== 'veltrisca:'"
                   in e["script"] for e in added)
        filters = run.calls("ICoreWebView2::AddWebResourceRequestedFilter")
        assert [(f["uri"], f["context"]) for f in filters] == [("veltrisca://localhost/*", 0)]
        assert filters[0]["n"] < navigate["n"]
        # The commit, reported by ContentLoading, follows the navigation's own steps.
        steps = [e["event"] for e in run.log() if e.get("event") in
                 ("NavigationStarting", "WebResourceRequested", "SourceChanged", "ContentLoading")]
        assert steps[:4] == ["NavigationStarting", "WebResourceRequested", "SourceChanged",
                             "ContentLoading"]

    @pytest.mark.parametrize("path, context, served, content_type", [
        ("/index.html", "document", "index.html", "text/html"),
        ("/", "document", "index.html", "text/html"),
        ("/assets/index-CFo2Iau-.js", "script", "assets/index-CFo2Iau-.js", "text/javascript"),
        ("/assets/index-oZZ3T4rh.css", "stylesheet", "assets/index-oZZ3T4rh.css", "text/css"),
        ("/no/such/file.png?x=1#y", "image", "index.html", "text/html"),
    ])
    def test_our_files_are_served_from_the_asset_table_byte_for_byte(self, run, path, context,
                                                                     served, content_type):
        after = run.send({"op": "request", "uri": "veltrisca://localhost" + path,
                          "context": context})
        entry = run.wait_for(lambda e: e.get("event") == "WebResourceRequested", after=after,
                             what=f"the request for {path}")
        run.wait_for(lambda e: e.get("event") == "body written" and e["of"] == entry["n"],
                     after=after)
        assert entry["status"] == 200
        assert entry["headers"] == (f"Content-Type: {content_type}\r\n"
                                    "Access-Control-Allow-Origin: veltrisca://localhost")
        assert run.body(entry) == (DIST / served).read_bytes()

    def test_a_call_of_our_page_is_answered_once(self, run):
        after = page_call(run, 7, "event.listen", {"event": "setup-log", "handler": 3})
        reply = run.wait_for(lambda e: e.get("call") == "ICoreWebView2::PostWebMessageAsString",
                             after=after, what="the answer")
        assert json.loads(reply["text"])["id"] == 7
        assert json.loads(reply["text"])["ok"] is True
        assert reply["document"] == OUR_PAGE
        run.settle()
        assert len(answers(run, 7, after)) == 1

    def test_closing_the_window_ends_the_launcher_with_status_0(self, run):
        assert run.close() == 0
        assert run.calls("ICoreWebView2Controller::Close")
