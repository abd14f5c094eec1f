"""The test's web server: https on 127.0.0.1:443 and plain http on 127.0.0.1:80.

It stands in for the demo host and for every foreign host (all of them resolve to loopback in
the test's namespace). Every request is recorded; what it answers is up to a `site`, a callable
that takes the recorded request and returns an Answer or CLOSE.
"""

import socket
import ssl
import threading
import time
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

CLOSE = object()  # read the request, then drop the connection without an answer


@dataclass
class Request:
    time: float
    scheme: str
    host: str  # from the Host header, lower case, without port
    method: str
    target: str  # path and query as sent
    headers: dict
    body: bytes

    @property
    def path(self):
        return urlsplit(self.target).path

    @property
    def query(self):
        return {k: v[-1] for k, v in parse_qs(urlsplit(self.target).query).items()}

    @property
    def dest(self):
        return self.headers.get("sec-fetch-dest", "")

    def __str__(self):
        dest = f" [{self.dest}]" if self.dest else ""
        return f"{self.method} {self.scheme}://{self.host}{self.target}{dest}"


@dataclass
class Answer:
    body: bytes = b""
    status: int = 200
    content_type: str = "text/html; charset=utf-8"
    headers: dict = field(default_factory=dict)
    # An answer that breaks off: only this many bytes of the body, then `hold` seconds (or
    # until the client hangs up), then the connection is dropped.
    cut_after: int = None
    hold: float = 0


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        self.request.settimeout(15)
        if isinstance(self.request, ssl.SSLSocket):
            self.request.do_handshake()
        super().setup()

    def _serve(self):
        owner, scheme = self.server.owner, self.server.scheme
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        host = (self.headers.get("Host") or "").lower()
        if host.startswith("["):
            host = host[:host.index("]") + 1]
        else:
            host = host.rsplit(":", 1)[0] if ":" in host else host
        request = Request(time.monotonic(), scheme, host, self.command, self.path,
                          {k.lower(): v for k, v in self.headers.items()}, body)
        owner.record(request)
        answer = owner.site(request)
        # One request per connection: a dropped connection is then never retried by the
        # client as a stale keep-alive, so every request on the wire is one the page made.
        self.close_connection = True
        if answer is CLOSE:
            self.request.shutdown(socket.SHUT_RDWR)
            return
        self.send_response(answer.status)
        self.send_header("Content-Type", answer.content_type)
        self.send_header("Content-Length", str(len(answer.body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("Connection", "close")
        for name, value in answer.headers.items():
            self.send_header(name, value)
        self.end_headers()
        if self.command == "HEAD":
            return
        if answer.cut_after is None:
            self.wfile.write(answer.body)
            return
        try:
            self.wfile.write(answer.body[:answer.cut_after])
            self.wfile.flush()
            deadline = time.monotonic() + answer.hold
            while time.monotonic() < deadline and not _hung_up(self.request):
                time.sleep(0.05)
            self.request.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    do_GET = do_POST = do_HEAD = do_PUT = do_OPTIONS = _serve

    def log_message(self, *args):
        pass


def _hung_up(sock):
    """Whether the client has closed its side (it sends nothing else while it waits)."""
    timeout = sock.gettimeout()
    try:
        sock.settimeout(0)
        try:
            return sock.recv(1) == b""
        finally:
            sock.settimeout(timeout)
    except (BlockingIOError, ssl.SSLWantReadError):
        return False
    except OSError:
        return True


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, owner, scheme, port, tls=None):
        self.owner, self.scheme, self.tls = owner, scheme, tls
        super().__init__(("127.0.0.1", port), _Handler)

    def get_request(self):
        sock, address = self.socket.accept()
        if self.tls is not None:
            # The handshake runs on the request's own thread, never in the accept loop.
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        pass  # a client that hangs up mid-handshake is no concern of the tests


class DemoServer:
    def __init__(self, cert, key, site):
        self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.tls.load_cert_chain(cert, key)
        self.site = site
        self._log = []
        self._changed = threading.Condition()
        self._servers = {}

    def start(self):
        self._listen("https", 443, self.tls)
        self._listen("http", 80, None)
        return self

    def _listen(self, scheme, port, tls):
        server = _Server(self, scheme, port, tls)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self._servers[scheme] = server

    def stop_https(self):
        """Stops listening on 443: connections are refused until start_https()."""
        server = self._servers.pop("https")
        server.shutdown()
        server.server_close()

    def start_https(self):
        self._listen("https", 443, self.tls)

    def close(self):
        for scheme in list(self._servers):
            server = self._servers.pop(scheme)
            server.shutdown()
            server.server_close()

    def record(self, request):
        with self._changed:
            self._log.append(request)
            self._changed.notify_all()

    def mark(self):
        with self._changed:
            return len(self._log)

    def requests(self, since=0, heartbeats=False):
        with self._changed:
            log = self._log[since:]
        return [r for r in log if heartbeats or r.path != "/alive"]

    def heartbeats(self, since=0):
        with self._changed:
            log = self._log[since:]
        return [r for r in log if r.path == "/alive"]
