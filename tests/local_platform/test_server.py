import email
import socket
import threading

import pytest
import requests

from local_platform import Platform, Reply

TIMEOUT = 5


@pytest.fixture
def platform():
    with Platform() as server:
        yield server


def test_addresses(platform):
    port = platform.port
    assert platform.host_url == f"http://127.0.0.1:{port}/"
    assert platform.base_url == f"http://127.0.0.1:{port}/api/"
    assert platform.url("files/1/download/") == f"http://127.0.0.1:{port}/files/1/download/"
    assert platform.url("/files/1/download/") == platform.url("files/1/download/")


@pytest.mark.parametrize(
    "kwargs, status, content_type, content",
    [
        ({"status": 201, "json": {"id": 7, "name": "a"}}, 201, "application/json", b'{"id": 7, "name": "a"}'),
        ({"json": None}, 200, "application/json", b"null"),
        ({"body": "plain é"}, 200, "text/plain; charset=utf-8", "plain é".encode()),
        ({"body": b"\x00\x01", "headers": {"Content-Type": "image/png"}}, 200, "image/png", b"\x00\x01"),
        ({"status": 409, "body": b"raw"}, 409, "application/octet-stream", b"raw"),
    ],
)
def test_route_reply(platform, kwargs, status, content_type, content):
    platform.route("GET", "entities/1/", **kwargs)
    response = requests.get(platform.base_url + "entities/1/", timeout=TIMEOUT)
    assert response.status_code == status
    assert response.headers["Content-Type"] == content_type
    assert response.headers["Content-Length"] == str(len(content))
    assert response.content == content


def test_relative_path_means_under_api_and_absolute_path_is_exact(platform):
    platform.route("GET", "entities/", json=["api"])
    platform.route("GET", "/files/1/download/", body=b"file")
    assert requests.get(platform.base_url + "entities/", timeout=TIMEOUT).json() == ["api"]
    assert requests.get(platform.url("files/1/download/"), timeout=TIMEOUT).content == b"file"
    assert requests.get(platform.url("entities/"), timeout=TIMEOUT).status_code == 404


def test_method_must_match_unless_wildcard(platform):
    platform.route("GET", "only-get/", json="got")
    platform.route("*", "any/", handler=lambda req: Reply(json=req.method))
    assert requests.post(platform.base_url + "only-get/", timeout=TIMEOUT).status_code == 404
    for method in ("GET", "POST", "PUT", "PATCH", "DELETE"):
        response = requests.request(method, platform.base_url + "any/", timeout=TIMEOUT)
        assert response.json() == method


def test_query_order_and_repeats_kept(platform):
    platform.route("GET", "items/", json=[])
    params = [("b", "2"), ("a", "1"), ("b", "3"), ("empty", ""), ("q", "a b&c=d")]
    requests.get(platform.base_url + "items/", params=params, timeout=TIMEOUT)
    request = platform.last
    assert request.path == "/api/items/"
    assert request.query == params


def test_every_method_recorded_in_order(platform):
    methods = ["GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"]
    for method in methods:
        requests.request(method, platform.base_url + f"x/{method.lower()}/", timeout=TIMEOUT)
    recorded = platform.requests
    assert [(r.method, r.path) for r in recorded] == [(m, f"/api/x/{m.lower()}/") for m in methods]
    assert platform.last is recorded[-1]
    platform.clear()
    assert platform.requests == []
    assert platform.last is None


def test_json_and_form_bodies_recorded(platform):
    platform.route("POST", "entities/", status=201, json={})
    requests.post(platform.base_url + "entities/", json={"name": "n", "tags": [1, 2]}, timeout=TIMEOUT)
    requests.post(platform.base_url + "entities/", data=[("k", "v 1"), ("k", "&"), ("z", "")], timeout=TIMEOUT)
    as_json, as_form = platform.requests
    assert as_json.json() == {"name": "n", "tags": [1, 2]}
    assert as_json.headers["content-type"] == "application/json"
    assert as_form.form() == [("k", "v 1"), ("k", "&"), ("z", "")]
    assert as_form.headers["Content-Type"] == "application/x-www-form-urlencoded"


def test_multipart_body_recorded(platform):
    platform.route("POST", "files/", status=201, json={"id": 1})
    payload = bytes(range(256)) * 64
    requests.post(
        platform.base_url + "files/",
        data={"title": "report"},
        files={"file": ("data.bin", payload, "application/octet-stream")},
        timeout=TIMEOUT,
    )
    request = platform.last
    assert int(request.headers["Content-Length"]) == len(request.body)
    head = b"Content-Type: " + request.headers["Content-Type"].encode() + b"\r\n\r\n"
    message = email.message_from_bytes(head + request.body)
    assert message.is_multipart()
    parts = {
        part.get_param("name", header="content-disposition"): (part.get_filename(), part.get_payload(decode=True))
        for part in message.get_payload()
    }
    assert parts == {"title": (None, b"report"), "file": ("data.bin", payload)}


def test_chunked_body_recorded(platform):
    platform.route("PUT", "blob/", status=204)
    chunks = [b"first-", b"", b"second-" * 100, b"last"]
    response = requests.put(platform.base_url + "blob/", data=iter(chunks), timeout=TIMEOUT)
    assert response.status_code == 204
    assert response.content == b""
    request = platform.last
    assert request.headers["Transfer-Encoding"] == "chunked"
    assert request.body == b"".join(chunks)


def test_handler_computes_reply(platform):
    def echo(request):
        count = len(request.json()["items"])
        return Reply(status=202, json={"count": count}, headers={"X-Seen": request.query[0][1]})

    platform.route("POST", "batch/", handler=echo)
    response = requests.post(platform.base_url + "batch/?tag=t1", json={"items": [1, 2, 3]}, timeout=TIMEOUT)
    assert response.status_code == 202
    assert response.json() == {"count": 3}
    assert response.headers["X-Seen"] == "t1"


def test_handler_failure_answers_500_and_is_kept(platform):
    platform.route("GET", "broken/", handler=lambda request: 1 / 0)
    platform.route("GET", "wrong/", handler=lambda request: {"not": "a reply"})
    assert requests.get(platform.base_url + "broken/", timeout=TIMEOUT).status_code == 500
    assert requests.get(platform.base_url + "wrong/", timeout=TIMEOUT).status_code == 500
    assert [type(e) for e in platform.errors] == [ZeroDivisionError, TypeError]


def test_times_queues_answers(platform):
    running = platform.route("GET", "jobs/1/", json={"state": "running"}, times=2)
    done = platform.route("GET", "jobs/1/", json={"state": "done"})
    states = [requests.get(platform.base_url + "jobs/1/", timeout=TIMEOUT).json()["state"] for _ in range(4)]
    assert states == ["running", "running", "done", "done"]
    assert (running.calls, running.exhausted, done.calls) == (2, True, 2)


def test_exhausted_route_falls_through_to_404(platform):
    platform.route("DELETE", "entities/1/", status=204, times=1)
    first = requests.delete(platform.base_url + "entities/1/", timeout=TIMEOUT)
    second = requests.delete(platform.base_url + "entities/1/", timeout=TIMEOUT)
    assert (first.status_code, second.status_code) == (204, 404)


def test_unmatched_is_404_and_recorded(platform):
    response = requests.post(platform.base_url + "nowhere/?a=1", data=b"payload", timeout=TIMEOUT)
    assert response.status_code == 404
    assert response.json() == {"detail": "no route"}
    request = platform.last
    assert (request.method, request.path, request.query, request.body) == (
        "POST",
        "/api/nowhere/",
        [("a", "1")],
        b"payload",
    )


def test_redirect_via_headers(platform):
    target = platform.url("files/1/download/")
    platform.route("GET", "files/1/", status=302, headers={"Location": target})
    platform.route("GET", "/files/1/download/", body=b"content")

    response = requests.get(platform.base_url + "files/1/", allow_redirects=False, timeout=TIMEOUT)
    assert response.status_code == 302
    assert response.headers["Location"] == target

    platform.clear()
    followed = requests.get(platform.base_url + "files/1/", timeout=TIMEOUT)
    assert followed.content == b"content"
    assert [r.path for r in platform.requests] == ["/api/files/1/", "/files/1/download/"]


def test_head_sends_headers_only(platform):
    platform.route("GET", "files/1/download/", body=b"0123456789")
    with socket.create_connection(("127.0.0.1", platform.port), timeout=TIMEOUT) as conn:
        conn.sendall(b"HEAD /api/files/1/download/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        raw = b""
        while chunk := conn.recv(65536):
            raw += chunk
    head, _, rest = raw.partition(b"\r\n\r\n")
    assert head.startswith(b"HTTP/1.1 200")
    assert b"\r\nContent-Length: 10" in head
    assert rest == b""


def test_keep_alive_reuses_connection(platform):
    platform.route("GET", "ping/", json="pong")
    with requests.Session() as session:
        for _ in range(3):
            response = session.get(platform.base_url + "ping/", timeout=TIMEOUT)
            assert response.headers.get("Connection", "").lower() != "close"
    clients = {r.client for r in platform.requests}
    assert len(platform.requests) == 3 and len(clients) == 1


def test_concurrent_requests_all_recorded(platform):
    platform.route("POST", "events/", status=201)

    def send(n):
        requests.post(platform.base_url + "events/", json={"n": n}, timeout=TIMEOUT)

    threads = [threading.Thread(target=send, args=(n,)) for n in range(20)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(TIMEOUT)
    assert sorted(r.json()["n"] for r in platform.requests) == list(range(20))


def test_stop_closes_port_and_open_connections(platform):
    platform.route("GET", "ping/", json="pong")
    port = platform.port
    with requests.Session() as session:
        assert session.get(platform.base_url + "ping/", timeout=TIMEOUT).json() == "pong"
        url = platform.base_url + "ping/"
        platform.stop()
        platform.stop()
        assert not platform.running
        with pytest.raises(OSError):
            socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT).close()
        with pytest.raises(requests.ConnectionError):
            session.get(url, timeout=TIMEOUT)
    with pytest.raises(RuntimeError):
        platform.base_url
