import base64
import gzip
import io
import math
import time

import pytest

from tessam.core import File, _Context
from tessam.errors import ExecutionError, InternalError, LicenseError
from tessam.external.external_program import (
    ExternalProgram,
    _get_file_body,
    _get_zarurad_file_body,
    _JobContent,
    _StreamedDict,
    _zarurad_exception_map,
)
from tests import base64_cases
from tests.base64_cases import DATA, TEXT


class PlainStreamedDict(dict):
    """The reply wrapper's member reader in plain Python, the twin its unbound calls are held to."""

    def get_value_as_file(self, key, decompress=False):
        value = self.get(key, None)
        if not value:
            return None
        data = base64.b64decode(value, validate=True)
        return File.from_data(gzip.decompress(data) if decompress else data)


class Buffered(ExternalProgram):
    def __init__(self, body, version=1):
        self.input = body
        super().__init__("buffered", version=version)

    def _generate_job_content(self):
        return _JobContent(body=base64.b64encode(self.input).decode(), flag=None)


class Streamed(ExternalProgram):
    def __init__(self, stream):
        super().__init__("streamed", 1)
        self.stream = stream

    def _write_job_content(self, w):
        w.write('"name": "in", "body": "')
        self._write_file_content_to_file(w, self.stream, base64_encoding=True)
        w.write('"')

    def _handle_execution_error(self, message):
        if message == "no licence":
            raise LicenseError("No licence on the worker")


class Trickle(io.RawIOBase):
    """A stream that hands out at most two bytes per read."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def readable(self):
        return True

    def read(self, size=-1):
        piece = self.data[self.at:self.at + min(2, size if size >= 0 else 2)]
        self.at += len(piece)
        return piece


def test_buffered_job_sends_its_members_and_keeps_answer_and_content(workers):
    workers.answer("buffered", {"total": 3}, files={"report": b"pdf"})
    job = Buffered(b"abc", version=2)
    assert job._result_content is None and job._get_result_content() == {}
    job.execute(timeout=5)

    sent = workers.only
    assert (sent.queue, sent.version, sent.content) == ("buffered", 2, {"body": "YWJj", "flag": None})
    assert sent.request.headers["Authorization"] == "Bearer job-token"
    assert job._get_result_content() == {"total": 3, "report": "cGRm"}
    assert isinstance(job._job_content, _JobContent)
    assert job._get_result("report").getvalue() == b"pdf"
    as_file = job._get_result("report", as_file=True)
    assert isinstance(as_file, File) and as_file.getvalue_binary() == b"pdf"
    assert job._get_result("missing") is None and job._get_result("missing", as_file=True) is None


def test_a_later_run_sends_the_kept_content_with_its_changes(workers):
    workers.answer("buffered", {"old": True}, times=1)
    workers.answer("buffered", {"new": True})
    job = Buffered(b"abc")
    job.execute(timeout=5)
    job.input = b"ignored"
    job._job_content.update({"flag": "text"})
    job.execute(timeout=5)
    assert [j.content for j in workers.jobs] == [{"body": "YWJj", "flag": None}, {"body": "YWJj", "flag": "text"}]
    assert job._result_content == {"new": True}


@pytest.mark.parametrize("size", [0, 1, 2, 3, 4, 3 * 65536 - 1, 3 * 65536 + 1, 1_000_003])
def test_streamed_content_is_the_whole_stream_as_base64(workers, size):
    workers.answer("streamed", {})
    data = bytes(range(256)) * (size // 256) + bytes(range(size % 256))
    stream = io.BytesIO(data)
    stream.seek(size // 2)
    Streamed(stream).execute(timeout=10)
    assert workers.only.content == {"name": "in", "body": base64.b64encode(data).decode()}
    assert not stream.closed and stream.tell() == size // 2


def test_streamed_content_from_a_stream_of_short_reads():
    written = io.StringIO()
    data = bytes(range(250)) * 3
    Streamed(None)._write_file_content_to_file(written, Trickle(data), base64_encoding=True)
    assert written.getvalue() == base64.b64encode(data).decode()
    text = io.StringIO()
    Streamed(None)._write_file_content_to_file(text, Trickle("größe ✓".encode()), False)
    assert text.getvalue() == "größe ✓"


@pytest.mark.parametrize("job", [Buffered(b"x"), Streamed(io.BytesIO(b"x"))], ids=["buffered", "streamed"])
def test_a_failing_hook_sends_nothing(workers, job):
    def broken(*args):
        del args  # a hook that keeps no hold on the stream: closing what was opened is the job's
        raise KeyError("hook")

    setattr(job, "_write_job_content" if isinstance(job, Streamed) else "_generate_job_content", broken)
    workers.answer(job._queue_name, {})
    with pytest.raises(KeyError, match="hook"):
        job.execute(timeout=5)
    assert workers.jobs == [] and job._result_content is None


def test_a_job_without_a_content_hook_says_so(workers):
    with pytest.raises(NotImplementedError, match="_generate_job_content or _write_job_content"):
        ExternalProgram("plain", version=1).execute(timeout=5)


@pytest.mark.parametrize(
    "message, error, text",
    [
        ("no licence", LicenseError, "^No licence on the worker$"),  # mapped by the job's hook
        ("Segmentation fault", ExecutionError, "^Segmentation fault$"),  # unmapped: the worker's own words
        ("", ExecutionError, "^The analysis job of queue 'streamed' failed without a message$"),
        (None, ExecutionError, "^The analysis job of queue 'streamed' failed without a message$"),
        ("\ud800 crashed", ExecutionError, "^\ud800 crashed$"),  # any text a worker's JSON can hold
        ("stopped\x00 here", ExecutionError, "^stopped\x00 here$"),
    ],
)
def test_worker_failures(workers, message, error, text):
    workers.fail("streamed", message, polls=2)
    job = Streamed(io.BytesIO(b"in"))
    with pytest.raises(error, match=text):
        job.execute(timeout=5)
    assert job._result_content is None and workers.only.polls == 3


def test_a_job_without_an_error_hook_raises_the_workers_message(workers):
    workers.fail("buffered", "Failed calculation")
    with pytest.raises(ExecutionError, match="^Failed calculation$"):
        Buffered(b"").execute(timeout=5)


def test_a_worker_that_does_not_finish_in_time(workers):
    workers.stall("buffered")
    job = Buffered(b"abc")
    started = time.monotonic()
    with pytest.raises(ExecutionError, match="^The analysis job of queue 'buffered' did not finish within the "
                                             "timeout of 0.4 seconds$"):
        job.execute(timeout=0.4)
    assert 0.35 < time.monotonic() - started < 2
    assert len(workers.only.status_requests) >= 3 and job._result_content is None


def test_a_job_that_runs_a_while_is_waited_for(workers):
    workers.answer("buffered", {"done": 1}, polls=5)
    job = Buffered(b"abc")
    job.execute(timeout=10)
    assert job._result_content == {"done": 1} and workers.only.polls == 6


@pytest.mark.parametrize("timeout", [0, -1, math.nan, math.inf])
def test_timeout_must_be_a_positive_number(workers, timeout):
    with pytest.raises(ValueError, match="timeout must be a positive number of seconds"):
        Buffered(b"").execute(timeout=timeout)
    assert workers.jobs == []


@pytest.mark.parametrize(
    "post, status_reply, text",
    [
        ({"status": 503, "json": {"detail": "down"}}, None, "failed with status 503 for queue 'buffered'"),
        ({"status": 404, "json": {"detail": "no worker"}}, None, "failed with status 404"),
        ({"body": "<html>"}, None, "not JSON"),
        ({"json": ["not", "an", "object"]}, None, "malformed"),
        ({"json": {"status": "queued"}}, None, "malformed"),
        ({"json": {"id": "1", "status": "queued"}}, {"id": "1", "status": "exploded"}, "malformed"),
        ({"json": {"id": "1", "status": "queued"}}, {"id": "1", "status": "success", "result": [1]}, "malformed"),
        ({"json": {"id": "1", "status": "queued"}}, {"id": "1"}, "malformed"),
        ({"json": {"id": "1", "status": "queued"}}, {"id": "1", "status": "\ud800"}, "malformed"),
        ({"json": {"id": "1", "status": "queued"}}, {"id": "1", "status": "success\x00", "result": {}}, "malformed"),
    ],
)
def test_platform_failures_are_internal_errors(platform, post, status_reply, text):
    platform.route("POST", "jobs/", **post)
    if status_reply is not None:
        platform.route("GET", "jobs/1/", json=status_reply)
    job = Buffered(b"abc")
    with pytest.raises(InternalError, match=text):
        job.execute(timeout=5)
    assert job._result_content is None


def test_the_job_id_is_one_path_segment(platform):
    platform.route("POST", "jobs/", json={"id": "../../entities/1", "status": "queued"})
    platform.route("GET", "jobs/..%2F..%2Fentities%2F1/", json={"status": "success", "result": {}})
    Buffered(b"").execute(timeout=5)
    assert platform.last.target == "/api/jobs/..%2F..%2Fentities%2F1/"


def test_the_platform_out_of_reach(workers):
    workers.platform.stop()
    with pytest.raises(InternalError, match="could not be reached for queue 'buffered'"):
        Buffered(b"").execute(timeout=5)


def test_no_job_token(workers, monkeypatch):
    monkeypatch.setattr(_Context, "job_token", None)
    with pytest.raises(EnvironmentError, match="Job token is not set"):
        Buffered(b"").execute(timeout=5)


def test_file_bodies_of_an_answer():
    assert _get_file_body(None) is None and _get_file_body("") is None
    assert _get_file_body("YWJj").getvalue() == b"abc"
    answer = {".fod": "YWJj", ".err": "", "../.fod": "eA=="}
    assert _get_zarurad_file_body(answer, ".fod").getvalue() == b"abc"
    assert _get_zarurad_file_body(answer, ".err").getvalue() == b""  # present, though empty
    for absent in [".fos", None, 3, "fod", ".FOD", "*"]:
        assert _get_zarurad_file_body(answer, absent) is None
    assert _get_zarurad_file_body(None, ".fod") is None


@pytest.mark.parametrize("body", ["Y", "YWJ", "YWJj\u00e9", {"body": "YWJj"}, 12])
def test_a_file_body_that_is_not_base64_text(body):
    with pytest.raises(ExecutionError, match="not base64 text"):
        _get_file_body(body)
    with pytest.raises(ExecutionError, match="not base64 text"):
        _get_zarurad_file_body({".fod": body}, ".fod")


@base64_cases.READ
def test_files_in_wrapped_lines_are_read(spread):
    assert _get_file_body(spread(TEXT)).getvalue() == DATA
    assert _get_zarurad_file_body({".fod": spread(TEXT)}, ".fod").getvalue() == DATA
    packed = base64.b64encode(gzip.compress(DATA)).decode()
    reply = _StreamedDict.from_dict({"plain": spread(TEXT), "packed": spread(packed)})
    assert reply.get_value_as_file("plain").getvalue_binary() == DATA
    assert reply.get_value_as_file("packed", decompress=True).getvalue_binary() == DATA


@base64_cases.REFUSED
def test_a_stray_character_or_a_wrong_padding_in_a_file_is_refused(text):
    for read in (lambda: _get_file_body(text), lambda: _get_zarurad_file_body({".fod": text}, ".fod")):
        with pytest.raises(ExecutionError) as raised:
            read()
        assert str(raised.value) == "The worker's answer holds a file that is not base64 text"
        base64_cases.same_error(raised.value.__cause__, text)
    with pytest.raises(ValueError) as raised:  # a service's reply: the decoder's own error
        _StreamedDict.from_dict({"file": text}).get_value_as_file("file")
    base64_cases.same_error(raised.value, text)


def test_streamed_dict_of_a_service_reply():
    packed = base64.b64encode(gzip.compress(b"abc")).decode()
    reply = _StreamedDict.from_dict({"input_file": packed, "def_file": "", "plain": "YWJj"})
    assert isinstance(reply, _StreamedDict) and reply["input_file"] == packed
    assert reply.get_value_as_file("input_file", decompress=True).getvalue_binary() == b"abc"
    assert reply.get_value_as_file("plain").getvalue_binary() == b"abc"
    assert not reply.get_value_as_file("def_file", decompress=True)
    assert not reply.get_value_as_file("missing", decompress=True)
    with pytest.raises(KeyError):
        reply["missing"]


class Aliased(_StreamedDict):
    """A reply that answers for a file under another name."""

    def get(self, key, default=None):
        return super().get({"input": "input_file"}.get(key, key), default)


class Answers:
    """No dict at all: only what get() gives."""

    def get(self, key, default=None):
        return "YWJj" if key == "plain" else default


@pytest.mark.parametrize("reply, key, data", [
    (Aliased.from_dict({"input_file": "YWJj"}), "input", b"abc"),
    (Aliased.from_dict({"input_file": "YWJj"}), "missing", None),
    (Answers(), "plain", b"abc"),
    (Answers(), "missing", None),
], ids=["a reply kind of its own", "its missing member", "no dict", "no dict's missing member"])
def test_a_member_is_asked_of_the_replys_own_get(reply, key, data):
    made = _StreamedDict.get_value_as_file(reply, key)
    assert (made if data is None else made.getvalue_binary()) == data


@pytest.mark.parametrize("self", [3.5, "x", [], None, (), {}, {"k": ""}])
def test_an_unbound_call_takes_any_self_as_the_plain_method_does(self):
    try:
        expected = PlainStreamedDict.get_value_as_file(self, "k")
    except Exception as error:
        with pytest.raises(type(error)) as raised:
            _StreamedDict.get_value_as_file(self, "k")
        assert str(raised.value) == str(error)
    else:
        assert expected is None and _StreamedDict.get_value_as_file(self, "k") is None


def test_the_worker_message_table_pairs_texts_with_error_classes():
    assert _zarurad_exception_map.get("unknown message", ("", None)) == ("", None)
    for text, error in _zarurad_exception_map.values():
        assert isinstance(text, str) and text and issubclass(error, Exception)
    assert _zarurad_exception_map["No license available"][1] is LicenseError
