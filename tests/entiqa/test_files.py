import email
import io

import pytest
import requests

from tessam import entiqa
from tessam.core import File, _MultipartEncoder, _get_requests_user_agent_header
from tessam.errors import InternalError
from local_platform import Platform

from .records import entity_record

TYPES = [{"class_name": "Drawing", "id": 11}]


# --- File resources


def test_file_of_a_resource_without_client(platform, monkeypatch, job_headers):
    platform.route("GET", "files/7/download/", body=b"%PDF-1.7 drawing")
    made = []
    original_init = entiqa.API.__init__

    def counting_init(self):
        made.append(self)
        original_init(self)

    monkeypatch.setattr(entiqa.API, "__init__", counting_init)
    resource = entiqa.FileResource(7)
    first, second = resource.file, resource.file
    assert len(made) == 2
    assert platform.requests == []
    assert first is not second and isinstance(first, File)

    assert first.getvalue_binary() == b"%PDF-1.7 drawing"
    [download] = platform.requests
    assert (download.method, download.path) == ("GET", "/api/files/7/download/")
    assert download.headers["Authorization"] == job_headers["Authorization"]
    assert download.headers["User-Agent"] == job_headers["User-Agent"]


def test_file_download_carries_only_the_two_job_headers(api, platform, monkeypatch):
    platform.route("GET", "files/7/download/", body=b"content")
    monkeypatch.setattr(api, "_headers", dict(api._headers, **{"X-Trace": "abc"}))
    file = entiqa.FileResource(7, api).file
    assert file.getvalue() == "content"
    headers = platform.last.headers
    assert headers["Authorization"] == api._headers["Authorization"]
    assert headers.get("X-Trace") is None


def test_file_name_is_fetched_once(api, platform):
    platform.route("GET", "files/7/", json={"scope": "workspace", "entity_id": None, "filename": "deck.pdf", "size": 9})
    resource = entiqa.FileResource(7, api)
    assert resource.filename == "deck.pdf"
    assert entiqa.FileResource(7).filename == "deck.pdf"
    assert [(r.path, r.query) for r in platform.requests] == [("/api/files/7/", [])]
    record = api._get_file_resource(source_id=7)
    assert vars(record) == {"source_id": 7, "scope": "workspace", "entity_id": None, "filename": "deck.pdf"}


@pytest.mark.parametrize("status", [403, 404, 500])
def test_file_record_not_found(api, platform, status):
    platform.route("GET", "files/7/", status=status, times=1)
    platform.route("GET", "files/7/", json={"scope": "entity", "entity_id": 5, "filename": "a.txt"})
    with pytest.raises(FileNotFoundError, match=r"^Could not retrieve file\.$"):
        entiqa.FileResource(7, api).filename
    assert entiqa.FileResource(7, api).filename == "a.txt"
    assert len(platform.requests) == 2


@pytest.mark.parametrize(
    "reply, error",
    [
        ({"entity_id": 5, "filename": "a.txt"}, KeyError),
        ({"scope": "entity", "entity_id": 5, "filename": 3}, TypeError),
        ([1, 2], TypeError),
    ],
)
def test_file_record_that_does_not_fit(api, platform, reply, error):
    platform.route("GET", "files/7/", json=reply)
    with pytest.raises(error):
        api._get_file_resource(source_id=7)


def test_a_resource_keeps_its_source_id():
    resource = entiqa.FileResource(source_id=7, api=None)
    assert (resource._source_id, resource._api) == (7, None)


def test_a_resource_without_client_outside_a_job(monkeypatch):
    from tessam.core import _Context

    monkeypatch.setattr(_Context, "job_token", None)
    with pytest.raises(EnvironmentError) as caught:
        entiqa.FileResource(7).file
    assert str(caught.value) == "Job token is not set"


# --- An entity's file


def test_entity_file(api, platform):
    platform.route("GET", "entities/3/download/", json={"temporary_download_url": platform.url("tmp/abc/drawing.pdf")})
    platform.route("GET", "/tmp/abc/drawing.pdf", body=b"drawing")
    file = api.get_entity_file(3)
    request = platform.last
    assert (request.path, request.query) == ("/api/entities/3/download/", [("privileged", "false")])
    assert file.getvalue_binary() == b"drawing"
    download = platform.last
    assert download.path == "/tmp/abc/drawing.pdf"
    assert download.headers.get("Authorization") is None


@pytest.mark.parametrize("entity_id, shown", [(True, "True"), ("3", "3"), (3.0, "3.0")])
def test_entity_file_needs_an_integer_id(api, platform, entity_id, shown):
    with pytest.raises(TypeError) as raised:
        api.get_entity_file(entity_id)
    assert str(raised.value) == f"Incorrect entity id '{shown}' (must be integer)"
    assert platform.requests == []


@pytest.mark.parametrize("status", [204, 404, 500])
def test_entity_without_a_file(api, platform, status):
    platform.route("GET", "entities/3/download/", status=status)
    with pytest.raises(ValueError, match=r"^Entity with id 3 does not have a file\.$"):
        api.get_entity_file(3)


def test_entity_file_is_asked_every_time(api, platform):
    platform.route("GET", "entities/3/download/", json={"temporary_download_url": platform.url("tmp/a")})
    api.get_entity_file(3)
    api.get_entity_file(3)
    assert len(platform.requests) == 2


@pytest.mark.parametrize("privileged", [True, False])
def test_file_of_a_handle_uses_the_flag_of_its_last_step(api, platform, privileged):
    platform.route("GET", "entities/5/parent/", json=entity_record(3))
    platform.route("GET", "entities/3/download/", json={"temporary_download_url": platform.url("tmp/a")})
    api.get_entity(5).parent(privileged=privileged).get_file()
    assert platform.last.query == [("privileged", "true" if privileged else "false")]


# --- Upload URLs


def test_upload_url(api, platform):
    platform.route("GET", "entity_types/", json=TYPES)
    reply = {"url": platform.url("upload/xyz"), "fields": {"key": "k"}}
    platform.route("POST", "entity_types/11/upload/", json=reply)
    assert api.generate_upload_url("Drawing", privileged=True) == reply
    request = platform.last
    assert (request.path, request.query, request.body) == ("/api/entity_types/11/upload/", [("privileged", "true")], b"")


def test_upload_url_of_an_unknown_type(api, platform):
    platform.route("GET", "entity_types/", json=TYPES)
    with pytest.raises(ValueError, match="^Entity type 'Photo' does not exist$"):
        api.generate_upload_url("Photo")
    assert [r.method for r in platform.requests] == ["GET"]


@pytest.mark.parametrize(
    "route, error, message",
    [
        ({"status": 403}, InternalError, None),
        ({"status": 500}, InternalError, None),
        ({"json": ["not", "a", "mapping"]}, TypeError, "Expected dict, got list"),
    ],
)
def test_upload_url_failures(api, platform, route, error, message):
    platform.route("GET", "entity_types/", json=TYPES)
    platform.route("POST", "entity_types/11/upload/", **route)
    with pytest.raises(error) as raised:
        api.generate_upload_url("Drawing")
    assert raised.value.args == ((message,) if message else ())


def test_upload_url_name_must_be_text(api, platform):
    with pytest.raises(TypeError, match="'entity_type_name'"):
        api.generate_upload_url(11)
    assert platform.requests == []


# --- Temporary file storage


@pytest.fixture
def storage():
    """The host that temporary upload URLs point to: another origin than the platform."""
    with Platform() as server:
        yield server


def storage_reply(storage, **members):
    reply = {
        "temporary_upload_url": storage.url("bucket/upload"),
        "temporary_upload_kwargs": {"data": {"key": "tmp/42/report.html", "policy": "p0l1cy"}},
        "temporary_download_url": storage.url("bucket/tmp/42/report.html"),
    }
    reply.update(members)
    return reply


def multipart_parts(request):
    head = b"Content-Type: " + request.headers["Content-Type"].encode() + b"\r\n\r\n"
    message = email.message_from_bytes(head + request.body)
    assert message.is_multipart()
    return [
        (part.get_param("name", header="content-disposition"), part.get_payload(decode=True))
        for part in message.get_payload()
    ]


@pytest.mark.parametrize(
    "arguments, target, body",
    [
        ((), "/api/storage/temporary_file/", {"file_name": ""}),
        (("report.html", "web"), "/api/storage/temporary_file/?view_type=web", {"file_name": "report.html"}),
        ((None, ""), "/api/storage/temporary_file/?view_type=", {"file_name": None}),
        (("a.txt", "web&x=1#top é"), "/api/storage/temporary_file/?view_type=web%26x%3D1%23top%20%C3%A9",
         {"file_name": "a.txt"}),
    ],
)
def test_temporary_file_urls(api, platform, storage, job_headers, arguments, target, body):
    reply = storage_reply(storage)
    platform.route("POST", "storage/temporary_file/", json=reply)
    urls = api._generate_temporary_file_urls(*arguments)
    assert urls == (reply["temporary_upload_url"], reply["temporary_upload_kwargs"]["data"], reply["temporary_download_url"])
    request = platform.last
    assert (request.method, request.target, request.json()) == ("POST", target, body)
    assert request.headers["Authorization"] == job_headers["Authorization"]


@pytest.mark.parametrize("kwargs_member", [{}, {"temporary_upload_kwargs": {}}])
def test_temporary_file_urls_without_upload_data(api, platform, storage, kwargs_member):
    reply = storage_reply(storage)
    del reply["temporary_upload_kwargs"]
    reply.update(kwargs_member)
    platform.route("POST", "storage/temporary_file/", json=reply)
    assert api._generate_temporary_file_urls("a.pdf", "pdf")[1] == {}


@pytest.mark.parametrize("missing", ["temporary_upload_url", "temporary_download_url"])
def test_temporary_file_urls_missing_from_the_reply(api, platform, storage, missing):
    reply = storage_reply(storage)
    del reply[missing]
    platform.route("POST", "storage/temporary_file/", json=reply)
    with pytest.raises(KeyError) as raised:
        api._generate_temporary_file_urls()
    assert raised.value.args == (missing,)


def test_each_call_asks_for_new_urls(api, platform, storage):
    platform.route("POST", "storage/temporary_file/", json=storage_reply(storage))
    api._generate_temporary_file_urls("a.pdf")
    api._generate_temporary_file_urls("a.pdf")
    assert len(platform.requests) == 2


def test_upload_to_temporary_storage(api, platform, storage, job_headers):
    reply = storage_reply(storage)
    platform.route("POST", "storage/temporary_file/", json=reply)
    storage.route("POST", "/bucket/upload", status=204)
    content = b"<html><body>report</body></html>"

    url = api._upload_temporary_file(io.BytesIO(content), "report.html", "web")

    assert url == reply["temporary_download_url"]
    assert platform.last.target == "/api/storage/temporary_file/?view_type=web"
    [upload] = storage.requests
    assert (upload.method, upload.path) == ("POST", "/bucket/upload")
    assert upload.headers["Content-Type"].startswith("multipart/form-data; boundary=")
    assert upload.headers["User-Agent"] == job_headers["User-Agent"]
    assert upload.headers.get("Authorization") is None
    assert multipart_parts(upload) == [("key", b"tmp/42/report.html"), ("policy", b"p0l1cy"), ("file", content)]


def test_upload_without_upload_data(api, platform, storage):
    reply = storage_reply(storage)
    del reply["temporary_upload_kwargs"]
    platform.route("POST", "storage/temporary_file/", json=reply)
    storage.route("POST", "/bucket/upload", status=204, body="ignored")
    assert api._upload_temporary_file(io.BytesIO(b"abc")) == reply["temporary_download_url"]
    assert platform.last.json() == {"file_name": ""}
    assert multipart_parts(storage.last) == [("file", b"abc")]


def test_failed_storage_request_uploads_nothing(api, platform, storage):
    platform.route("POST", "storage/temporary_file/", status=503)
    with pytest.raises(requests.HTTPError):
        api._upload_temporary_file(io.BytesIO(b"abc"), "a.txt")
    assert storage.requests == []


def test_failed_upload(api, platform, storage):
    platform.route("POST", "storage/temporary_file/", json=storage_reply(storage))
    storage.route("POST", "/bucket/upload", status=403)
    with pytest.raises(requests.HTTPError):
        api._upload_temporary_file(io.BytesIO(b"abc"), "a.txt")
    assert len(storage.requests) == 1


def test_download_url_that_is_not_text(api, platform, storage):
    platform.route("POST", "storage/temporary_file/", json=storage_reply(storage, temporary_download_url=42))
    storage.route("POST", "/bucket/upload", status=204)
    with pytest.raises(TypeError, match="^Expected unicode, got int$"):
        api._upload_temporary_file(io.BytesIO(b"abc"))
    assert len(storage.requests) == 1


@pytest.mark.parametrize(
    "arguments, name, given",
    [((b"a.txt",), "file_name", "bytes"), (("a.txt", 1), "view_type", "int"), ((1, 1), "file_name", "int")],
)
def test_temporary_storage_argument_types(api, platform, arguments, name, given):
    message = f"Argument '{name}' has incorrect type (expected str, got {given})"
    with pytest.raises(TypeError) as raised:
        api._generate_temporary_file_urls(*arguments)
    assert str(raised.value) == message
    with pytest.raises(TypeError) as raised:
        api._upload_temporary_file(io.BytesIO(b"abc"), *arguments)
    assert str(raised.value) == message
    assert platform.requests == []


def test_upload_goes_through_the_job_session_with_the_timeout(api, platform, storage, session_calls):
    reply = storage_reply(storage)
    platform.route("POST", "storage/temporary_file/", json=reply)
    storage.route("POST", "/bucket/upload", status=204)
    stream = io.BytesIO(b"abc")
    api._upload_temporary_file(stream, "a.txt")
    (verb1, args1, storage_call), (verb2, args2, upload_call) = session_calls
    assert (verb1, args1, list(storage_call)) == (
        "post",
        (platform.base_url + "storage/temporary_file/",),
        ["headers", "json", "timeout"],
    )
    assert storage_call["timeout"] == entiqa._REQUEST_TIMEOUT
    assert (verb2, args2, sorted(upload_call)) == ("post", (reply["temporary_upload_url"],), ["data", "headers", "timeout"])
    assert upload_call["timeout"] == entiqa._REQUEST_TIMEOUT
    assert isinstance(upload_call["data"], _MultipartEncoder)
    assert upload_call["headers"] == {
        "Content-Type": upload_call["data"].content_type,
        **_get_requests_user_agent_header(),
    }
