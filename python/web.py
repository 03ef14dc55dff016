"""Demo web interface for the Veltrisca launcher.

Serves one page on 127.0.0.1:7860 that says which interpreter runs it. Standard library only.
VELTRISCA_DEMO_PORT overrides the port for tests, so they never need 7860. When
VELTRISCA_DEMO_REQUEST_LOG names a file, every request appends one JSON line to it (path,
user agent, this process's id, interpreter and working folder), so a test sees the window's
first request.
"""

import errno
import html
import json
import os
import platform
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HOST = "127.0.0.1"
PORT = 7860

PAGE = """<!doctype html>
<html lang="ro">
<head>
<meta charset="utf-8">
<title>Veltrisca - interfata web demo</title>
<style>
  body {{ margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
         background: #0e1116; color: #e6e6e6; font: 16px/1.5 system-ui, sans-serif; }}
  main {{ max-width: 40rem; padding: 2rem; }}
  h1 {{ font-size: 1.6rem; margin: 0 0 1rem; }}
  dt {{ color: #9aa4b2; margin-top: .8rem; }}
  dd {{ margin: .2rem 0 0; font-family: ui-monospace, monospace; word-break: break-all; }}
</style>
</head>
<body>
<main>
<h1>Veltrisca: interfata web demo</h1>
<p>Aceasta pagina este servita de web.py, scriptul demonstrativ al lansatorului.</p>
<dl>
  <dt>Interpretor</dt><dd id="interpreter">{interpreter}</dd>
  <dt>Versiune Python</dt><dd id="version">{version}</dd>
</dl>
</main>
</body>
</html>
"""


def listen_port() -> int:
    text = os.environ.get("VELTRISCA_DEMO_PORT")
    if not text:
        return PORT
    port = int(text)
    if not 0 < port < 65536:
        raise ValueError(f"port in afara intervalului: {port}")
    return port


def render_page() -> bytes:
    page = PAGE.format(
        interpreter=html.escape(sys.executable or "(necunoscut)"),
        version=html.escape(platform.python_version()),
    )
    return page.encode("utf-8")


class PageHandler(BaseHTTPRequestHandler):
    server_version = "VeltriscaDemo/1"

    def do_GET(self) -> None:
        self.answer(with_body=True)

    def do_HEAD(self) -> None:
        self.answer(with_body=False)

    def answer(self, with_body: bool) -> None:
        # Before the answer: whoever has the page can already find the record.
        record_request(self.path, self.headers.get("User-Agent", ""))
        if self.path.split("?", 1)[0] not in ("/", "/index.html"):
            self.send_error(404, "Pagina nu exista")
            return
        body = render_page()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if with_body:
            self.wfile.write(body)


def record_request(path: str, user_agent: str) -> None:
    log_file = os.environ.get("VELTRISCA_DEMO_REQUEST_LOG")
    if not log_file:
        return
    entry = {"path": path, "user_agent": user_agent, "pid": os.getpid(),
             "python": sys.executable, "cwd": os.getcwd()}
    with open(log_file, "a", encoding="utf-8") as log:
        log.write(json.dumps(entry, ensure_ascii=False) + "\n")


class DemoServer(ThreadingHTTPServer):
    # On Windows SO_REUSEADDR would let a second instance take a port already in use.
    allow_reuse_address = os.name != "nt"


def main() -> int:
    for stream in (sys.stdout, sys.stderr):
        stream.reconfigure(encoding="utf-8", errors="replace")
    try:
        port = listen_port()
    except ValueError as error:
        print(f"web.py: VELTRISCA_DEMO_PORT nu este valid: {error}", file=sys.stderr, flush=True)
        return 1
    try:
        server = DemoServer((HOST, port), PageHandler)
    except OSError as error:
        if error.errno == errno.EADDRINUSE or getattr(error, "winerror", None) == 10048:
            reason = "portul este deja ocupat (poate ruleaza deja o instanta)"
        else:
            reason = error.strerror or str(error)
        print(f"web.py: nu pot asculta pe {HOST}:{port}: {reason}", file=sys.stderr, flush=True)
        return 1
    print(f"web.py: ascult pe http://{HOST}:{port}", flush=True)
    with server:
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
