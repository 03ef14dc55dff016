"""run_setup in the real window: every installer line reaches the page, in order."""
import os
import signal
import subprocess

import pytest

from conftest import PYTHON, process_alive, wait_for, write_scripts

STATUS_FAILED = "A aparut o eroare la instalare."


def test_announces_then_streams_every_line_of_both_streams(launch, tmp_path):
    wizard = r"""
        import sys, time
        out, err = sys.stdout.buffer, sys.stderr.buffer
        def put(stream, data):
            stream.write(data); stream.flush(); time.sleep(0.05)
        put(out, b"crlf one\r\ncrlf two\r\n")
        put(err, b"from stderr\n")
        put(out, b"progress 10%\r")
        put(out, b"progress 90%\r")
        put(out, b"\n")
        put(out, b"blank follows\n\n")
        put(out, b"bad \xff\xfe utf-8 \xc8\x99\n")
        put(out, b"  kept spaces  \n")
        put(out, b"no terminator")
    """
    scripts = write_scripts(tmp_path / "scripts", wizard)
    app = launch(scripts)
    app.wait_for_status("Gata! Pornesc aplicatia...")
    assert app.log_lines() == [
        f"[veltrisca] python: {PYTHON}",
        f"[veltrisca] scripturi: {scripts}",
        "crlf one", "crlf two",
        "from stderr",
        "progress 10%\r", "progress 90%\r", "",
        "blank follows", "",
        "bad \ufffd\ufffd utf-8 \u0219",
        "  kept spaces  ",
        "no terminator",
    ]


# The other failures (a signal, a missing interpreter, a bare name not on the path) are rows of
# the in-process table (tests/unit/run_setup_test.cpp); here the page shows one, keeping its lines.
def test_exit_code_1_fails_and_keeps_the_lines(launch, tmp_path):
    wizard = """
        import sys, time
        print("step one", flush=True)
        time.sleep(0.1)  # two pipes: only output apart in time has a defined order
        print("something broke", file=sys.stderr, flush=True)
        sys.exit(1)
    """
    app = launch(write_scripts(tmp_path / "scripts", wizard))
    app.wait_for_status(STATUS_FAILED)
    assert app.text("err") == "setup a esuat (cod Some(1))"
    assert app.log_lines()[2:] == ["step one", "something broke"]


def test_two_simultaneous_calls_are_answered_independently(launch, tmp_path):
    # Each installer takes the next call number: the page's own call (1) waits for ever, the
    # test's first call (2) takes a while and succeeds, its second (3) fails at once.
    wizard = """
        import itertools, os, sys, time
        for n in itertools.count(1):
            try:
                os.close(os.open(f"call-{n}", os.O_CREAT | os.O_EXCL))
                break
            except FileExistsError:
                pass
        if n == 1:
            sys.stdin.read()
        elif n == 2:
            time.sleep(1.5)
        else:
            sys.exit(7)
    """
    scripts = write_scripts(tmp_path / "scripts", wizard)
    app = launch(scripts)
    wait_for(lambda: (scripts / "call-1").exists(), what="the page's own call")
    answers = app.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const order = [];
        const call = (name) => window.__veltrisca_ipc.invoke('run_setup', {ignored: true}).then(
            (v) => order.push([name, 'ok', v]), (e) => order.push([name, 'err', e]));
        Promise.all([call('a'), new Promise((r) => setTimeout(r, 300)).then(() => call('b'))])
            .then(() => done(order));""")
    assert answers == [["b", "err", "setup a esuat (cod Some(7))"], ["a", "ok", None]]


def test_closing_the_window_mid_setup_exits_0_and_leaves_the_installer(launch, tmp_path):
    wizard = """
        import os, time
        open("installer.pid", "w").write(str(os.getpid()))
        print("working", flush=True)
        time.sleep(120)
    """
    scripts = write_scripts(tmp_path / "scripts", wizard)
    app = launch(scripts)
    wait_for(lambda: "working" in app.log_lines(), what="installer output")
    pid = int((scripts / "installer.pid").read_text())
    try:
        assert app.close_window() == 0  # the launcher has ended: nothing of it can stop it later
        assert process_alive(pid)
    finally:
        os.kill(pid, signal.SIGKILL)


def test_success_reaches_the_page_only_after_every_line(launch, tmp_path):
    wizard = """
        import os, sys, time
        while not os.path.exists("go"):
            time.sleep(0.02)
        sys.stdout.write("".join(f"line {i}\\n" for i in range(20000)))
    """
    scripts = write_scripts(tmp_path / "scripts", wizard)
    app = launch(scripts)
    wait_for(lambda: len(app.log_lines()) == 2, what="the announcements")
    app.js("""const step = document.getElementById('step');
              new MutationObserver(() => {
                window.linesWhenDone = document.getElementById('log').textContent.split('\\n').length - 1;
              }).observe(step, {childList: true, characterData: true, subtree: true});""")
    (scripts / "go").touch()
    app.wait_for_status("Gata! Pornesc aplicatia...", timeout=60)
    assert app.js("return window.linesWhenDone") == 2 + 20000


# Leaves a process holding the installer's output pipes, prints, then exits with the given code.
WIZARD_LEAVING_A_SLEEPER = """
    import subprocess, sys
    sleeper = subprocess.Popen(["sleep", "120"])  # inherits standard output and error
    open("sleeper.pid", "w").write(str(sleeper.pid))
    print("last words", flush=True)
    print("on stderr too", file=sys.stderr, flush=True)
    sys.exit(CODE)
"""


@pytest.mark.parametrize("code", [1, 0])
def test_a_process_left_behind_does_not_hold_the_setup_open(launch, tmp_path, code):
    scripts = write_scripts(tmp_path / "scripts", WIZARD_LEAVING_A_SLEEPER.replace("CODE", str(code)))
    app = launch(scripts)
    try:
        if code == 0:
            app.wait_for_status("Gata! Pornesc aplicatia...")
        else:
            app.wait_for_status(STATUS_FAILED)
            assert app.text("err") == "setup a esuat (cod Some(1))"
        assert sorted(app.log_lines()[2:]) == ["last words", "on stderr too"]
        assert process_alive(int((scripts / "sleeper.pid").read_text()))
    finally:
        os.kill(int((scripts / "sleeper.pid").read_text()), signal.SIGKILL)


@pytest.fixture(scope="session")
def legacy_locale(tmp_path_factory):
    """ro_RO.ISO-8859-2, generated into a private folder with Debian's localedef."""
    if not os.path.exists("/usr/share/locale/hu/LC_MESSAGES/libc.mo"):
        pytest.skip("glibc's message translations (libc-l10n) are not installed")
    folder = tmp_path_factory.mktemp("locales")
    made = subprocess.run(["localedef", "-i", "ro_RO", "-f", "ISO-8859-2",
                           str(folder / "ro_RO.ISO-8859-2")], capture_output=True)
    if not (folder / "ro_RO.ISO-8859-2").exists():
        pytest.skip(f"ro_RO.ISO-8859-2 could not be generated: {made.stderr.decode(errors='replace')}")
    return folder


def test_system_message_in_a_legacy_locale_reaches_the_page_as_text(launch, tmp_path, legacy_locale):
    # glibc has no Romanian messages: its Hungarian ones are asked for, in ISO-8859-2.
    missing = str(tmp_path / "no-such-python")
    app = launch(env={"VELTRISCA_PYTHON": missing, "LOCPATH": str(legacy_locale),
                      "LANG": "ro_RO.ISO-8859-2", "LC_ALL": None, "LANGUAGE": "hu"})
    app.wait_for_status(STATUS_FAILED)
    assert app.text("err") == ("nu pot porni wizard.py: "
                               "Nincs ilyen f\u00e1jl vagy k\u00f6nyvt\u00e1r (os error 2)")
