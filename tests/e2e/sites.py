"""Loopback web servers on ports of their own, standing in for a web UI or a hostile page."""
import http.server
import threading


class Site:
    """Serves `pages` (path → HTML text, (status, headers, body), or a function that answers
    with the request's handler itself) and records every path asked of it; other paths get a
    plain page."""

    def __init__(self, pages=None):
        self.requests = []
        pages = pages or {}
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                site.requests.append(self.path)
                page = pages.get(self.path.split("?")[0], "<title>remote</title><p>remote")
                if callable(page):
                    return page(self)
                status, headers, body = (200, {}, page) if isinstance(page, str) else page
                self.send_response(status)
                headers = {"Content-Type": "text/html; charset=utf-8", **headers}
                for name, value in headers.items():
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(body.encode() if isinstance(body, str) else body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, path="/"):
        return f"http://127.0.0.1:{self.port}{path}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
