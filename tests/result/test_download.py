import io
import re
import zipfile

import pytest
import requests

from tessam import entiqa, result
from tessam.core import File, _Context
from tessam.result import DownloadResult, _create_safe_file_name
from local_platform import Reply


def archive_members(content):
    """Names, bytes and compression of each member of a ZIP archive, in archive order."""
    with zipfile.ZipFile(io.BytesIO(content)) as archive:
        assert archive.testzip() is None
        return [(info.filename, archive.read(info), info.compress_type) for info in archive.infolist()]


# --- Construction


@pytest.mark.parametrize("args, kwargs, message", [
    ((), {}, "Provide a 'file_name'"),
    (("content",), {}, "Provide a 'file_name'"),
    ((), {"zipped_files": {}}, "Provide a 'file_name'"),
    ((None, "a.txt"), {}, "Provide at least one of 'file_content' or 'zipped_files'"),
    (("content", "a.zip"), {"zipped_files": {}}, "Provide one of 'file_content' or 'zipped_files', not both"),
])
def test_construction_refuses_missing_or_double_content(args, kwargs, message):
    with pytest.raises(ValueError) as error:
        DownloadResult(*args, **kwargs)
    assert str(error.value) == message


@pytest.mark.parametrize("kwargs, argument, given", [
    ({"file_content": "x", "file_name": b"a.txt"}, "file_name", "bytes"),
    ({"file_content": "x", "file_name": type("Name", (str,), {})("a.txt")}, "file_name", "Name"),
    ({"file_content": "x", "file_name": "a.txt", "encoding": 8}, "encoding", "int"),
    # The types come before the missing content.
    ({"file_name": 1}, "file_name", "int"),
])
def test_name_and_encoding_must_be_exactly_text(kwargs, argument, given):
    with pytest.raises(TypeError) as error:
        DownloadResult(**kwargs)
    assert str(error.value) == f"Argument '{argument}' has incorrect type (expected str, got {given})"


def test_archive_members_cannot_be_given_by_position():
    with pytest.raises(TypeError):
        DownloadResult(None, "a.zip", "utf-8", {"a.txt": io.BytesIO(b"a")})


def test_construction_stores_the_arguments_and_the_safe_name():
    content, members = io.BytesIO(b"x"), {"a b/c.txt": io.BytesIO(b"c")}
    single = DownloadResult(content, "my file.txt", None)
    assert (single._file_content, single._file_name, single._encoding, single._zipped_files) == \
        (content, "my_file.txt", None, None)
    assert single._file_content is content
    archive = DownloadResult(file_name="my files.zip", zipped_files=members)
    assert (archive._file_content, archive._file_name, archive._encoding) == (None, "my_files.zip", "utf-8")
    assert archive._zipped_files is members


@pytest.mark.parametrize("name, safe", [
    ("report.txt", "report.txt"),
    ("my report (final).v2.txt", "my_report__final_.v2.txt"),
    ("../../etc/passwd", ".._.._etc_passwd"),
    ("C:\\temp\\x.bin", "C__temp_x.bin"),
    ("rapport-é€.pdf", "rapport___.pdf"),
    ("under_score\n\t.csv", "under_score__.csv"),
    ("", ""),
])
def test_safe_file_name_keeps_ascii_letters_digits_and_dots(name, safe):
    assert _create_safe_file_name(name) == safe
    assert len(safe) == len(name)


@pytest.mark.parametrize("name", [
    "plain.name.txt", "", "...", "a b", "\U0001f600 x", "\ud800.txt", "tab\there", "ÿ", "Ω.pdf", "_" * 3,
    "".join(map(chr, range(0, 0x250))),
])
def test_safe_file_name_is_the_substitution_of_the_pattern(name):
    made, substituted = _create_safe_file_name(name), re.sub("[^A-Za-z0-9.]", "_", name)
    assert made == substituted and type(made) is str
    assert (made is name) == (substituted is name)
    assert DownloadResult(b"x", name)._file_name == substituted


def test_safe_file_name_runs_through_the_regular_expressions_as_they_stand(monkeypatch):
    # The substitution, the module's name for it and the download's name for
    # the function, each replaced in turn, are each called.
    calls = []

    def sub(pattern, repl, string, *args, **kwargs):
        calls.append((pattern, repl, string))
        return "replaced"

    monkeypatch.setattr(re, "sub", sub)
    assert _create_safe_file_name("a b") == DownloadResult("x", "a b")._file_name == "replaced"
    assert calls == [("[^A-Za-z0-9.]", "_", "a b")] * 2
    monkeypatch.undo()

    other = re.compile("b")
    monkeypatch.setattr(re, "_compile", lambda pattern, flags: other)
    assert _create_safe_file_name("a b") == "a _"
    monkeypatch.undo()

    monkeypatch.setattr(result, "re", type("Re", (), {"sub": staticmethod(sub)}))
    assert DownloadResult("x", "c d")._file_name == "replaced" and calls[-1] == ("[^A-Za-z0-9.]", "_", "c d")
    monkeypatch.undo()

    monkeypatch.setattr(result, "_create_safe_file_name", lambda name: name.upper())
    assert DownloadResult("x", "e f")._file_name == "E F"
    monkeypatch.undo()
    assert DownloadResult("x", "e f")._file_name == "e_f"


# --- One file through the temporary storage


@pytest.mark.parametrize("make_content, expected", [
    (lambda: "Tekst met é en €", "Tekst met é en €".encode("utf-8")),
    (lambda: b"\x00\x01binary\xff", b"\x00\x01binary\xff"),
    (lambda: io.BytesIO(b"from a byte stream"), b"from a byte stream"),
    (lambda: File.from_data(b"from a file"), b"from a file"),
    (lambda: "", b""),
    (lambda: b"", b""),
], ids=["text", "bytes", "byte stream", "file", "empty text", "empty bytes"])
def test_single_file_is_uploaded_and_its_url_returned(storage, make_content, expected):
    document = DownloadResult(make_content(), "my file.txt")._serialize()
    upload = storage.only
    assert list(document) == ["url"]
    assert document["url"] == upload.download_url
    assert (upload.file_name, upload.view_type, upload.content) == ("my_file.txt", None, expected)
    assert storage.fetch(document["url"]) == expected


def test_file_from_a_path_is_uploaded(storage, tmp_path):
    path = tmp_path / "input.csv"
    path.write_bytes(b"a;b\n1;2\n")
    document = DownloadResult(File.from_path(path), "input.csv")._serialize()
    assert storage.only.content == b"a;b\n1;2\n"
    assert storage.fetch(document["url"]) == b"a;b\n1;2\n"


@pytest.fixture
def streaming_upload(platform, monkeypatch):
    """A client whose upload reads the stream from where it stands, as a streaming upload does."""
    read = []

    class StreamingAPI(entiqa.API):
        def _upload_temporary_file(self, file, file_name="", view_type=None):
            read.append(file.read())
            return "http://127.0.0.1/download"

    monkeypatch.setattr(result, "API", StreamingAPI)
    return read


def stream_left_at(position, content):
    stream = io.BytesIO()
    stream.write(content)  # an app that wrote its file and did not rewind
    stream.seek({"end": len(content), "middle": len(content) // 2, "start": 0}[position])
    return stream


@pytest.mark.parametrize("position", ["end", "middle", "start"])
def test_byte_stream_is_handed_over_whole_wherever_the_app_left_it(streaming_upload, position):
    content = b"0123456789" * 100
    stream = stream_left_at(position, content)
    where = stream.tell()
    assert DownloadResult(stream, "data.bin")._serialize() == {"url": "http://127.0.0.1/download"}
    assert streaming_upload == [content]
    assert stream.tell() == where


@pytest.mark.parametrize("content", ["text", b"bytes"], ids=["text", "bytes"])
def test_a_stream_made_of_text_or_bytes_is_handed_over_itself(streaming_upload, monkeypatch, content):
    made = []

    class Recorded(io.BytesIO):
        def __init__(self, *args):
            made.append(self)
            super().__init__(*args)

    monkeypatch.setattr(result, "BytesIO", Recorded)
    DownloadResult(content, "t.txt")._serialize()
    assert len(made) == 1 and streaming_upload == [b"text" if content == "text" else content]


@pytest.mark.parametrize("position", ["end", "middle"])
def test_byte_stream_left_at_any_position_reaches_the_storage_whole(storage, position):
    content = b"0123456789" * 100
    document = DownloadResult(stream_left_at(position, content), "data.bin")._serialize()
    assert storage.only.content == content
    assert storage.fetch(document["url"]) == content


def test_every_serialisation_uploads_again(storage):
    download = DownloadResult(io.BytesIO(b"twice"), "twice.txt")
    first, second = download._serialize(), download._serialize()
    assert [upload.content for upload in storage.uploads] == [b"twice", b"twice"]
    assert first["url"] != second["url"]
    assert [first["url"], second["url"]] == [upload.download_url for upload in storage.uploads]


def test_file_stream_is_closed_after_the_upload(storage):
    streams = []

    class Recorded(File):
        def open_binary(self):
            streams.append(super().open_binary())
            return streams[-1]

    DownloadResult(Recorded.from_data(b"closed"), "c.txt")._serialize()
    assert storage.only.content == b"closed"
    assert len(streams) == 1 and streams[0].closed


@pytest.mark.parametrize("encoding", ["utf-16", "latin-1", "cp1252"])
def test_text_is_encoded_with_the_given_encoding(storage, encoding):
    DownloadResult("Grüße", "g.txt", encoding)._serialize()
    assert storage.only.content == "Grüße".encode(encoding)


@pytest.mark.parametrize("encoding, error", [
    (None, TypeError),
    ("ascii", UnicodeEncodeError),
    ("no-such-encoding", LookupError),
])
def test_text_that_cannot_be_encoded_fails_without_upload(storage, encoding, error):
    with pytest.raises(error):
        DownloadResult("Grüße", "g.txt", encoding)._serialize()
    assert storage.uploads == [] and storage.asked == []


def test_empty_name_is_uploaded_as_the_empty_name(storage):
    DownloadResult(b"x", "")._serialize()
    assert storage.only.file_name == ""


@pytest.mark.parametrize("content", [io.StringIO("text stream"), bytearray(b"mutable"), 12, ["a"]],
                         ids=["text stream", "bytearray", "int", "list"])
def test_other_content_is_refused_at_serialisation(storage, content):
    download = DownloadResult(content, "x.txt")
    with pytest.raises(NotImplementedError) as error:
        download._serialize()
    assert error.value.args == ()
    assert storage.asked == []


def test_client_is_made_before_the_content_is_examined(platform):
    _Context.job_token = None
    with pytest.raises(OSError) as caught:
        DownloadResult(io.StringIO("never examined"), "x.txt")._serialize()
    assert str(caught.value) == "Job token is not set"


@pytest.mark.parametrize("failing", ["upload address", "upload"])
def test_failed_upload_propagates(platform, failing):
    platform.route("POST", "storage/temporary_file/", status=500 if failing == "upload address" else 200,
                   json={"temporary_upload_url": platform.url("storage/upload"),
                         "temporary_upload_kwargs": {"data": {}},
                         "temporary_download_url": platform.url("storage/download")})
    platform.route("POST", "/storage/upload", status=500 if failing == "upload" else 204)
    with pytest.raises(requests.HTTPError):
        DownloadResult(b"lost", "lost.txt")._serialize()
    assert [request.path for request in platform.requests][-1] == \
        ("/api/storage/temporary_file/" if failing == "upload address" else "/storage/upload")


# --- A ZIP archive of several files


def test_archive_holds_every_member_under_its_own_name(storage):
    at_end = io.BytesIO()
    at_end.write(b"stream member")
    members = {
        "notes.txt": File.from_data("notes"),
        "with space.csv": at_end,
        "folder/inner name.bin": File.from_data(b"\x00\x01" * 50),
    }
    document = DownloadResult(file_name="my archive (1).zip", zipped_files=members)._serialize()
    upload = storage.only
    assert document == {"url": upload.download_url}
    assert upload.file_name == "my_archive__1_.zip"
    expected = [("notes.txt", b"notes", zipfile.ZIP_DEFLATED),
                ("with space.csv", b"stream member", zipfile.ZIP_DEFLATED),
                ("folder/inner name.bin", b"\x00\x01" * 50, zipfile.ZIP_DEFLATED)]
    assert archive_members(upload.content) == expected
    assert archive_members(storage.fetch(document["url"])) == expected


def test_empty_archive_is_a_valid_empty_zip(storage):
    DownloadResult(file_name="empty.zip", zipped_files={})._serialize()
    content = storage.only.content
    assert archive_members(content) == []
    assert len(content) == 22 and content.startswith(b"PK\x05\x06")


@pytest.mark.parametrize("member", ["text", b"bytes", io.StringIO("text stream"), None],
                         ids=["text", "bytes", "text stream", "None"])
def test_archive_refuses_members_that_are_not_streams_or_files(platform, member):
    # Without a job token a client could not even be made: the archive fails before one is.
    _Context.job_token = None
    members = {"good.txt": File.from_data("good"), "bad.txt": member}
    with pytest.raises(NotImplementedError) as error:
        DownloadResult(file_name="a.zip", zipped_files=members)._serialize()
    assert error.value.args == ()
    assert platform.requests == []


def test_same_text_and_bytes_pass_as_single_content(storage):
    for content in ("text", b"bytes"):
        DownloadResult(content, "single.txt")._serialize()
    assert [upload.content for upload in storage.uploads] == [b"text", b"bytes"]
