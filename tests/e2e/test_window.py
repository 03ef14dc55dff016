"""The window, the local origin and the command dispatch, in the real window."""
import os
import subprocess

from conftest import LAUNCHER, wait_for


def test_window_opens_at_its_size_and_clamps_to_its_minimum(launch):
    app = launch()
    assert app.driver.title == "Veltrisca"
    assert app.js("return [innerWidth, innerHeight]") == [900, 680]
    app.driver.set_window_rect(width=500, height=300)
    wait_for(lambda: app.js("return [innerWidth, innerHeight]") == [720, 520], what="clamp")


def test_page_comes_from_the_local_origin(launch):
    app = launch()
    assert app.driver.current_url == "veltrisca://localhost/index.html"
    # Every miss falls back to the document; the assets are served with their types.
    types = app.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        Promise.all(['/assets/index-oZZ3T4rh.css', '/assets/index-CFo2Iau-.js', '/favicon.ico']
          .map((p) => fetch(p).then((r) => r.headers.get('content-type'))))
          .then(done, (e) => done(String(e)));""")
    assert types == ["text/css", "text/javascript", "text/html"]


def test_commands_match_by_whole_name_only(launch):
    app = launch()
    for name in ["nope", "Run_setup", "run_setup ", "run_", "launch_App", "launch_app\u0000"]:
        assert app.invoke(name) == ["err", f"Command {name} not found"], name


def test_closing_the_window_ends_the_process_with_status_0(launch):
    app = launch()
    assert app.close_window() == 0


def test_without_a_display_start_up_fails_with_101():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    done = subprocess.run([LAUNCHER], env=env, capture_output=True, text=True, timeout=30)
    assert done.returncode == 101
    assert done.stderr.startswith("eroare la pornirea aplicatiei Veltrisca: ")
    assert done.stderr.count("\n") == 1
