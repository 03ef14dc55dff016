"""The unpacked package run under Xvfb, as a user starts it: through the wizard (the packaged demo
installer making its venv in a fresh home) to the web UI on 7860, seen by the web UI's first
request. Each run unpacks its own root, so a run may move it."""
import configparser
import json
import pathlib
import shutil

from conftest import IDENTITY, app_dir, extract, wait_for, x_windows_of

NAME, APP_ID = IDENTITY["name"], IDENTITY["id"]


def check_reached_web_ui(run, folder):
    """The window's web view asked the web UI for its page; web.py ran from `folder`'s scripts with
    the interpreter the installer recorded; the window carries the desktop entry's class."""
    first = run.wait_for_web_ui()
    assert "AppleWebKit" in first["user_agent"], "the request came from the window's web view"
    assert pathlib.Path(first["cwd"]) == folder / "python"
    settings = json.loads((run.home / ".veltrisca/env.json").read_text("utf-8"))
    assert first["python"] == settings["python"]
    assert pathlib.Path(settings["python"]).is_relative_to(run.home / ".veltrisca/venv")

    windows = wait_for(lambda: x_windows_of(run.process.pid), 10, "the launcher's X window")
    assert (APP_ID, APP_ID) in [wm_class for wm_class, _ in windows]
    assert IDENTITY["product"] in [title for _, title in windows]
    return first


def venv_base(run):
    cfg = configparser.ConfigParser()
    cfg.read_string("[venv]\n" + (run.home / ".veltrisca/venv/pyvenv.cfg").read_text("utf-8"))
    return pathlib.Path(cfg["venv"]["home"])


def test_through_the_link(deb, start, tmp_path):
    root = extract(deb, tmp_path / "root")
    run = start(root / "usr/bin" / NAME, tmp_path / "run")
    check_reached_web_ui(run, app_dir(root))
    assert venv_base(run) == pathlib.Path("/usr/bin"), "no python-dist: the system's python3"


def test_after_moving_the_folder(deb, start, tmp_path):
    root = extract(deb, tmp_path / "root")
    moved = tmp_path / "Programe și date" / "Veltrisca ăîșț テスト"
    moved.parent.mkdir(parents=True)
    shutil.move(app_dir(root), moved)
    shutil.rmtree(root)  # nothing of the old place is left to fall back on
    run = start(moved / NAME, tmp_path / "run")
    check_reached_web_ui(run, moved)


def test_vendor_interpreter_runs_the_installer(vendor_deb, start, tmp_path):
    root = extract(vendor_deb, tmp_path / "root")
    run = start(root / "usr/bin" / NAME, tmp_path / "run")
    check_reached_web_ui(run, app_dir(root))
    assert venv_base(run) == app_dir(root) / "python-dist/bin", \
        "the installer ran with the private interpreter beside the launcher"
