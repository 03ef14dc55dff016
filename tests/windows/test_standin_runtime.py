"""veltrisca.exe as the installer ships it (the windows tree's release build), run under Wine and
Xvfb beside the stand-in WebView2 runtime (tests/windows/standin/): what the launcher asks of
the runtime, and what it does with the runtime's events.

Each class is one launcher run whose tests look at successive parts of it, in file order;
runs that end the launcher (failures) are their own. Every test also fails when the launcher
called a method the stand-in does not implement (a stub logs it).

VELTRISCA_EXE: the executable; VELTRISCA_STANDIN_LOADER: the stand-in's WebView2Loader.dll;
VELTRISCA_WINEPREFIX: the suite's Wine prefix; VELTRISCA_DIST_DIR: the page's built files;
VELTRISCA_AUTOMATION_EXE: the same executable as a test build (the windows-automation preset).
"""
import json
import os
import pathlib
import re
import sys
import time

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

    def start(self, config=None, env=None, scripts=None, exe=None):
        launcher = Launcher(self.folder / f"run-{len(self.started) + 1}", self.display, config,
                            env, scripts, exe)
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
        assert create["user_data_folder"].endswith(r"\AppData\Local\ro.veltrisca.launcher\webview")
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
                            "IsPinchZoomEnabled": False, "AreHostObjectsAllowed": False,
                            "IsWebMessageEnabled": True}  # on for our page, shown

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

    def test_every_handler_is_removed_by_its_own_token_before_its_web_view_closes(self, run):
        added, removed = registrations(run, 1)
        assert len(added) == len(documented_events() | {"WebResourceRequested"})
        assert [event for event, token in added if (event, token) not in removed] == []
        assert all(removal["result"] == "0x00000000" and removal["known"]
                   for removal in removed.values())


def message_settings(launcher, after=0):
    """Every IsWebMessageEnabled the launcher set, in order."""
    return [e["value"] for e in launcher.calls("ICoreWebView2Settings::put_IsWebMessageEnabled",
                                               after)]


def served(launcher, uri, **request):
    """The runtime's report of a request of ours, once answered."""
    after = launcher.send(dict({"op": "request", "uri": uri}, **request))
    return launcher.wait_for(lambda e: e.get("event") == "WebResourceRequested", after=after,
                             what=f"the request for {uri}")


class TestPageMessagesAndOurScheme:
    """Page messages are on for our page alone, and our scheme is served to it alone: our page,
    a worker while it is shown, then a web page of a test origin."""

    ASSET = "veltrisca://localhost/assets/index-CFo2Iau-.js"

    @pytest.fixture(scope="class")
    def run(self, runs):
        launcher = runs.start()
        launcher.started()
        return launcher

    def test_messages_are_off_until_our_page_is_on_its_way_and_host_objects_stay_off(self, run):
        ours = first([e for e in run.events("NavigationStarting") if e["uri"] == OUR_PAGE],
                     "our page's navigation")
        (commit,) = [e for e in run.events("ContentLoading") if e["uri"] == OUR_PAGE]
        assert message_settings(run) == [False, True]
        (on,) = [e for e in run.calls("ICoreWebView2Settings::put_IsWebMessageEnabled")
                 if e["value"]]
        assert on["n"] < ours["n"] < commit["n"]  # in our page's own NavigationStarting
        assert [e["value"] for e in run.calls("ICoreWebView2Settings::put_AreHostObjectsAllowed")] \
            == [False]
        assert answered(run, 41)

    @pytest.mark.parametrize("kind", ["shared_worker", "service_worker"])
    def test_a_workers_request_gets_nothing_while_our_page_is_shown(self, run, kind):
        report = served(run, self.ASSET, context="script", source_kind=kind)
        assert (report["status"], report["size"]) == (403, 0)

    def test_a_web_page_gets_no_page_messages_and_nothing_of_our_files(self, run):
        hostile = f"http://127.0.0.1:{free_port()}/"
        report, after = navigation(run, hostile, user=True)
        assert report["cancel"] is False
        run.wait_for(lambda e: e.get("event") == "ContentLoading" and e["uri"] == hostile,
                     after=after)
        assert message_settings(run, after) == [False]
        message = page_call(run, 42, "event.listen", {"event": "setup-log", "handler": 1})
        assert run.wait_for(lambda e: e.get("event") == "WebMessageReceived",
                            after=message)["delivered"] is False
        for path, context in [("/assets/index-CFo2Iau-.js", "script"), ("/index.html", "fetch"),
                              ("/no/such/file.png", "image"), ("/", "document")]:
            report = served(run, "veltrisca://localhost" + path, context=context)
            assert (report["status"], report["size"]) == (403, 0), path


def registrations(launcher, view):
    """The handlers added to web view `view`, as (event, token), and the removals that named
    each before the web view's Close, by the same key."""
    log = launcher.log()
    closed = first([e for e in log if e.get("call") == "ICoreWebView2Controller::Close"
                    and e["view"] == view], "the web view's Close")
    added = [(e["call"].replace("::add_", "::"), e["token"]) for e in log
             if "::add_" in e.get("call", "") and e.get("view") == view]
    assert len(set(added)) == len(added), "a token given twice"
    removed = {(e["call"].replace("::remove_", "::"), e["token"]): e for e in log
               if "::remove_" in e.get("call", "") and e.get("view") == view
               and e["n"] < closed["n"]}
    return added, removed


def answered(launcher, call_id, command="event.listen", args=None, source=None):
    """Whether a call, sent now, gets its answer once everything it started has run."""
    after = page_call(launcher, call_id, command,
                      args if args is not None else {"event": "setup-log", "handler": call_id},
                      source)
    launcher.settle()
    return len(answers(launcher, call_id, after)) == 1


def navigation(launcher, uri, event="NavigationStarting", **fields):
    """Plays a navigation the page starts; returns the runtime's report of it after the handler."""
    op = "frame_navigate" if event == "FrameNavigationStarting" else "navigate"
    after = launcher.send(dict({"op": op, "uri": uri}, **fields))
    found = launcher.wait_for(lambda e: e.get("event") == event and e["uri"] == uri, after=after,
                              what=f"{event} for {uri}")
    launcher.settle()
    return found, after


WIZARD_WAITING = {"wizard.py": [{"touch_marker": True}, {"out": "primul rand\n"},
                                {"wait_for_file": "finish-wizard"}, {"exit": 0}],
                  "web.py": [{"exit": 0}]}
OTHER_PROGRAMS = ["mailto:a@example.org", "ms-settings:privacy", "search-ms:query=x", "calculator:"]


class TestWhatPagesMayNotDo:
    """Our page shown, then another: what the runtime reports that the launcher must refuse."""

    @pytest.fixture(scope="class")
    def run(self, runs):
        launcher = runs.start(scripts=WIZARD_WAITING)
        launcher.started()
        return launcher

    @pytest.mark.parametrize("source", ["http://127.0.0.1:7860/", "https://example.com/",
                                        "about:blank", "data:text/html,<p>x</p>",
                                        "veltrisca://localhost.example.com/index.html"])
    def test_a_call_from_another_sender_gets_no_answer_and_starts_nothing(self, run, source):
        assert not answered(run, 11, "run_setup", {}, source=source)
        assert run.python_runs() == []

    @pytest.mark.parametrize("uri", ["file:///C:/windows/win.ini", *OTHER_PROGRAMS])
    def test_file_addresses_and_other_programs_schemes_are_cancelled(self, run, uri):
        for event in ("NavigationStarting", "FrameNavigationStarting"):
            report, after = navigation(run, uri, event)
            assert report["cancel"] is True, event
            assert not [e for e in run.events("LaunchingExternalUriScheme", after)
                        if e["launched"]], event

    @pytest.mark.parametrize("kind", ["new_document", "reload", "back_or_forward"])
    def test_our_page_is_never_loaded_again(self, run, kind):
        report, _ = navigation(run, OUR_PAGE, kind=kind, user=True)
        assert report["cancel"] is True

    def test_a_frame_may_load_a_web_page_and_our_page_keeps_its_rights(self, run):
        report, _ = navigation(run, "https://example.com/frame.html", "FrameNavigationStarting")
        assert report["cancel"] is False
        assert answered(run, 12)

    def test_a_new_window_is_handled_without_a_web_view(self, run):
        after = run.send({"op": "new_window", "uri": "https://example.com/popup"})
        report = run.wait_for(lambda e: e.get("event") == "NewWindowRequested", after=after)
        assert (report["handled"], report["new_window_given"], report["popup_opened"]) == \
            (True, False, False)
        run.settle()
        assert len(run.calls("ICoreWebView2Environment::CreateCoreWebView2Controller")) == 1

    def test_the_context_menu_loses_saving_new_window_and_inspecting_items(self, run):
        items = ["back", "reload", "saveAs", "print", "inspectElement", "copy",
                 {"link": ["openLinkInNewWindow", "copyLinkLocation", "saveLinkAs"]},
                 {"image": ["saveImageAs", "copyImage"]}, "openLinkInNewTab"]
        after = run.send({"op": "context_menu", "items": items})
        report = run.wait_for(lambda e: e.get("event") == "ContextMenuRequested", after=after)
        assert report["shown"] == ["back", "reload", "print", "copy",
                                   {"link": ["copyLinkLocation"]}, {"image": ["copyImage"]}]
        assert report["handled"] is False  # the runtime shows what is left

    def test_window_close_is_ignored(self, run):
        after = run.send({"op": "close_requested"})
        run.wait_for(lambda e: e.get("event") == "WindowCloseRequested", after=after)
        run.settle()
        assert run.process.poll() is None
        assert run.calls("ICoreWebView2Controller::Close") == []
        assert answered(run, 13)

    def test_a_geolocation_request_is_denied_and_not_kept(self, run):
        after = run.send({"op": "permission", "uri": OUR_PAGE, "kind": "geolocation"})
        report = run.wait_for(lambda e: e.get("event") == "PermissionRequested decided",
                              after=after)
        assert report == dict(report, state=2, saves_in_profile=False)  # DENY

    def test_a_message_between_a_navigations_start_and_its_commit_gets_no_answer(self, run):
        report, _ = navigation(run, "https://example.com/next", hold=True)
        assert report["cancel"] is False
        # The runtime still names our page as the sender: the document is not replaced yet.
        assert not answered(run, 14)
        after = run.send({"op": "commit"})
        run.wait_for(lambda e: e.get("event") == "ContentLoading", after=after)

    def test_our_address_while_another_page_is_committed_gets_no_answer(self, run):
        assert not answered(run, 15, source=OUR_PAGE)
        assert not answered(run, 16, "run_setup", {}, source=OUR_PAGE)
        assert run.python_runs() == []

    def test_a_download_is_handled_by_us_and_cancelled_until_answered(self, run):
        after = run.send({"op": "download", "uri": "https://example.com/file.zip",
                          "path": r"C:\users\root\Downloads\file.zip"})
        # The question (our save dialog) is open: the deferral is held, nothing decided.
        run.settle()
        assert run.events("DownloadStarting decided", after) == []
        # A second one while it is open is refused at once.
        second = run.send({"op": "download", "uri": "https://example.com/other.zip",
                           "path": r"C:\users\root\Downloads\other.zip"})
        report = run.wait_for(lambda e: e.get("event") == "DownloadStarting decided",
                              after=second)
        assert (report["cancel"], report["handled"]) == (True, True)


def notices(launcher, view, after=0):
    return [e for e in launcher.calls("ICoreWebView2::NavigateToString", after)
            if e["view"] == view]


class TestProcessFailures:
    """The page's process, then the browser's, dies under a running launcher."""

    @pytest.fixture(scope="class")
    def run(self, runs):
        launcher = runs.start(scripts=WIZARD_WAITING)
        launcher.started()
        return launcher

    def test_a_render_process_exit_shows_the_notice_and_the_answer_never_reaches_it(self, run):
        assert answered(run, 20)  # the page listens to the installer's lines
        after = page_call(run, 21, "run_setup")
        run.wait_for(lambda e: e.get("call") == "ICoreWebView2::ExecuteScript" and
                     "primul rand" in e["script"], after=after, what="the installer's line")
        assert [r[0] for r in run.python_runs()] == ["wizard.py"]
        failed = run.send({"op": "render_process_exited"})
        run.wait_for(lambda e: e.get("event") == "ContentLoading", after=failed,
                     what="the notice's commit")
        (notice,) = notices(run, 1, failed)
        assert "<html" in notice["html"].lower()
        # The installer ends now: its answer is for a page that is gone.
        run.touch("finish-wizard")
        run.settle(6)
        assert answers(run, 21, after) == []

    def test_a_browser_process_exit_gives_a_new_environment_and_the_notice(self, run):
        before = run.send({"op": "browser_process_exited"})
        again = run.wait_for(lambda e: e.get("call") == "CreateCoreWebView2EnvironmentWithOptions",
                             after=before, what="a new environment")
        assert again["attempt"] == 2
        assert again["options"] == run.log()[1]["options"]
        run.wait_for(lambda e: e.get("event") == "ContentLoading" and e["view"] == 2,
                     after=before, what="the new web view's page")
        closed = run.calls("ICoreWebView2Controller::Close", before)
        assert [c["view"] for c in closed] == [1]
        assert len(notices(run, 2)) == 1
        # Our page is not loaded again: the installer would run again.
        assert [c for c in run.calls("ICoreWebView2::Navigate") if c["view"] == 2] == []

    def test_the_new_web_view_takes_no_page_messages(self, run):
        made = first(run.calls("ICoreWebView2Environment::CreateCoreWebView2Controller")[1:],
                     "the second web view")
        # Off as it is made, and kept off for the notice shown in our page's place.
        assert set(message_settings(run, made["n"])) == {False}
        after = page_call(run, 22, "event.listen", {"event": "setup-log", "handler": 1})
        report = run.wait_for(lambda e: e.get("event") == "WebMessageReceived", after=after)
        assert report["delivered"] is False
        assert run.close() == 0

    def test_the_handlers_of_both_web_views_are_removed_by_their_tokens(self, run):
        # The dead web view's runtime refuses the removals (it is closed already), but each
        # was asked; the new one's handlers go before it closes.
        for view, answered in ((1, "0x8007139F"), (2, "0x00000000")):
            added, removed = registrations(run, view)
            assert added
            assert [event for event, token in added if (event, token) not in removed] == []
            assert {removal["result"] for removal in removed.values()} == {answered}


HRESULT_FAIL, ACCESS_DENIED = 0x80004005, 0x80070005
START_FAILURES = {
    "environment's completion": ({"environment_fails": HRESULT_FAIL},
                                 "the environment's completion: 0x80004005"),
    "environment's call": ({"environment_call_fails": ACCESS_DENIED},
                           "CreateCoreWebView2EnvironmentWithOptions: 0x80070005"),
    "controller's completion": ({"controller_fails": HRESULT_FAIL},
                                "CreateCoreWebView2Controller's completion: 0x80004005"),
}


def fatal_report(launcher):
    # Wine adds its own line when the X connection goes with the process.
    return [line for line in launcher.stderr().splitlines() if not line.startswith("X connection")]


@pytest.mark.parametrize("case", START_FAILURES)
def test_a_runtime_that_cannot_start_ends_with_the_start_up_report(runs, case):
    config, where = START_FAILURES[case]
    launcher = runs.start(config)
    assert launcher.wait() == 101
    assert fatal_report(launcher) == [FATAL + f"the WebView2 runtime cannot start ({where})"]
    assert launcher.calls("ICoreWebView2::Navigate") == []


def test_a_new_environment_that_cannot_start_ends_with_the_start_up_report(runs):
    launcher = runs.start({"environment_fails": HRESULT_FAIL, "environment_fails_from": 2})
    launcher.started()
    launcher.send({"op": "browser_process_exited"})
    assert launcher.wait() == 101
    assert fatal_report(launcher) == [
        FATAL + "the WebView2 runtime cannot start (the environment's completion: 0x80004005)"]


def test_a_browser_process_that_keeps_dying_ends_with_the_start_up_report(runs):
    launcher = runs.start()
    launcher.started()
    # Three restarts within the minute, each web view made again and showing the notice.
    for view in (2, 3, 4):
        before = launcher.send({"op": "browser_process_exited"})
        launcher.wait_for(lambda e: e.get("event") == "ContentLoading" and e["view"] == view,
                          after=before, what=f"web view {view}'s notice")
    launcher.send({"op": "browser_process_exited"})
    assert launcher.wait() == 101
    assert fatal_report(launcher) == [
        FATAL + "the WebView2 runtime's browser process ended 4 times within a minute"]
    assert len(launcher.calls("CreateCoreWebView2EnvironmentWithOptions")) == 4


def test_the_runtimes_error_page_under_our_address_gets_no_answer(runs):
    # Our page's load fails: the runtime's error page commits with our address as its source.
    launcher = runs.start({"error_pages": [OUR_PAGE]})
    loading = launcher.started()
    assert (loading["uri"], loading["error_page"]) == (OUR_PAGE, True)
    assert not answered(launcher, 1)
    assert launcher.close() == 0


class TestOlderRuntime:
    """A runtime from before ICoreWebView2_4 (1.0.902.49), ICoreWebView2Settings3 and the
    navigation and permission arguments' third versions."""

    LACKS = ["ICoreWebView2_4", "ICoreWebView2Settings3", "ICoreWebView2NavigationStartingEventArgs3",
             "ICoreWebView2PermissionRequestedEventArgs3"]

    @pytest.fixture(scope="class")
    def run(self, runs):
        launcher = runs.start({"lacks": self.LACKS})
        launcher.started()
        return launcher

    def test_the_launcher_runs_without_the_newer_interfaces(self, run):
        registered = {e["call"].split("::add_")[1] for e in run.log() if "::add_" in e.get("call", "")}
        assert not registered & {"DownloadStarting", "ContextMenuRequested",
                                 "LaunchingExternalUriScheme", "ScreenCaptureStarting"}
        settings = [e["call"].split("::put_")[1] for e in run.log()
                    if e.get("call", "").startswith("ICoreWebView2Settings::put_")]
        assert settings == ["IsWebMessageEnabled", "AreHostObjectsAllowed", "IsZoomControlEnabled",
                            "IsStatusBarEnabled", "AreDevToolsEnabled", "IsWebMessageEnabled"]
        assert answered(run, 31)

    def test_other_programs_schemes_are_cancelled_at_the_navigation(self, run):
        for uri in OTHER_PROGRAMS:
            report, after = navigation(run, uri)
            assert report["cancel"] is True
            assert run.events("LaunchingExternalUriScheme", after) == []

    def test_a_reload_of_our_page_without_the_navigation_kind_is_still_cancelled(self, run):
        report, _ = navigation(run, OUR_PAGE, kind="reload", user=False)
        assert report["cancel"] is True

    @pytest.mark.parametrize("kind", ["camera", "microphone"])
    def test_a_device_request_is_denied_unasked_where_an_answer_would_be_kept(self, run, kind):
        # Without SavesInProfile an "allow" would stay in the profile for later sessions.
        after = run.send({"op": "permission", "uri": OUR_PAGE, "kind": kind})
        report = run.wait_for(lambda e: e.get("event") == "PermissionRequested decided",
                              after=after, timeout=10, what="the decision, unasked")
        assert report["state"] == 2  # DENY
        assert [e for e in run.log() if e["n"] > after and "Deferral" in e.get("call", "")] == []

    def test_a_screen_capture_is_left_to_the_runtimes_own_picker(self, run):
        after = run.send({"op": "screen_capture"})
        report = run.wait_for(lambda e: e.get("event") == "ScreenCaptureStarting decided",
                              after=after)
        assert (report["raised"], report["picker_shown"]) == (False, True)

    def test_a_permission_is_denied_without_the_profile_setting(self, run):
        after = run.send({"op": "permission", "uri": OUR_PAGE, "kind": "notifications"})
        report = run.wait_for(lambda e: e.get("event") == "PermissionRequested decided",
                              after=after)
        assert report["state"] == 2
        assert run.close() == 0


DELIVERY_HEAD = "window.__veltrisca_ipc&&window.__veltrisca_ipc.deliver("


def delivered(launcher, event="setup-log", after=0):
    """The payloads of `event` in the deliveries the launcher evaluated in its page, in order,
    with the number of the ExecuteScript call that carried each."""
    found = []
    for entry in launcher.calls("ICoreWebView2::ExecuteScript", after):
        script = entry["script"]
        if not script.startswith(DELIVERY_HEAD):
            continue
        for item in json.loads(script[len(DELIVERY_HEAD):script.rindex(")")]):
            if item[1] != event:
                continue
            texts = item[3].split("\n") if len(item) > 4 and item[4] else [item[3]]
            found += [(text, entry["n"]) for text in texts]
    return found


def port_owner_unknown_prefix():
    header = (REPO / "src/lib/port_owner.hpp").read_text("utf-8")
    return re.search(r'port_owner_unknown_prefix =\s*"([^"]*)"', header).group(1)


def port_is_free(port):
    import socket
    with socket.socket() as probe:
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


LONG_LINE = "lung" * 75000  # 300,000 bytes: one piece, one line
WIZARD_LINES = [
    {"out": "Pregatire\n"}, {"sleep": 150},
    # Progress written over itself: each part ending in a lone carriage return is a line.
    {"out": "Descarc 10%\r"}, {"sleep": 150}, {"out": "Descarc 55%\r"}, {"sleep": 150},
    {"out": "Descarc 100%\n"}, {"sleep": 150},
    {"out": LONG_LINE + "\n"}, {"sleep": 150},
    {"out": "Instalare reușită: ăâîșț ĂÂÎȘȚ\n"}, {"sleep": 150},
    {"err": "avertisment pe stderr\r\n"}, {"sleep": 150},
    {"out": "Gata.\n"}]
WIZARD_EXPECTED = ["Pregatire", "Descarc 10%\r", "Descarc 55%\r", "Descarc 100%", LONG_LINE,
                   "Instalare reușită: ăâîșț ĂÂÎȘȚ", "avertisment pe stderr", "Gata."]


def run_the_installer(launcher):
    """The wizard page's calls in its order: listen to the lines, then run_setup; returns the
    answer and the lines delivered."""
    assert answered(launcher, 1, args={"event": "setup-log", "handler": 1})
    after = page_call(launcher, 2, "run_setup")
    answer = launcher.wait_for(
        lambda e: e.get("call") == "ICoreWebView2::PostWebMessageAsString" and
        json.loads(e["text"])["id"] == 2, after=after, what="run_setup's answer", timeout=60)
    launcher.settle()
    return answer, delivered(launcher, after=after)


# The WebView2 loader's overrides from the environment (every name it reads, one in other letter
# case), set for a launcher with a variable of no concern to the runtime beside them.
OVERRIDES = {
    "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS": "--remote-debugging-port=9222",
    "WEBVIEW2_USER_DATA_FOLDER": r"C:\users\Public\profile",
    "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": r"C:\runtimes\109.0.1518.140",
    "WEBVIEW2_PIPE_FOR_SCRIPT_DEBUGGER": "debugger",
    "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE": "1",
    "WEBVIEW2_RELEASE_CHANNELS": "0,1,2,3",
    "webview2_channel_search_kind": "1",
}
MARK = {"VELTRISCA_STANDIN_MARK": "neschimbat ăîș"}


def overrides_seen(launcher):
    """What the runtime found in the environment at the version query and at each environment."""
    return [e["overrides"] for e in launcher.log() if e.get("call") in
            ("GetAvailableCoreWebView2BrowserVersionString",
             "CreateCoreWebView2EnvironmentWithOptions")]


def inherited_unchanged(launcher):
    """Each companion script started got the overrides and the mark as the launcher did."""
    expected = {name.upper(): value for name, value in dict(OVERRIDES, **MARK).items()}
    seen = launcher.python_environments()
    assert seen, "no companion script was started"
    assert seen == [expected] * len(seen)


class TestLaunchFlow:
    """The wizard page's flow on the shipped executable: the installer's lines, its answer, and
    launch_app as far as Wine lets it go; the WebView2 overrides set in its environment."""

    @pytest.fixture(scope="class")
    def run(self, runs):
        launcher = runs.start(env=dict(OVERRIDES, **MARK), scripts={
            "wizard.py": WIZARD_LINES + [{"exit": 0}],
            "web.py": [{"listen": 7860}, {"wait_for_file": "end-web"}]})
        launcher.started()
        return launcher

    def test_every_line_is_delivered_once_in_order_and_then_the_answer(self, run):
        answer, lines = run_the_installer(run)
        texts = [text for text, _ in lines]
        assert texts[0].startswith("[veltrisca] python: ") and texts[0].endswith("python.exe")
        assert texts[1].startswith("[veltrisca] scripturi: ")
        assert texts[2:] == WIZARD_EXPECTED
        assert json.loads(answer["text"]) == {"id": 2, "ok": True, "value": None}
        assert answer["n"] > max(n for _, n in lines)
        assert [r for r in run.python_runs()] == [["wizard.py", "--install"]]

    def test_launch_app_ends_at_the_port_owner_check_under_wine(self, run):
        if not port_is_free(7860):
            pytest.skip("port 7860 is taken on this machine: launch_app's test needs it")
        after = page_call(run, 3, "launch_app")
        answer = run.wait_for(
            lambda e: e.get("call") == "ICoreWebView2::PostWebMessageAsString" and
            json.loads(e["text"])["id"] == 3, after=after, what="launch_app's answer", timeout=60)
        run.touch("end-web")
        # Wine's socket table names no owner (pid 0), even for a listener of its own: an owner
        # that cannot be read is refused, and the window stays on our page.
        reply = json.loads(answer["text"])
        assert (reply["id"], reply["ok"]) == (3, False)
        assert reply["value"].startswith(port_owner_unknown_prefix() + "procesul 0: ")
        assert run.python_runs()[-1] == ["web.py"]
        assert not [e for e in run.calls("ICoreWebView2::ExecuteScript", after)
                    if "localhost:7860" in e["script"]]

    def test_the_overrides_never_reach_the_runtime_and_the_scripts_inherit_them(self, run):
        seen = overrides_seen(run)
        assert len(seen) == 2  # the version query and the environment
        assert seen == [{}, {}]
        inherited_unchanged(run)


def test_a_failing_installer_is_the_answer_after_its_lines(runs):
    launcher = runs.start(scripts={"wizard.py": WIZARD_LINES + [{"exit": 1}]})
    launcher.started()
    answer, lines = run_the_installer(launcher)
    assert [text for text, _ in lines][2:] == WIZARD_EXPECTED
    assert json.loads(answer["text"]) == {"id": 2, "ok": False,
                                          "value": "setup a esuat (cod Some(1))"}
    assert answer["n"] > max(n for _, n in lines)
    assert launcher.close() == 0


MiB = 1024 * 1024


def test_held_deliveries_stop_the_installer_near_the_bound_and_every_line_arrives(runs):
    count, width = 160_000, 99  # 16 MB of lines
    launcher = runs.start({"hold_scripts": True}, scripts={
        "wizard.py": [{"numbered_lines": "rand ", "count": count, "width": width}, {"exit": 0}]})
    launcher.started()
    assert answered_held(launcher, 1)
    page_call(launcher, 2, "run_setup")
    progress = launcher.channel / "progress"
    written, steady_since = -1, None
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        now = int(progress.read_text() or 0) if progress.exists() else 0
        if now != written:
            written, steady_since = now, time.monotonic()
        elif time.monotonic() - steady_since > 2:
            break
        time.sleep(0.1)
    print(f"the installer wrote {written} bytes before waiting on its pipe")
    # The backlog's bound (8 MiB, the delivery in flight counted in it), the piece being read
    # (1 MiB at most) and the installer's last write (64 KiB) that the pipe took.
    assert 8 * MiB <= written <= 9 * MiB + 64 * 1024
    # Released: every line arrives, once, in order, and then the answer.
    deadline = time.monotonic() + 120
    while not answers(launcher, 2) and time.monotonic() < deadline:
        launcher.send({"op": "release_scripts"})
        time.sleep(0.3)
    launcher.send({"op": "release_scripts"})
    launcher.settle()
    lines = [text for text, _ in delivered(launcher)]
    assert lines[2:] == [("rand " + str(i)).ljust(width, ".") for i in range(count)]
    assert json.loads(answers(launcher, 2)[0]["text"])["ok"] is True
    assert launcher.close() == 0


def answered_held(launcher, call_id):
    """A listen call's answer while script completions are held (answers do not wait for them)."""
    after = page_call(launcher, call_id, "event.listen", {"event": "setup-log", "handler": 1})
    launcher.wait_for(lambda e: e.get("call") == "ICoreWebView2::PostWebMessageAsString",
                      after=after, what="the answer")
    return True


def answer_dialog(launcher, **answer):
    """The user answers the launcher's dialog once it shows; returns its title."""
    return shown_dialog(launcher, **answer)["dialog"]


def shown_dialog(launcher, **answer):
    """The same, returning the stand-in's report of it: its title and its message's text."""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        after = launcher.send(dict({"op": "dialog"}, **answer))
        found = launcher.wait_for(lambda e: "dialog" in e, after=after)
        if found["dialog"] is not None:
            return found
        time.sleep(0.2)
    raise AssertionError("no dialog showed")


class TestQuestions:
    """A web page's download and camera request, answered through the launcher's own dialogs
    (Wine's) while the runtime waits on the events' deferrals."""

    @pytest.fixture(scope="class")
    def run(self, runs):
        launcher = runs.start()
        launcher.started()
        report, after = navigation(launcher, "https://example.com/page")
        launcher.wait_for(lambda e: e.get("event") == "ContentLoading", after=after)
        return launcher

    def download(self, run, name):
        return run.send({"op": "download", "uri": f"https://example.com/{name}",
                         "path": rf"C:\users\root\Downloads\{name}"})

    def test_a_download_cancelled_in_the_save_dialog_is_cancelled(self, run):
        after = self.download(run, "file.zip")
        assert answer_dialog(run, button="cancel") == \
            "Salveaza descarcarea de la https://example.com"
        report = run.wait_for(lambda e: e.get("event") == "DownloadStarting decided", after=after)
        assert (report["cancel"], report["handled"]) == (True, True)
        run.settle()
        assert [e["again"] for e in run.calls("ICoreWebView2Deferral::Complete", after)] == [False]

    def test_a_download_saved_in_the_save_dialog_goes_to_the_chosen_file(self, run):
        after = self.download(run, "report.pdf")
        chosen = r"C:\users\root\Documents\chosen.pdf"
        answer_dialog(run, button="ok", file=chosen)
        report = run.wait_for(lambda e: e.get("event") == "DownloadStarting decided", after=after)
        assert (report["cancel"], report["handled"], report["result_path"]) == \
            (False, True, chosen)
        assert [e["again"] for e in run.calls("ICoreWebView2Deferral::Complete", after)] == [False]

    # COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON: NETWORK_FAILED, FILE_NO_SPACE, USER_CANCELED.
    @pytest.mark.parametrize("reason, notice", [
        (12, "Conexiunea s-a intrerupt inainte de sfarsitul fisierului."),
        (3, "Fisierul nu a putut fi scris in locul ales."), (26, None)])
    def test_a_saved_download_that_fails_is_told_and_a_cancelled_one_is_not(self, run, reason,
                                                                            notice):
        after = self.download(run, f"failing-{reason}.zip")
        answer_dialog(run, button="ok", file=rf"C:\users\root\Documents\failing-{reason}.zip")
        run.wait_for(lambda e: e.get("event") == "DownloadStarting decided", after=after)
        ended = run.send({"op": "end_download", "reason": reason})
        report = run.wait_for(lambda e: e.get("event") == "StateChanged", after=ended)
        assert (report["interrupted"], report["handlers_left"]) == (True, False)
        run.settle()
        if notice is None:
            asked = run.send({"op": "dialog"})
            assert run.wait_for(lambda e: "dialog" in e, after=asked)["dialog"] is None
        else:
            shown = shown_dialog(run, button="ok")
            assert (shown["dialog"], shown["text"]) == ("Descarcarea a esuat", notice)

    @pytest.mark.parametrize("button, state", [("yes", 1), ("no", 2)])  # ALLOW, DENY
    def test_a_camera_request_is_asked_and_answered_through_its_deferral(self, run, button, state):
        after = run.send({"op": "permission", "uri": "https://example.com/page", "kind": "camera"})
        answer_dialog(run, button=button)
        report = run.wait_for(lambda e: e.get("event") == "PermissionRequested decided",
                              after=after)
        assert (report["state"], report["saves_in_profile"]) == (state, False)

    @pytest.mark.parametrize("button, cancel", [("yes", False), ("no", True)])
    def test_a_screen_capture_is_asked_before_the_runtimes_picker(self, run, button, cancel):
        after = run.send({"op": "screen_capture"})
        answer_dialog(run, button=button)
        report = run.wait_for(lambda e: e.get("event") == "ScreenCaptureStarting decided",
                              after=after)
        assert (report["raised"], report["cancel"], report["picker_shown"]) == \
            (True, cancel, not cancel)
        assert [e["again"] for e in run.calls("ICoreWebView2Deferral::Complete", after)] == [False]


def free_port():
    import socket
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class TestLaunchFlowToTheWebUi:
    """launch_app to its end, in the test build of the same executable: under Wine the socket
    table names no owner (pid 0), so the shipped executable stops at the owner check (above).
    The test build alone can be told whose an unnamed listener is
    (VELTRISCA_TEST_UNNAMED_PORT_OWNER) and which port the web UI has
    (VELTRISCA_TEST_WEB_PORT), so the rest of launch_app runs as shipped, without 7860."""

    @pytest.fixture(scope="class")
    def run(self, runs):
        exe = pathlib.Path(os.environ.get("VELTRISCA_AUTOMATION_EXE", ""))
        if not exe.is_file():
            pytest.skip(f"no test build of veltrisca.exe at {exe}: build the windows-automation "
                        "preset (scripts/build.sh windows does)")
        port = free_port()
        launcher = runs.start(exe=exe, env=dict(OVERRIDES, **MARK,
                                                VELTRISCA_TEST_WEB_PORT=str(port),
                                                VELTRISCA_TEST_UNNAMED_PORT_OWNER="self"),
                              scripts={"wizard.py": [{"out": "gata\n"}, {"exit": 0}],
                                       "web.py": [{"listen": port}, {"wait_for_file": "end-web"}]})
        launcher.started()
        launcher.port = port
        yield launcher
        launcher.touch("end-web")

    def test_the_window_goes_to_the_web_ui_and_our_page_loses_its_rights(self, run):
        answer, _ = run_the_installer(run)
        assert json.loads(answer["text"])["ok"] is True
        after = page_call(run, 3, "launch_app")
        reply = run.wait_for(
            lambda e: e.get("call") == "ICoreWebView2::PostWebMessageAsString" and
            json.loads(e["text"])["id"] == 3, after=after, what="launch_app's answer", timeout=60)
        assert json.loads(reply["text"]) == {"id": 3, "ok": True, "value": None}
        (going,) = [e for e in run.calls("ICoreWebView2::ExecuteScript", after)
                    if "window.location" in e["script"]]
        assert going["script"] == f"window.location.replace('http://localhost:{run.port}')"
        assert going["document"] == OUR_PAGE
        # What that script makes the runtime do: a navigation the page starts.
        web_ui = f"http://localhost:{run.port}/"
        report, later = navigation(run, web_ui, user=False)
        assert report["cancel"] is False
        run.wait_for(lambda e: e.get("event") == "ContentLoading" and e["uri"] == web_ui,
                     after=later)
        assert not answered(run, 4)
        assert not answered(run, 5, "run_setup", {}, source=OUR_PAGE)
        assert [r[0] for r in run.python_runs()] == ["wizard.py", "web.py"]

    def test_a_test_build_lets_only_the_browser_folder_reach_the_runtime(self, run):
        # The real-Windows check of an older runtime runs a fixed-version one this way.
        folder = {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": OVERRIDES["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"]}
        assert overrides_seen(run) == [folder, folder]
        inherited_unchanged(run)
