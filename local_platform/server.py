"""A local HTTP stand-in for the hosted platform.

Tests register canned answers with ``Platform.route`` and inspect what the SDK
sent through ``Platform.requests``. The stand-ins of the platform's parts
(``StandIn``) register their own routes. Everything binds to 127.0.0.1 only.
"""

from __future__ import annotations

import json as _json
import re
import socket
import sys
import threading
from dataclasses import dataclass
from email.message import Message
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from typing import Any, Callable, Iterable, Mapping
from urllib.parse import parse_qsl, urlsplit

__all__ = ["MissingStandIn", "Platform", "Reply", "Request", "Route", "StandIn"]

_UNSET: Any = object()

# Statuses whose replies have no body by definition (and no Content-Length).
_NO_BODY_STATUSES = frozenset({204, 304})

# Upper bound for one line of a chunked body; a larger line means a broken client.
_MAX_LINE = 65536


@dataclass
class Request:
    """One request as the server received it."""

    method: str
    path: str
    query: list[tuple[str, str]]
    headers: Message
    body: bytes
    target: str = ""
    client: tuple[str, int] | None = None

    def json(self) -> Any:
        return _json.loads(self.body)

    @property
    def text(self) -> str:
        return self.body.decode("utf-8")

    def form(self) -> list[tuple[str, str]]:
        """Pairs of an application/x-www-form-urlencoded body, in order."""
        return parse_qsl(self.body.decode("utf-8"), keep_blank_values=True)


@dataclass
class Reply:
    """What a route answers. ``json`` wins the body; otherwise ``body`` is sent as-is."""

    status: int = 200
    json: Any = _UNSET
    body: bytes | str | None = None
    headers: Mapping[str, str] | Iterable[tuple[str, str]] | None = None
    reason: str | None = None  # the status line's phrase; the status's own where None

    def __post_init__(self) -> None:
        if self.json is not _UNSET and self.body is not None:
            raise ValueError("give either json or body, not both")

    def encode(self) -> tuple[bytes, list[tuple[str, str]]]:
        """Body bytes and header pairs (Content-Length excluded)."""
        extra = _header_pairs(self.headers)
        given = {name.lower() for name, _ in extra}
        if self.json is not _UNSET:
            payload = _json.dumps(self.json).encode("utf-8")
            default_type = "application/json"
        elif isinstance(self.body, str):
            payload = self.body.encode("utf-8")
            default_type = "text/plain; charset=utf-8"
        elif self.body is not None:
            payload = bytes(self.body)
            default_type = "application/octet-stream"
        else:
            payload = b""
            default_type = None
        pairs = []
        if default_type and "content-type" not in given:
            pairs.append(("Content-Type", default_type))
        # The server frames every reply itself, so a caller's length would only break keep-alive.
        pairs.extend((n, v) for n, v in extra if n.lower() != "content-length")
        return payload, pairs


def _header_pairs(headers) -> list[tuple[str, str]]:
    if headers is None:
        return []
    items = headers.items() if isinstance(headers, Mapping) else headers
    return [(str(name), str(value)) for name, value in items]


@dataclass
class Route:
    method: str
    path: str
    reply: Reply | None
    handler: Callable[[Request], Reply] | None
    times: int | None
    calls: int = 0

    @property
    def exhausted(self) -> bool:
        return self.times is not None and self.calls >= self.times

    def matches(self, method: str, path: str) -> bool:
        if self.path != path or self.exhausted:
            return False
        if self.method in ("*", method):
            return True
        # A HEAD is a GET without the body, so GET answers serve it too.
        return method == "HEAD" and self.method == "GET"


def _normalise_path(path: str) -> str:
    return path if path.startswith("/") else "/api/" + path


class MissingStandIn(LookupError):
    """A request on a route of a stand-in that the platform was not given."""


class StandIn:
    """A part of the platform (storage, entities, a service, the workers) that answers some of its routes.

    ``ROUTES`` lists them as (method, path) pairs, a path as ``Platform.route`` takes it, with ``<id>`` for one
    path segment. A request on one of them that finds no route, on a platform without this part, is answered 404
    with the part to add, and the platform's ``errors`` get the same text.
    """

    ROUTES: tuple[tuple[str, str], ...] = ()

    def __init__(self, platform: "Platform") -> None:
        self.platform = platform
        platform._add_stand_in(self)

    @classmethod
    def answers(cls, method: str, path: str) -> bool:
        """Whether a request of this method on this path (without the query) is one of the part's routes."""
        for route_method, pattern in cls.ROUTES:
            if route_method == method or (method == "HEAD" and route_method == "GET"):
                parts = re.escape(_normalise_path(pattern)).split(re.escape("<id>"))
                if re.fullmatch("[^/]+".join(parts), path):
                    return True
        return False


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Bounds how long an idle keep-alive connection can hold a thread.
    timeout = 30
    # Headers and body leave in separate writes; without this, delayed ACKs stall each reply.
    disable_nagle_algorithm = True

    server: "_Server"

    def log_message(self, format: str, *args: Any) -> None:  # noqa: A002
        pass

    def _read_body(self) -> bytes | None:
        encoding = (self.headers.get("Transfer-Encoding") or "").lower()
        if "chunked" in encoding:
            return self._read_chunked()
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        try:
            size = int(length)
        except ValueError:
            return None
        if size < 0:
            return None
        return self.rfile.read(size)

    def _read_chunked(self) -> bytes | None:
        parts = []
        while True:
            line = self.rfile.readline(_MAX_LINE + 1)
            if not line or len(line) > _MAX_LINE:
                return None
            try:
                size = int(line.split(b";", 1)[0].strip(), 16)
            except ValueError:
                return None
            if size == 0:
                break
            chunk = self.rfile.read(size)
            if len(chunk) != size:
                return None
            parts.append(chunk)
            self.rfile.readline(_MAX_LINE + 1)  # CRLF closing the chunk
        # Trailers end at an empty line; EOF ends them too.
        while True:
            line = self.rfile.readline(_MAX_LINE + 1)
            if line in (b"\r\n", b"\n", b""):
                break
        return b"".join(parts)

    def _serve(self) -> None:
        body = self._read_body()
        if body is None:
            self.close_connection = True
            self._write(Reply(status=400, json={"detail": "malformed body"}))
            return
        split = urlsplit(self.path)
        request = Request(
            method=self.command,
            path=split.path,
            query=parse_qsl(split.query, keep_blank_values=True),
            headers=self.headers,
            body=body,
            target=self.path,
            client=self.client_address[:2],
        )
        platform = self.server.platform
        platform._record(request)
        self._write(platform._answer(request))

    def _write(self, reply: Reply) -> None:
        payload, pairs = reply.encode()
        self.send_response(reply.status, reply.reason)
        for name, value in pairs:
            self.send_header(name, value)
        bodiless = reply.status in _NO_BODY_STATUSES or reply.status < 200
        if not bodiless:
            self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if not bodiless and self.command != "HEAD":
            self.wfile.write(payload)
        self.wfile.flush()

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_HEAD = do_OPTIONS = _serve


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    # Open keep-alive connections are cut in stop(); joining them here would wait on idle clients.
    block_on_close = False
    # Tests fire bursts of parallel connects; the default backlog of 5 makes the kernel drop SYNs.
    request_queue_size = 128

    def __init__(self, platform: "Platform") -> None:
        self.platform = platform
        self._conns: set[socket.socket] = set()
        self._conns_lock = threading.Lock()
        super().__init__(("127.0.0.1", 0), _Handler)

    def process_request(self, request, client_address):
        with self._conns_lock:
            self._conns.add(request)
        super().process_request(request, client_address)

    def shutdown_request(self, request):
        with self._conns_lock:
            self._conns.discard(request)
        super().shutdown_request(request)

    def drop_connections(self) -> None:
        with self._conns_lock:
            conns = list(self._conns)
            self._conns.clear()
        for conn in conns:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def handle_error(self, request, client_address):
        # Clients hanging up mid-exchange are normal in tests; anything else should be seen.
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)


class Platform:
    """Real HTTP server on 127.0.0.1 with scripted routes and a request log."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._routes: list[Route] = []
        self._requests: list[Request] = []
        self.errors: list[BaseException] = []
        self._stand_ins: list[StandIn] = []
        self._server: _Server | None = None
        self._thread: threading.Thread | None = None

    # -- lifecycle -------------------------------------------------------

    def start(self) -> "Platform":
        if self._server is not None:
            return self
        server = _Server(self)
        thread = threading.Thread(
            target=server.serve_forever,
            kwargs={"poll_interval": 0.05},
            name="platform-server",
            daemon=True,
        )
        self._server, self._thread = server, thread
        thread.start()
        return self

    def stop(self) -> None:
        server, thread = self._server, self._thread
        if server is None:
            return
        self._server = self._thread = None
        server.shutdown()
        server.server_close()
        server.drop_connections()
        if thread is not None:
            thread.join(timeout=5)

    def __enter__(self) -> "Platform":
        return self.start()

    def __exit__(self, *exc_info: Any) -> None:
        self.stop()

    @property
    def running(self) -> bool:
        return self._server is not None

    # -- addresses -------------------------------------------------------

    @property
    def port(self) -> int:
        if self._server is None:
            raise RuntimeError("platform is not running")
        return self._server.server_address[1]

    @property
    def host_url(self) -> str:
        return f"http://127.0.0.1:{self.port}/"

    @property
    def base_url(self) -> str:
        return self.host_url + "api/"

    def url(self, path: str) -> str:
        return self.host_url + path.lstrip("/")

    # -- routes ----------------------------------------------------------

    def route(
        self,
        method: str,
        path: str,
        *,
        status: int = 200,
        json: Any = _UNSET,
        body: bytes | str | None = None,
        headers: Mapping[str, str] | Iterable[tuple[str, str]] | None = None,
        handler: Callable[[Request], Reply] | None = None,
        times: int | None = None,
    ) -> Route:
        if times is not None and times < 1:
            raise ValueError("times must be at least 1")
        if handler is not None:
            if json is not _UNSET or body is not None:
                raise ValueError("a handler route computes its own reply")
            reply = None
        else:
            reply = Reply(status=status, json=json, body=body, headers=headers)
        route = Route(
            method=method.upper(),
            path=_normalise_path(path),
            reply=reply,
            handler=handler,
            times=times,
        )
        with self._lock:
            self._routes.append(route)
        return route

    def _answer(self, request: Request) -> Reply:
        with self._lock:
            route = next(
                (r for r in self._routes if r.matches(request.method, request.path)),
                None,
            )
            if route is not None:
                route.calls += 1
        if route is None:
            return self._unanswered(request)
        if route.handler is None:
            return route.reply
        try:
            reply = route.handler(request)
            if not isinstance(reply, Reply):
                raise TypeError(f"handler returned {type(reply).__name__}, not Reply")
            return reply
        except Exception as exc:  # surfaced via .errors so a test can fail on it
            with self._lock:
                self.errors.append(exc)
            return Reply(status=500, json={"detail": f"handler error: {exc!r}"})

    def _unanswered(self, request: Request) -> Reply:
        """404; it names the stand-in that answers the route when the platform lacks it."""
        from . import STAND_INS  # the package has loaded every stand-in by the time a request comes

        wanted = next((kind for kind in STAND_INS if kind.answers(request.method, request.path)), None)
        with self._lock:
            if wanted is None or any(isinstance(part, wanted) for part in self._stand_ins):
                return Reply(status=404, json={"detail": "no route"})
            message = (f"{request.method} {request.path} is answered by a stand-in this platform lacks: "
                       f"add {wanted.__name__}(platform) (from {wanted.__module__})")
            self.errors.append(MissingStandIn(message))
        # The phrase too, so that an app's `raise_for_status()` traceback says what to add.
        return Reply(status=404, json={"detail": message}, reason=message)

    def _add_stand_in(self, part: StandIn) -> None:
        with self._lock:
            self._stand_ins.append(part)

    # -- request log -----------------------------------------------------

    def _record(self, request: Request) -> None:
        with self._lock:
            self._requests.append(request)

    @property
    def requests(self) -> list[Request]:
        with self._lock:
            return list(self._requests)

    @property
    def last(self) -> Request | None:
        with self._lock:
            return self._requests[-1] if self._requests else None

    def clear(self) -> None:
        """Forget recorded requests (routes stay)."""
        with self._lock:
            self._requests.clear()

    def reset(self) -> None:
        """Forget recorded requests, routes, stand-ins and handler errors."""
        with self._lock:
            self._requests.clear()
            self._routes.clear()
            self._stand_ins.clear()
            self.errors.clear()
