"""The set-up page as the user sees it, driven by stand-in installers."""
from conftest import wait_for, write_scripts

STATUS_START = "Pregatesc mediul pentru placa ta..."
STATUS_FAILED = "A aparut o eroare la instalare."

# Prints the lines of a file written beside it, exactly as stored, then exits with a code.
PRINTING_WIZARD = """
import os, sys
sys.stdout.buffer.write(open("lines.bin", "rb").read())
sys.stdout.flush()
sys.exit(int(os.environ.get("FIXTURE_EXIT", "0")))
"""

# Leaves a mark if the page ever calls launch_app.
MARKING_WEB = """
open("launch-was-called", "w").close()
"""


def printing_scripts(tmp_path, data, web=MARKING_WEB):
    scripts = write_scripts(tmp_path / "scripts", PRINTING_WIZARD, web)
    (scripts / "lines.bin").write_bytes(data)
    return scripts


def test_document_as_served(launch):
    app = launch()
    shape = app.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        fetch('/').then((r) => r.text()).then((html) => {
          const doc = new DOMParser().parseFromString(html, 'text/html');
          const head = [...doc.head.children].map((e) =>
            [e.tagName, e.getAttribute('charset') || e.getAttribute('name') || e.getAttribute('src')
              || e.getAttribute('href') || e.textContent, e.hasAttribute('crossorigin')]);
          const main = doc.body.children;
          done({lang: doc.documentElement.lang, head, bodyCount: main.length,
                main: [main[0].tagName, main[0].className],
                parts: [...main[0].children].map((e) => [e.tagName, e.id, e.className, e.textContent])});
        });""")
    assert shape["lang"] == "ro"
    assert shape["head"] == [
        ["META", "UTF-8", False],
        ["META", "viewport", False],
        ["TITLE", "Veltrisca", False],
        ["SCRIPT", "/assets/index-CFo2Iau-.js", True],
        ["LINK", "/assets/index-oZZ3T4rh.css", True],
    ]
    assert shape["bodyCount"] == 1 and shape["main"] == ["MAIN", "wizard"]
    assert shape["parts"] == [
        ["H1", "", "", "\u25c6 Veltrisca"],
        ["P", "step", "step", STATUS_START],
        ["PRE", "log", "log", ""],
        ["P", "err", "err", ""],
    ]


def test_live_page_state_and_styles(launch):
    app = launch()
    wait_for(lambda: "fixture: waiting" in app.log_lines(), what="installer output")
    assert app.driver.title == "Veltrisca"
    assert app.text("step") == STATUS_START
    assert app.text("err") == ""
    styles = app.js("""
        const css = (id, p) => getComputedStyle(document.getElementById(id))[p];
        return {logHeight: css('log', 'height'), whiteSpace: css('log', 'whiteSpace'),
                wordBreak: css('log', 'wordBreak'), overflow: css('log', 'overflowY'),
                errColor: css('err', 'color'), errWhiteSpace: css('err', 'whiteSpace'),
                columnMax: getComputedStyle(document.querySelector('.wizard')).maxWidth,
                background: getComputedStyle(document.documentElement).backgroundColor};""")
    assert styles == {
        "logHeight": "320px", "whiteSpace": "pre-wrap", "wordBreak": "break-word",
        "overflow": "auto", "errColor": "rgb(255, 107, 107)", "errWhiteSpace": "pre-wrap",
        "columnMax": "640px", "background": "rgb(14, 17, 22)",
    }
    # A setup-log event carries its payload as it is: null and a missing one show as text.
    for payload in ({"payload": None}, {}):
        assert app.invoke("event.emit", {"event": "setup-log", **payload})[0] == "ok"
    wait_for(lambda: app.log_lines()[-2:] == ["null", "null"], what="the emitted lines")


def test_lines_show_as_plain_text_and_the_box_follows_the_last_one(launch, tmp_path):
    long_word = "x" * 3000
    many = "".join(f"line {i}\n" for i in range(2000))
    data = ("<b>bold</b> & <script>alert(1)</script>\n\n" + long_word + "\n" + many).encode()
    app = launch(printing_scripts(tmp_path, data, web=None))
    wait_for(lambda: len(app.log_lines()) >= 2 + 3 + 2000, what="all lines")
    lines = app.log_lines()
    assert lines[2:5] == ["<b>bold</b> & <script>alert(1)</script>", "", long_word]
    assert lines[-1] == "line 1999"
    # Nothing was parsed as markup: the log holds only its own line blocks of plain text.
    assert app.js("""return [...document.querySelectorAll('#log *')].every((e) =>
        e.tagName === 'DIV' && e.parentElement.id === 'log' &&
        [...e.childNodes].every((n) => n.nodeType === Node.TEXT_NODE))""")
    wait_for(lambda: app.js("const l = document.getElementById('log');"
                            "return l.scrollTop + l.clientHeight >= l.scrollHeight - 1"),
             what="the box at its last line")
    box = app.js("""const log = document.getElementById('log');
                    return {top: log.scrollTop, height: log.scrollHeight, client: log.clientHeight,
                            width: log.scrollWidth, clientWidth: log.clientWidth};""")
    assert box["top"] + box["client"] >= box["height"] - 1  # scrolled to its last line
    assert box["width"] == box["clientWidth"]              # the long word wrapped inside


def test_failed_setup_shows_the_reason_and_never_launches(launch, tmp_path):
    scripts = printing_scripts(tmp_path, b"one\ntwo\n")
    app = launch(scripts, env={"FIXTURE_EXIT": "1"})
    app.wait_for_status(STATUS_FAILED)
    assert app.text("err") == "setup a esuat (cod Some(1))"
    assert app.log_lines()[2:] == ["one", "two"]
    assert not (scripts / "launch-was-called").exists()


def test_very_long_lines_keep_every_character_and_wrap_as_one_text(launch, tmp_path):
    # Output without line ends comes as lines of up to 1 MiB; the page lays such a line out in
    # slices. What the user sees must be what the whole line would look like.
    letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    unbroken = "".join(letters[i % len(letters)] for i in range(300_001))
    punctuated = "".join(chr(33 + i % 94) for i in range(100_000))  # wraps where it may
    spaced = ("word " * 20_000).strip()                           # long, but with places to wrap
    data = ("short\n" + unbroken + "\n" + spaced + "\n" + punctuated + "\nafter\n" +
            unbroken[:20_000]).encode()
    app = launch(printing_scripts(tmp_path, data, web=None))
    app.wait_for_status("Gata! Pornesc aplicatia...", timeout=60)
    assert app.log_lines()[2:] == ["short", unbroken, spaced, punctuated, "after", unbroken[:20_000]]
    # The same text in a box of the log's own style, as one text node, lays out to the same height
    # as the log's content, every slice shown.
    heights = app.js("""
        const log = document.getElementById('log');
        for (const e of log.querySelectorAll('div')) e.style.contentVisibility = 'visible';
        const whole = document.createElement('pre');
        whole.className = 'log';
        whole.style.height = 'auto';
        whole.style.overflowY = 'scroll';  // the scrollbar the log has, if scrollbars take room
        whole.textContent = log.textContent;
        log.after(whole);
        const padding = 2 * parseFloat(getComputedStyle(log).paddingTop);
        const result = [log.scrollHeight - padding, whole.getBoundingClientRect().height -
                        padding - 2, log.clientWidth === whole.clientWidth];
        whole.remove();
        return result;""")
    assert heights[2], "the reference box is not as wide as the log"
    assert heights[0] == heights[1]
