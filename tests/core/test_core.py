import collections
import contextlib
import http.server
import io
import random
import socket
import subprocess
import sys
import threading
import types
import zipfile

import pytest

from tessam import core, entiqa
from tessam.core import Color, File, _Context, _OrderedClass
from tessam.errors import GEFParsingError, InternalError
from tessam.external.external_program import ExternalProgram, _JobContent
from tests.fuzz import cases
from local_platform import Reply

SERVICE = "parsecptfile/v2/jobs/"


def test_post_on_addon_endpoint_decodes_the_reply(platform):
    platform.route("POST", SERVICE, json={"input_file": "aGVsbG8="})
    reply = core._post_on_addon_endpoint(SERVICE, {"gef": "text"}, timeout=60)
    assert reply == {"input_file": "aGVsbG8="}
    request = platform.last
    assert (request.method, request.path, request.json()) == ("POST", "/api/" + SERVICE, {"gef": "text"})
    assert request.headers["Authorization"] == "Bearer job-token"
    assert request.headers["User-Agent"] == core._USER_AGENT


@pytest.mark.parametrize(
    "status, reply, mapping, error, message",
    [
        (500, {"detail": "boom"}, None, InternalError, "failed with status 500"),
        (400, {"error_type": "ParsingError", "message": "bad GEF"}, {"ParsingError": GEFParsingError},
         GEFParsingError, "^bad GEF$"),
        (400, {"error_type": "Unlisted", "message": "x"}, {"ParsingError": GEFParsingError},
         InternalError, "failed with status 400"),
        (400, {"error_type": "NotImplementedError", "message": "no"}, {"NotImplementedError": NotImplementedError},
         NotImplementedError, "^no$"),
        (200, "not json", None, InternalError, "not JSON"),
    ],
)
def test_post_on_addon_endpoint_failures(platform, status, reply, mapping, error, message):
    if isinstance(reply, str):
        platform.route("POST", SERVICE, status=status, body=reply)
    else:
        platform.route("POST", SERVICE, status=status, json=reply)
    with pytest.raises(error, match=message):
        core._post_on_addon_endpoint(SERVICE, {}, timeout=60, error_mapping=mapping)


def test_post_on_addon_endpoint_unreachable(platform):
    _Context.api_endpoint = "http://127.0.0.1:9/api/"
    with pytest.raises(InternalError, match="could not be reached") as caught:
        core._post_on_addon_endpoint(SERVICE, {}, timeout=5)
    assert caught.value.__cause__ is not None


def test_request_plumbing(platform):
    assert core._get_api_endpoint() == platform.base_url
    _Context.api_endpoint = platform.base_url.rstrip("/")
    assert core._get_api_endpoint() == platform.base_url
    assert core._get_requests_headers("t") == {"User-Agent": core._USER_AGENT, "Authorization": "Bearer t"}
    assert core._get_requests_user_agent_header() == {"User-Agent": core._USER_AGENT}
    _Context.api_endpoint = None
    with pytest.raises(EnvironmentError, match="API endpoint is not set"):
        core._get_api_endpoint()


@pytest.fixture
def endpoint():
    saved = _Context.api_endpoint
    yield
    _Context.api_endpoint = saved


@pytest.mark.parametrize("given", ["http://host/api\0/", "\0", "http://host/\0evil/api/"])
def test_an_endpoint_with_a_nul_byte_is_refused(endpoint, given):
    _Context.api_endpoint = given
    with pytest.raises(ValueError, match="^API endpoint contains a NUL byte$"):
        core._get_api_endpoint()


def test_endpoint_fuzz_against_plain_python(endpoint):
    def expected(value):
        url = str(value)
        if "\0" in url:
            return ValueError
        return url if url.endswith("/") else url + "/"

    rng = random.Random(14)
    alphabet = ["a", "/", ":", "\0", "\ud800", "\u00e9", "\U0001f600", " ", "%", "?"]
    values = [5, 1.5, b"http://x", ["a"], Color(1, 2, 3)]
    for case in range(cases(3000)):
        value = ("".join(rng.choice(alphabet) for _ in range(rng.randrange(12))) if case % 10 else
                 rng.choice(values))
        _Context.api_endpoint = value
        want = expected(value)
        if want is ValueError:
            with pytest.raises(ValueError):
                core._get_api_endpoint()
        else:
            got = core._get_api_endpoint()
            assert type(got) is str and got == want


def test_multipart_encoder_sends_fields_then_the_stream(platform):
    platform.route("POST", "upload/")
    encoder = core._MultipartEncoder({"key": "k1", "policy": "p"}, io.BytesIO(b"file bytes"))
    _Context.session.post(platform.base_url + "upload/", data=encoder,
                          headers={"Content-Type": encoder.content_type}, timeout=10)
    body = platform.last.body
    assert platform.last.headers["Content-Type"].startswith("multipart/form-data; boundary=")
    assert body.index(b'name="key"') < body.index(b'name="policy"') < body.index(b'name="file"')
    assert b"file bytes" in body


def test_file_contents():
    assert File().getvalue_binary() == b""
    assert File.from_data("h\u00e9").getvalue_binary() == "h\u00e9".encode()
    assert File.from_data(b"\x00\x01").getvalue_binary() == b"\x00\x01"
    with pytest.raises(TypeError, match="'data'"):
        File.from_data(1)

    written = File()
    with written.open_binary() as stream:
        stream.write(b"abc")
    assert written.getvalue() == "abc"
    with written.open_binary() as stream:  # a file with content opens for reading
        assert stream.read() == b"abc"

    archive = File()
    with zipfile.ZipFile(archive.source, "w") as zf:
        zf.writestr("a.txt", "A")
        zf.writestr("b.txt", "B")
    with zipfile.ZipFile(io.BytesIO(archive.getvalue_binary())) as zf:
        assert zf.namelist() == ["a.txt", "b.txt"] and zf.read("b.txt") == b"B"


def test_file_from_path(tmp_path):
    path = tmp_path / "data.bin"
    path.write_bytes(b"stored")
    assert File.from_path(path).getvalue_binary() == b"stored"
    with pytest.raises(FileNotFoundError):
        File.from_path(tmp_path / "missing").getvalue_binary()


def test_file_from_url_is_fetched_once_when_read(platform):
    platform.route("GET", "/files/1/download/", body=b"content")
    file = File.from_url(platform.url("files/1/download/"), headers={"Authorization": "Bearer job-token"})
    assert platform.requests == []
    assert file.getvalue_binary() == b"content" and file.getvalue() == "content"
    assert len(platform.requests) == 1
    assert platform.last.headers["Authorization"] == "Bearer job-token"


def test_job_token_stays_with_the_platform(platform):
    # The platform redirects to another host (localhost is not 127.0.0.1 to a client).
    elsewhere = platform.url("elsewhere/").replace("127.0.0.1", "localhost")
    platform.route("GET", "/redirect/", status=302, headers={"Location": elsewhere})
    platform.route("GET", "/elsewhere/", body=b"moved")
    file = File.from_url(platform.url("redirect/"), headers={"Authorization": "Bearer job-token", "X-Kept": "1"})
    assert file.getvalue_binary() == b"moved"
    first, second = platform.requests
    assert first.headers["Authorization"] == "Bearer job-token"
    assert second.headers.get("Authorization") is None

    platform.clear()
    foreign = File.from_url(elsewhere, headers={"Authorization": "Bearer job-token", "X-Kept": "1"})
    assert foreign.getvalue_binary() == b"moved"
    assert platform.last.headers.get("Authorization") is None and platform.last.headers["X-Kept"] == "1"


def test_headers_carry_the_value_read_with_a_name_whose_text_would_replace_it(platform):
    # To another host, each name is read by its value; a text of the app's own that replaced the name's value,
    # dropping the file's last hold on it, is never asked for: the request carries the value as it was.
    class Name(str):
        def __str__(self):
            if self in file._headers:
                file._headers[self] = "replaced"
            return str.__str__(self)

        __hash__ = str.__hash__

    elsewhere = platform.url("elsewhere/").replace("127.0.0.1", "localhost")
    platform.route("GET", "/elsewhere/", body=b"moved")
    file = File.from_url(elsewhere, headers={Name("X-Kept"): "".join(["ke", "pt"])})
    assert file.getvalue_binary() == b"moved"
    assert platform.last.headers["X-Kept"] == "kept" and file._headers == {"X-Kept": "kept"}


@contextlib.contextmanager
def recording_server(host, port=0):
    """A local HTTP server on (host, port) that answers every GET with b"ok" and keeps each request's headers.

    The headers are kept as the server read them: a line it cannot read as a header ("Authorization : ...")
    stays in the message's payload, so str() of the message is all that arrived."""
    seen = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            seen.append(self.headers)
            self.send_response(200)
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")

        def log_message(self, *args):
            pass

    class Server(http.server.ThreadingHTTPServer):
        address_family = socket.AF_INET6 if ":" in host else socket.AF_INET

    try:
        server = Server((host, port), Handler)
    except OSError as error:
        pytest.skip(f"no server on {host}:{port} here: {error}")
    thread = threading.Thread(target=server.serve_forever, args=(0.02,), daemon=True)
    thread.start()
    try:
        yield server.server_address[1], seen
    finally:
        server.shutdown()
        server.server_close()
        thread.join()


# Each case: the platform's host (and port, 0 for any), the endpoint the job runner sets, the second server's host
# (and port), the URL, who the request reaches and whether the job token goes along. {p} and {o} are the ports.
P4, OTHER4 = ("127.0.0.1", 0), ("127.0.0.1", 0)
ORIGIN_CASES = {
    "backslash": (P4, "http://127.0.0.1:{p}/api/", OTHER4, "http://127.0.0.1:{o}\\@127.0.0.1:{p}/f", "other", False),
    "backslash, then user@": (P4, "http://127.0.0.1:{p}/api/", OTHER4, "http://127.0.0.1:{o}\\user@127.0.0.1:{p}/f",
                              "other", False),
    "backslash, then user:pass@": (P4, "http://127.0.0.1:{p}/api/", OTHER4,
                                   "http://127.0.0.1:{o}\\user:pass@127.0.0.1:{p}/f", "other", False),
    "user@, then backslash": (P4, "http://127.0.0.1:{p}/api/", OTHER4, "http://user@127.0.0.1:{o}\\@127.0.0.1:{p}/f",
                              "other", False),
    "user@": (P4, "http://127.0.0.1:{p}/api/", OTHER4, "http://user@127.0.0.1:{p}/f", "platform", False),
    "user:pass@": (P4, "http://127.0.0.1:{p}/api/", OTHER4, "http://user:pass@127.0.0.1:{p}/f", "platform", False),
    "the platform as user information": (P4, "http://127.0.0.1:{p}/api/", OTHER4,
                                         "http://127.0.0.1:{p}@127.0.0.1:{o}/f", "other", False),
    "percent-encoded host": (P4, "http://127.0.0.1:{p}/api/", OTHER4, "http://%31%32%37.0.0.1:{o}/f", "other", False),
    "percent-encoded platform host": (P4, "http://127.0.0.1:{p}/api/", OTHER4, "http://%31%32%37.0.0.1:{p}/f",
                                      "platform", True),
    "upper-case host": (P4, "http://localhost:{p}/api/", OTHER4, "http://LOCALHOST:{o}/f", "other", False),
    "upper-case platform host": (P4, "http://localhost:{p}/api/", OTHER4, "HTTP://LocalHost:{p}/f", "platform", True),
    "explicit default port": (("127.0.0.3", 80), "http://127.0.0.3/api/", ("127.0.0.3", 0), "http://127.0.0.3:80/f",
                              "platform", True),
    "implicit default port": (("127.0.0.3", 80), "http://127.0.0.3:80/api/", ("127.0.0.3", 0), "http://127.0.0.3/f",
                              "platform", True),
    "default port elsewhere": (("127.0.0.3", 0), "http://127.0.0.3:{p}/api/", ("127.0.0.3", 80), "http://127.0.0.3/f",
                               "other", False),
    "trailing dot": (P4, "http://127.0.0.1:{p}/api/", OTHER4, "http://127.0.0.1.:{o}/f", "other", False),
    "trailing dot at the platform": (P4, "http://127.0.0.1:{p}/api/", OTHER4, "http://127.0.0.1.:{p}/f", "platform",
                                     False),
    "IPv6 literal": (("::1", 0), "http://[::1]:{p}/api/", ("::1", 0), "http://[::1]:{o}/f", "other", False),
    "IPv6 platform": (("::1", 0), "http://[::1]:{p}/api/", ("::1", 0), "http://[::1]:{p}/f", "platform", True),
    "the platform itself": (P4, "http://127.0.0.1:{p}/api/", OTHER4, "http://127.0.0.1:{p}/files/1/download/",
                            "platform", True),
}


@pytest.mark.parametrize("platform_at, endpoint, other_at, url, reached, token_goes", ORIGIN_CASES.values(),
                         ids=ORIGIN_CASES.keys())
def test_the_job_token_goes_only_where_the_request_reaches_the_platform(monkeypatch, platform_at, endpoint, other_at,
                                                                         url, reached, token_goes):
    # A name with a trailing dot is resolved as DNS reads it: the same name, fully qualified.
    resolve = socket.getaddrinfo
    monkeypatch.setattr(socket, "getaddrinfo", lambda host, *rest, **named: resolve(
        host[:-1] if isinstance(host, str) and host.endswith(".") else host, *rest, **named))
    with recording_server(*platform_at) as (p, platform_seen), recording_server(*other_at) as (o, other_seen):
        monkeypatch.setattr(_Context, "api_endpoint", endpoint.format(p=p, o=o))
        file = File.from_url(url.format(p=p, o=o), headers={"Authorization": "Bearer job-token", "X-Kept": "1"})
        assert file.getvalue_binary() == b"ok"
    seen = {"platform": platform_seen, "other": other_seen}
    assert [headers["X-Kept"] for headers in seen[reached]] == ["1"] and not seen[{"platform": "other",
                                                                                  "other": "platform"}[reached]]
    carried = [any("job-token" in value for value in headers.values()) for headers in platform_seen + other_seen]
    assert carried == [token_goes]
    if token_goes:
        assert platform_seen[0]["Authorization"] == "Bearer job-token"


class NamedOtherwise(str):
    """A header name whose own methods all give another name: it is what it holds that goes out."""

    def __str__(self):
        return "X-Other"

    def lower(self):
        return "x-other"

    casefold = strip = lower

    def encode(self, *args, **kwargs):
        return b"X-Other"

    __hash__ = str.__hash__


# The spellings of the Authorization header that the HTTP library sends as that header, to the name it goes out
# under.
TOKEN_NAMES = {
    "Authorization": "Authorization",
    "authorization": "authorization",
    "bytes": (b"Authorization", "Authorization"),
    "lower-case bytes": (b"authorization", "authorization"),
    "bytes, trailing space": (b"Authorization ", "Authorization "),
    "trailing space": ("Authorization ", "Authorization "),
    "trailing tab": ("Authorization\t", "Authorization\t"),
    "trailing NUL": ("Authorization\x00", "Authorization\x00"),
    "trailing DEL": ("Authorization\x7f", "Authorization\x7f"),
    "bytes, a NUL inside": (b"Author\x00ization", "Author\x00ization"),
    "a str whose methods say otherwise": (NamedOtherwise("Authorization"), "Authorization"),
}


@pytest.mark.parametrize("name", TOKEN_NAMES.values(), ids=TOKEN_NAMES.keys())
def test_the_job_token_stays_with_the_platform_under_every_spelling_of_its_header(monkeypatch, name):
    name, sent = name if isinstance(name, tuple) else (name, name)
    headers = {"X-Kept": "1", name: "Bearer job-token"}  # a line the server cannot read ends its headers
    with recording_server("127.0.0.1") as (p, platform_seen), recording_server("127.0.0.2") as (o, other_seen):
        monkeypatch.setattr(_Context, "api_endpoint", f"http://127.0.0.1:{p}/api/")
        assert File.from_url(f"http://127.0.0.2:{o}/f", headers=headers).getvalue_binary() == b"ok"
        assert File.from_url(f"http://127.0.0.1:{p}/f", headers=headers).getvalue_binary() == b"ok"
    [elsewhere], [at_platform] = other_seen, platform_seen
    assert "job-token" not in str(elsewhere) and elsewhere["X-Kept"] == "1"
    assert f"{sent}: Bearer job-token" in str(at_platform) and at_platform["X-Kept"] == "1"


@pytest.mark.parametrize("headers, error", [
    ([("X-Kept", "1")], "'list' object has no attribute 'items'"),
    (5, "'int' object has no attribute 'items'"),
    (collections.UserDict({"Authorization": "Bearer job-token", "X-Kept": "1"}), None),
    (types.MappingProxyType({b"authorization": "Bearer job-token", "X-Kept": "1"}), None),
], ids=["list", "int", "an app's mapping", "a read-only mapping"])
def test_file_headers_are_read_by_their_items(monkeypatch, headers, error):
    with recording_server("127.0.0.2") as (o, seen):
        monkeypatch.setattr(_Context, "api_endpoint", "http://127.0.0.1:9/api/")
        file = File.from_url(f"http://127.0.0.2:{o}/f")
        file._headers = headers  # an app may set what it likes; the fetch reads it as `headers.items()`
        if error:
            with pytest.raises(AttributeError, match=f"^{error}$"):
                file.getvalue_binary()
            assert seen == []
        else:
            assert file.getvalue_binary() == b"ok"
            [request] = seen
            assert request["X-Kept"] == "1" and "job-token" not in str(request)


class _Job(ExternalProgram):
    def __init__(self):
        super().__init__("queue", version=1)

    def _generate_job_content(self):
        return _JobContent(body="", flag=None)


NO_TOKEN_CALLS = {
    "REST client": lambda: entiqa.API(),
    "request headers": lambda: core._get_requests_headers(None),
    "platform service": lambda: core._post_on_addon_endpoint(SERVICE, {}, timeout=5),
    "analysis job": lambda: _Job().execute(timeout=5),
}


@pytest.mark.parametrize("call", NO_TOKEN_CALLS.values(), ids=NO_TOKEN_CALLS.keys())
def test_no_job_token_says_where_it_is_set(platform, monkeypatch, call):
    monkeypatch.setattr(_Context, "job_token", None)
    with pytest.raises(EnvironmentError) as caught:
        call()
    assert (caught.value.args, str(caught.value)) == (("Job token is not set",), "Job token is not set")
    assert caught.value.__notes__ == [
        "Set tessam.core._Context.job_token to the job's token (the platform's job runner sets it for a running job)"]
    assert platform.requests == []


def test_file_from_url_error_status(platform):
    platform.route("GET", "/files/2/download/", status=404, json={"detail": "gone"})
    with pytest.raises(Exception, match="404"):
        File.from_url(platform.url("files/2/download/")).getvalue_binary()


def test_colors():
    color = Color(18, 52, 86)
    assert (color.rgb, color.hex, repr(color)) == ((18, 52, 86), "#123456", "Color(r=18, g=52, b=86)")
    assert Color(*color.rgb).rgb == color.rgb
    assert Color.white().rgb == (255, 255, 255) and Color.black().rgb == (0, 0, 0)
    assert isinstance(Color.tessam_black(), Color)
    assert all(0 <= c <= 255 for c in Color.random().rgb)
    packed = Color.from_zodozadi(0x563412)
    assert packed.rgb == (18, 52, 86) and packed.zodozadi == 0x563412
    assert Color(18, 52, 86).zodozadi == 0x563412
    for bad in [(256, 0, 0), (-1, 0, 0), (1.5, 0, 0), (True, 0, 0), (2**63, 0, 0), (0, -2**64, 0)]:
        with pytest.raises(ValueError, match="between 0 and 255"):
            Color(*bad)
    # A packed integer of any size keeps its low three bytes, as Python's own arithmetic does.
    assert Color.from_zodozadi(2**70 + 0x030201).rgb == (1, 2, 3)


def test_ordered_class_lists_declared_names_in_order():
    class Form(metaclass=_OrderedClass):
        zeta = 1
        alpha = 2

        def method(self):
            return self

    class Child(Form):
        beta = 3

    assert Form.__fields__ == ["zeta", "alpha", "method"]
    assert Child.__fields__ == ["beta"] and type(Child) is _OrderedClass
    assert Child().method() is not None


def test_module_constants_and_bases():
    assert isinstance(core.ISCLOSE_ATOL, float) and isinstance(core.ISCLOSE_RTOL, float)
    assert issubclass(core.UserException, Exception)
    with pytest.raises(NotImplementedError):
        core._SerializableObject()._serialize()
    assert _Context.tessam_enforce_field_constraints is True
    assert type(_Context.api_local_cache).__name__ == "OrderedDict"


def test_the_http_library_loads_when_the_job_first_uses_it():
    # It takes longer to import than the modules that need it, so loading them leaves it out.
    code = (
        "import sys\n"
        "import tessam.entiqa, tessam.parametrization, tessam.views, tessam.result\n"
        "assert 'requests' not in sys.modules and 'requests_toolbelt' not in sys.modules\n"
        "from tessam.core import _Context\n"
        "assert _Context.session.headers is _Context.session.headers\n"
        "assert type(_Context.session.get).__name__ == 'method' and 'requests' in sys.modules\n"
    )
    subprocess.run([sys.executable, "-c", code], check=True)
