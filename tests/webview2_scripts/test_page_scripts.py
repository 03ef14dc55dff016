"""The WebView2 backend's page scripts in Chromium: the bridge, the Edit menu's scripts, drops."""
import json

import pytest

OURS = "/ours/index.html"
OTHER = "/other/index.html"
REFUSAL = "Command run_setup not allowed by ACL"


def answer(id, ok, value):
    """An answer as the bridge's native side writes it (reply_text in bridge.cpp)."""
    return json.dumps({"id": id, "ok": ok, "value": value}, separators=(",", ":"))


# --- The bridge ------------------------------------------------------------------------------

def test_our_page_has_the_bridge_before_its_own_scripts_and_its_calls_reach_the_host(host):
    host.show(OURS)
    assert host.page("window.atParse") == "object"
    host.page("call('run_setup', {})")
    sent = host.wait("window.__webview2_host.sent.length && window.__webview2_host.sent")
    # Posted as a string, so that the host reads it with TryGetWebMessageAsString.
    assert sent == [{"json": json.dumps('{"id":1,"cmd":"run_setup","args":{}}'),
                     "string": '{"id":1,"cmd":"run_setup","args":{}}', "objects": None}]
    assert host.page("calls[0]") == {"state": "pending"}
    host.post_string(answer(1, True, "gata"))
    assert host.wait("calls[0].state !== 'pending' && calls[0]") == {
        "state": "resolved", "value": "gata"}


def test_answers_settle_their_own_calls_in_any_order_and_a_failure_rejects(host):
    host.show(OURS)
    for cmd in ("launch_app", "run_setup", "plugin:window|title"):
        host.page("call(arguments[0], {})", cmd)
    assert [json.loads(m["string"])["cmd"] for m in host.sent()] == [
        "launch_app", "run_setup", "plugin:window|title"]
    host.post_string(answer(3, True, {"title": "Veltrisca"}))
    host.post_string(answer(1, False, "portul 7860 este ocupat"))
    host.post_string(answer(2, True, None))
    assert host.wait("calls.every((c) => c.state !== 'pending') && calls") == [
        {"state": "rejected", "value": "portul 7860 este ocupat"},
        {"state": "resolved", "value": None},
        {"state": "resolved", "value": {"title": "Veltrisca"}},
    ]


def test_an_event_reaches_its_listener_through_execute_script(host):
    host.show(OURS)
    host.run("window.heard = []; window.__VELTRISCA__.event.listen('menu', (e) => heard.push(e))"
             ".then(() => { window.listening = true; })")
    listen = json.loads(host.sent()[0]["string"])
    assert listen["cmd"] == "event.listen" and listen["args"]["event"] == "menu"
    host.post_string(answer(listen["id"], True, 4))
    host.wait("window.listening")
    handler = listen["args"]["handler"]
    # What the emitter evaluates (page_channel.cpp): one deliver() call per batch; an item of a
    # run of texts is joined by line feeds and flagged 1.
    delivery = (f"window.__veltrisca_ipc&&window.__veltrisca_ipc.deliver(["
                f"[{handler},\"menu\",4,\"fisier-nou\"],[{handler},\"menu\",4,\"a\\nb\",1]])")
    assert host.execute_script(delivery) == "null"
    assert host.page("heard") == [{"event": "menu", "id": 4, "payload": p}
                                  for p in ("fisier-nou", "a", "b")]


@pytest.mark.parametrize("post", [
    ("string", "not json"),
    ("string", "null"),
    ("string", "7"),
    ("string", '"text"'),
    ("string", ""),
    ("string", answer(99, True, "for another call")),
    # PostWebMessageAsJson gives the page an object, never an answer: the native side sends text.
    ("json", answer(1, True, "forged")),
    # A message to the window (another frame, or the page itself) is not the host's.
    ("window", answer(1, True, "forged")),
], ids=["not-json", "null", "number", "json-string", "empty", "unknown-id", "json-message",
        "window-message"])
def test_what_is_not_an_answer_to_the_call_leaves_it_waiting_for_its_own(host, post):
    host.show(OURS)
    host.page("call('run_setup', {})")
    kind, text = post
    if kind == "string":
        host.post_string(text)
    elif kind == "json":
        host.post_json(text)
    else:
        host.page("window.postMessage(arguments[0], '*')", text)
    # The host's messages arrive in order: once this marker is through, so is the one before.
    host.post_string(answer(98, True, None))
    host.wait("replies.includes(arguments[0])", answer(98, True, None))
    assert host.page("calls[0]") == {"state": "pending"}
    host.post_string(answer(1, True, "gata"))
    host.post_string(answer(1, True, "again"))
    host.post_string(answer(97, True, None))
    host.wait("replies.includes(arguments[0])", answer(97, True, None))
    assert host.page("calls[0]") == {"state": "resolved", "value": "gata"}


@pytest.mark.parametrize("page", [OTHER, "/https-localhost/index.html"])
def test_other_pages_get_refusals_and_never_reach_or_hear_the_host(host, page):
    host.show(page)
    assert host.page("window.atParse") == "object"
    host.page("call('run_setup', {})")
    assert host.wait("calls[0].state !== 'pending' && calls[0]") == {
        "state": "rejected", "value": REFUSAL}
    # An answer meant for our page, reaching another that the web view shows by then.
    host.post_string(answer(1, True, "secret"))
    host.page("setTimeout(() => { window.settled = true; }, 50)")
    host.wait("window.settled")
    assert host.sent() == []
    assert host.page("replies") == [answer(1, False, REFUSAL)]


def test_a_frame_of_our_page_gets_refusals_and_never_reaches_the_host(host):
    host.show("/ours/framed.html")
    host.driver.switch_to.frame("frame")
    host.wait("document.readyState === 'complete'")
    host.page("call('run_setup', {})")
    assert host.wait("calls[0].state !== 'pending' && calls[0]") == {
        "state": "rejected", "value": REFUSAL}
    assert host.sent() == []
    assert host.errors() == []
    host.driver.switch_to.default_content()
    assert host.sent() == []


# --- The Edit menu's commands, as run_editing_command drives them ----------------------------

def selected(host, scripts):
    """Copy's first half: the page's selection, as script_text() reads ExecuteScript's value."""
    value = json.loads(host.execute_script(scripts["selection"]))
    return value if isinstance(value, str) else None


def test_select_all_takes_the_focused_field_else_the_document(host, scripts):
    host.show(OURS)
    host.execute_script("document.getElementById('field').focus()")
    host.execute_script(scripts["select_all"])
    assert selected(host, scripts) == "Salut, lume"
    # The user clicks into the page's text: the field loses the focus and the selection.
    host.execute_script("document.activeElement.blur();"
                        "getSelection().collapse(document.getElementById('text').firstChild, 0)")
    host.execute_script(scripts["select_all"])
    assert "Textul paginii" in selected(host, scripts)


@pytest.mark.parametrize("setup, text", [
    ("const f = document.getElementById('field'); f.focus(); f.setSelectionRange(7, 11)", "lume"),
    ("const f = document.getElementById('area'); f.focus(); f.setSelectionRange(0, 3)", "unu"),
    ("const r = document.createRange(); const t = document.getElementById('text').firstChild;"
     "r.setStart(t, 7); r.setEnd(t, 14);"
     "getSelection().removeAllRanges(); getSelection().addRange(r)",
     "paginii"),
    ("const f = document.getElementById('mail'); f.focus(); f.select()", "ana@example.org"),
    ("const f = document.getElementById('field'); f.focus(); f.setSelectionRange(3, 3)", ""),
], ids=["field", "textarea", "document", "email-field", "nothing-selected"])
def test_copy_and_cut_take_the_selection_and_cut_deletes_only_it(host, scripts, setup, text):
    host.show(OURS)
    host.execute_script(setup)
    before = host.page("[field.value, area.value]")
    assert selected(host, scripts) == text
    assert host.page("[field.value, area.value]") == before  # a copy changes nothing
    if text and host.page("document.activeElement.id") == "field":
        host.execute_script(scripts["delete_selection"])
        assert host.page("[field.value, field.selectionStart]") == ["Salut, ", 7]


def test_a_password_field_gives_nothing_to_copy_or_cut(host, scripts):
    # The page's own copy and cut refuse a password field; the menu's commands must too.
    host.show(OURS)
    host.execute_script("const f = document.getElementById('secret'); f.focus(); f.select()")
    assert selected(host, scripts) == ""


@pytest.mark.parametrize("index, expected", [
    (0, "Lipeste \"ăîșț\" \\ </script>\ndoi"),
    (1, "a\nb\n\u2028c"),  # a lone CR is a break as the field keeps it
    (2, "'); window.injected = 1; ('"),
    (3, "${window.injected = 1}`"),
    (4, "\U0001F600 x"),
], ids=["romanian-crlf", "lone-cr", "quote", "template", "astral"])
def test_paste_inserts_the_text_once_in_place_of_the_selection(host, scripts, index, expected):
    # `index` is the clipboard text's place in conftest.PASTES, whose scripts the dump printed.
    host.show(OURS)
    host.execute_script(
        "const f = document.getElementById('area'); f.focus(); f.setSelectionRange(4, 7)")
    host.execute_script(scripts["insert_text"][index])
    assert host.page("area.value") == "unu " + expected
    assert host.page("window.injected") is None


# --- Drops -----------------------------------------------------------------------------------

@pytest.fixture
def dropped_files(tmp_path):
    files = [tmp_path / "raport.txt", tmp_path / "imagine cu spatii.png"]
    files[0].write_text("unu\n")
    files[1].write_bytes(b"\x89PNG" + bytes(60))
    return files


def test_files_dropped_on_our_page_reach_the_host_with_the_drop_position_and_the_page_stays(
        host, dropped_files):
    host.show(OURS)
    host.page("window.stays = true")
    host.drag(310, 205, files=dropped_files)
    host.wait("drags.some((d) => d.type === 'drop')")
    assert host.sent() == [{
        "json": json.dumps(json.dumps({"drop": {"x": 310, "y": 205}}, separators=(",", ":"))),
        "string": '{"drop":{"x":310,"y":205}}',
        "objects": [{"file": "raport.txt", "size": 4},
                    {"file": "imagine cu spatii.png", "size": 64}],
    }]
    # Cancelled, a drop of files makes Chromium show nothing in the page's place.
    assert all(d["prevented"] for d in host.page("drags"))
    assert host.page("window.stays") is True


def test_an_older_runtime_sends_no_drop_and_the_page_stays(host, dropped_files):
    host.show(OURS + "?older-runtime")
    host.page("window.stays = true")
    host.drag(100, 200, files=dropped_files)
    host.wait("drags.some((d) => d.type === 'drop')")
    assert host.sent() == []
    assert all(d["prevented"] for d in host.page("drags"))
    assert host.page("window.stays") is True


def test_a_text_drag_is_left_to_the_page(host):
    host.show(OURS)
    host.drag(310, 205, text="un text")
    host.wait("drags.length > 0")
    assert host.sent() == []
    assert not any(d["prevented"] for d in host.page("drags"))


def test_drops_on_other_pages_and_on_frames_are_not_taken(host, dropped_files):
    host.show(OTHER)
    host.drag(310, 205, files=dropped_files)
    host.wait("drags.length > 0")
    assert host.sent() == []
    # There the runtime navigates to the file, and the backend's NavigationStarting cancels it.
    assert not any(d["prevented"] for d in host.page("drags"))

    host.show("/ours/framed.html")
    host.drag(310, 205, files=dropped_files)
    host.driver.switch_to.frame("frame")
    host.wait("drags.length > 0")
    assert host.sent() == []
    assert not any(d["prevented"] for d in host.page("drags"))
    host.driver.switch_to.default_content()
    assert host.sent() == []
