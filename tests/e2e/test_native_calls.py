"""Granted operations called with arguments of the wrong kind: each answers, none ends the
launcher, and the answer names the argument. Resources closed in any order stay harmless."""
import json
import pathlib
import re


ROOT = pathlib.Path(__file__).resolve().parents[2]

# Every argument name the modules read, each given a value of the wrong kind.
WRONG = {
    "x": "a", "y": "a", "label": 5, "rid": "a", "item": "a", "position": "a",
    "items": [{"text": 5}], "event": 5, "handler": "a", "eventId": "a", "target": 5,
    "title": 5, "width": "a", "height": "a", "path": 5, "paths": [5], "directory": 5,
    "ext": 5, "url": 5, "rgba": "a", "bytes": "a", "id": 5, "text": 5, "enabled": "a",
    "checked": "a", "accelerator": 5, "icon": "a", "menu": "a", "visible": "a",
    "onLeft": "a", "tooltip": 5, "showMenuOnLeftClick": "a",
}

# Operations that take no argument, or only optional ones that the wrong kinds above miss.
NO_ARGUMENT = {
    "app.name", "app.version", "app.identifier", "app.shell_version", "app.bundle_type",
    "app.supports_multiple_windows", "window.get_all_windows", "webview.get_all_webviews",
    "menu.create_default", "menu.set_as_help_menu_for_nsapp", "menu.set_as_windows_menu_for_nsapp",
    "window.activity_name", "window.scene_identifier",
}


UNAVAILABLE = re.compile(r"^Command \S+ is (only available on (macOS|mobile systems)|not available "
                         r"on this platform)$")


def granted_operations():
    catalogue = json.loads((ROOT / "src/shell/bridge/permission_catalogue.json").read_text())
    grant = json.loads((ROOT / "config/capabilities/main.json").read_text())
    operations = []
    for permission in grant["permissions"]:
        module, _ = permission.split(":")
        operations += [f"{module}.{op}" for op in catalogue[module]["default"]]
    return operations


def test_every_granted_operation_answers_wrong_arguments_with_the_argument_named(launch):
    app = launch()
    operations = granted_operations()
    assert len(operations) == 94
    unnamed = []
    for command in operations:
        # Wrong kinds are named as invalid (or as missing, for a value that cannot be read at
        # all); no arguments at all are either enough or named as missing. An operation that
        # takes none answers, or says it is not offered on this platform.
        for args in (WRONG, {}):
            outcome, answer = app.invoke(command, args)
            if outcome == "ok":
                continue
            if command in NO_ARGUMENT:
                # What it reads is optional: wrong kinds may be named or ignored.
                named = bool(args) or UNAVAILABLE.search(answer) is not None
            elif args:
                named = answer.startswith(("invalid argument ", "missing argument "))
            else:
                named = answer.startswith("missing argument ")
            if not named:
                unnamed.append((command, "wrong kinds" if args else "no arguments", answer))
    assert unnamed == []
    # Still running and answering.
    assert app.invoke("window.title") == ["ok", "Veltrisca"]
    assert app.driver.title == "Veltrisca"


def test_resources_closed_in_any_order_leave_the_launcher_running(launch):
    app = launch()
    ok, menu = app.invoke("menu.new", {"items": [{"text": "_Unu", "id": "one"},
                                                 {"text": "Doi", "items": [{"text": "Trei"}]}]})
    assert ok == "ok"
    ok, items = app.invoke("menu.items", {"rid": menu})
    assert [i["id"] for i in items] == ["one", items[1]["id"]] and items[1]["kind"] == "submenu"
    # An item closed while in its menu leaves the menu.
    assert app.invoke("resources.close", {"rid": items[0]["rid"]}) == ["ok", None]
    ok, left = app.invoke("menu.items", {"rid": menu})
    assert [i["rid"] for i in left] == [items[1]["rid"]]
    # The menu bar: closing its menu takes it off the window; a later bar installs cleanly.
    assert app.invoke("menu.set_as_window_menu", {"rid": menu}) == ["ok", None]
    assert app.invoke("resources.close", {"rid": menu}) == ["ok", None]
    ok, second = app.invoke("menu.create_default")
    assert app.invoke("menu.set_as_window_menu", {"rid": second}) == ["ok", None]
    assert app.invoke("menu.set_as_window_menu", {"rid": menu}) == ["err", "no such menu"]
    # The surviving submenu item still answers after its parent menu went.
    assert app.invoke("menu.text", {"rid": items[1]["rid"]}) == ["ok", "Doi"]
    ok, tray = app.invoke("tray.new", {"id": "t", "menu": second})
    assert ok == "err" and "menu" in tray  # the window's menu bar is no pop-up menu
    ok, image = app.invoke("image.new", {"rgba": [0, 0, 0, 255], "width": 1, "height": 1})
    ok, tray = app.invoke("tray.new", {"id": "t", "icon": image})
    assert ok == "ok"
    assert app.invoke("resources.close", {"rid": image}) == ["ok", None]
    assert app.invoke("tray.set_icon", {"rid": tray["rid"], "icon": image}) == ["err", "no such image"]
    assert app.invoke("tray.remove_by_id", {"id": "t"}) == ["ok", True]
    assert app.invoke("tray.get_by_id", {"id": "t"}) == ["ok", None]
    assert app.invoke("window.title") == ["ok", "Veltrisca"]


def test_a_call_nested_too_deeply_is_refused_and_the_launcher_goes_on(launch):
    app = launch()
    # Sent as text, as a hostile script would: the page's own JSON.stringify gives up earlier.
    reply = app.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        document.addEventListener('veltrisca:reply', (e) => {
          if (JSON.parse(e.detail).id === 424242) done(JSON.parse(e.detail));
        });
        const detail = '{"id":424242,"cmd":"window.title","args":' + '['.repeat(500000) +
                       ']'.repeat(500000) + '}';
        document.dispatchEvent(new CustomEvent('veltrisca:call', {detail}));""")
    assert reply == {"id": 424242, "ok": False,
                     "value": "malformed call: nested deeper than 128 levels"}
    assert app.invoke("window.title") == ["ok", "Veltrisca"]
