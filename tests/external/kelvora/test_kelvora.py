import base64
import io

import pytest

from tessam.core import File
from tessam.errors import ExecutionError
from tessam.external.kelvora import KelvoraAnalysis

STIX = bytes(range(256)) * 1000  # more than one piece of the base's stream


@pytest.mark.parametrize("data", [STIX, b"", b"a"])
def test_the_model_file_is_streamed_as_one_member(workers, data):
    workers.answer("kelvora", files={".stix": b"out"})
    KelvoraAnalysis(File.from_data(data)).execute(timeout=10)
    job = workers.only
    assert (job.queue, job.version) == ("kelvora", 1)
    assert job.content == {"body": base64.b64encode(data).decode()}


def test_the_hook_writes_only_the_member_with_the_stream_open():
    writes, opened = [], []

    class Tracked(File):
        def open_binary(self):
            stream = super().open_binary()
            opened.append(stream)
            return stream

    class Writer:
        def write(self, text):
            writes.append((text, opened[0].closed))

    KelvoraAnalysis(Tracked.from_data(b"xyz1"))._write_job_content(Writer())
    assert "".join(t for t, _ in writes) == '"body": "eHl6MQ=="'
    assert writes[0][0] == '"body": "' and writes[-1][0] == '"'
    assert not any(closed for _, closed in writes) and opened[0].closed


def test_a_failing_write_releases_the_stream():
    opened = []

    class Tracked(File):
        def open_binary(self):
            opened.append(super().open_binary())
            return opened[-1]

    class Broken:
        def write(self, text):
            raise OSError("disk full")

    with pytest.raises(OSError, match="disk full"):
        KelvoraAnalysis(Tracked.from_data(b"abc"))._write_job_content(Broken())
    assert opened[0].closed


def test_the_output_file_is_a_file_or_none(workers):
    workers.answer("kelvora", files={".stix": b"<stix/>", ".err": b""})
    job = KelvoraAnalysis(File.from_data(b"in"))
    job.execute(timeout=10)
    assert job.get_output_file().getvalue_binary() == b"<stix/>"
    assert job.get_output_file(".err").getvalue_binary() == b""
    assert job.get_output_file(".sto") is None
    with pytest.raises(TypeError):
        job.get_output_file(".stix", as_file=True)


def test_worker_messages_and_inputs_without_a_stream(workers):
    workers.fail("kelvora", "Missing input")
    with pytest.raises(ExecutionError, match="^Input is missing, please check the input file$"):
        KelvoraAnalysis(File.from_data(b"in")).execute(timeout=10)
    with pytest.raises(AttributeError, match="open_binary"):
        KelvoraAnalysis(io.BytesIO(b"in")).execute(timeout=10)
    assert len(workers.jobs) == 1
