"""The WebView2 backend's page scripts in a real engine: Debian's headless Chromium (WebView2 is
Chromium), driven by chromedriver, with a double of the runtime's `chrome.webview`.

The scripts are the backend's own, printed by `webview2_scripts_dump` from the code veltrisca.exe
runs. Each goes in as the runtime takes AddScriptToExecuteOnDocumentCreated: through the
DevTools call the runtime is built on (every document and frame, in order, before the page's own
scripts), after the double. ExecuteScript is a DevTools evaluation in the top document, without a
user gesture, its value given back as JSON.

Chromium without an embedder shows no custom scheme, so our page cannot be at
veltrisca://localhost here: it is served from /ours/ on a loopback server, and each script is
run with `location` bound to that address in our scheme (a URL object: the parser the real
`location` uses); /https-localhost/ stands for https://localhost likewise. Nothing else of the
scripts' text changes. Documents elsewhere keep their real `location`.
"""
import functools
import http.server
import json
import os
import pathlib
import subprocess
import threading

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

HERE = pathlib.Path(__file__).resolve().parent
DUMP = os.environ.get("VELTRISCA_WEBVIEW2_SCRIPTS_DUMP",
                      str(HERE.parents[1] / "build/dev/tests/webview2_scripts_dump"))
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

# Clipboard texts whose paste scripts the dump prints (the `insert_text` list, in this order).
PASTES = [
    "Lipeste \"ăîșț\" \\ </script>\r\ndoi",
    "a\rb\n\u2028c",
    "'); window.injected = 1; ('",
    "${window.injected = 1}`",
    "\U0001F600 x",
]

PAGE = """<!doctype html>
<meta charset="utf-8">
<title>pagina</title>
<body style="margin:0">
<input id="field" value="Salut, lume">
<input id="secret" type="password" value="parola123">
<input id="mail" type="email" value="ana@example.org">
<textarea id="area">unu doi</textarea>
<p id="text">Textul paginii</p>
<div id="zone" style="width:600px;height:300px">zona</div>
<script>
  window.atParse = typeof window.__veltrisca_ipc;
  window.replies = [];
  document.addEventListener('veltrisca:reply', (event) => replies.push(event.detail));
  window.drags = [];
  for (const type of ['dragover', 'drop'])
    window.addEventListener(type, (event) => drags.push({type, prevented: event.defaultPrevented}));
  window.calls = [];
  window.call = (cmd, args) => {
    const i = calls.length;
    calls.push({state: 'pending'});
    window.__veltrisca_ipc.invoke(cmd, args).then(
      (value) => { calls[i] = {state: 'resolved', value}; },
      (value) => { calls[i] = {state: 'rejected', value}; });
    return i;
  };
</script>
"""

FRAMED = """<!doctype html>
<meta charset="utf-8">
<body style="margin:0">
<iframe id="frame" src="index.html" style="width:700px;height:500px;border:0"></iframe>
"""


# The addresses documents served from these folders stand for: ours, and another origin on our
# host name (an https page on localhost's default port, which no test may listen on).
STAND_INS = {"/ours/": "veltrisca://localhost", "/https-localhost/": "https://localhost"}


def injected(source):
    """The script as the runtime would run it in a document at the address it stands for."""
    table = json.dumps(STAND_INS)
    return ("((location) => {\n" + source + "\n})(((table) => {\n"
            "  const folder = Object.keys(table).find((f) => location.pathname.startsWith(f));\n"
            "  if (!folder) return location;\n"
            "  const path = location.pathname.slice(folder.length - 1) + location.search;\n"
            "  return new URL(path, table[folder]);\n"
            "})(" + table + "));\n")


class Site(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?")[0]
        body = FRAMED if path.endswith("/framed.html") else PAGE
        data = body.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


class Host:
    """The runtime's side of the web view: the document shown, what it sent, what the host posts
    to it and runs in it."""

    def __init__(self, driver, base):
        self.driver = driver
        self.base = base

    def show(self, path):
        self.driver.switch_to.default_content()
        self.driver.get(self.base + path)

    def page(self, expression, *args):
        return self.driver.execute_script("return " + expression, *args)

    def run(self, statements, *args):
        self.driver.execute_script(statements, *args)

    def wait(self, expression, *args):
        return WebDriverWait(self.driver, 5).until(lambda d: self.page(expression, *args))

    def sent(self):
        return self.page("window.__webview2_host.sent")

    def errors(self):
        return self.page("window.__webview2_host.errors")

    def post_string(self, text):
        """PostWebMessageAsString."""
        self.page("window.__webview2_host.postWebMessageAsString(arguments[0])", text)

    def post_json(self, text):
        """PostWebMessageAsJson."""
        self.page("window.__webview2_host.postWebMessageAsJson(arguments[0])", text)

    def execute_script(self, script):
        """ExecuteScript: the script's value as JSON ("null" for none, or when it threw)."""
        result = self.driver.execute_cdp_cmd(
            "Runtime.evaluate", {"expression": script, "returnByValue": True})
        if "exceptionDetails" in result:
            return "null"
        return json.dumps(result["result"].get("value"), ensure_ascii=False)

    def drag(self, x, y, files=(), text=None):
        """A drag from another program that ends in a drop at (x, y), CSS pixels of the page."""
        items = [{"mimeType": "text/plain", "data": text}] if text is not None else []
        data = {"items": items, "files": [str(f) for f in files], "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.driver.execute_cdp_cmd(
                "Input.dispatchDragEvent", {"type": kind, "x": x, "y": y, "data": data})


@pytest.fixture(scope="session")
def scripts():
    out = subprocess.run([DUMP, *PASTES], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


@pytest.fixture(scope="session")
def site():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    yield f"http://127.0.0.1:{server.server_address[1]}"
    server.shutdown()


@pytest.fixture(scope="session")
def driver(scripts, tmp_path_factory):
    for program in (CHROMIUM, CHROMEDRIVER):
        if not os.access(program, os.X_OK):
            pytest.fail(f"{program} is missing: scripts/install-deps.sh installs chromium and "
                        "chromium-driver")
    options = Options()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", "--no-first-run",
                     f"--user-data-dir={tmp_path_factory.mktemp('chromium')}"):
        options.add_argument(argument)
    driver = webdriver.Chrome(options=options, service=Service(CHROMEDRIVER))
    double = (HERE / "webview_double.js").read_text()
    for source in [double] + [injected(s) for s in scripts["document_created"]]:
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": source})
    yield driver
    driver.quit()


@pytest.fixture
def host(driver, site):
    host = Host(driver, site)
    yield host
    # No script of ours may throw in the document a test left.
    host.driver.switch_to.default_content()
    assert host.errors() == []
