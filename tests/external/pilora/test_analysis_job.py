"""The pile program's analysis job on the local platform's stand-in worker."""
import base64
from io import BytesIO, StringIO
from pathlib import Path

import pytest

from tessam.core import File
from tessam.errors import ExecutionError, LicenseError
from tessam.external.external_program import _zarurad_exception_map
from tessam.external.pilora import OutputFileParser, PiloraAnalysis

FOD = Path(__file__).parent / "fixtures" / "tension_v19.fod"


class TrackedFile(File):
    """A File whose opened streams can be looked at afterwards."""

    def __init__(self, data, failing=False):
        super().__init__()
        self.data, self.failing, self.opened = data, failing, []

    def open_binary(self):
        stream = Failing(self.data) if self.failing else BytesIO(self.data)
        self.opened.append(stream)
        return stream


class Failing(BytesIO):
    def read(self, *args):
        raise OSError("disk gone")


@pytest.mark.parametrize("data", [b"", b"[INPUT]\n\xff\x00 bytes", bytes(range(256)) * 1000])
def test_the_job_content_is_the_input_file_as_base64_in_body(workers, data):
    workers.answer("pilora", files={".fod": b"out"})
    stream = BytesIO(data)
    stream.read()  # left at its end by the app
    job = PiloraAnalysis(stream)
    assert job.input_file is stream
    job.execute(timeout=10)
    sent = workers.only
    assert (sent.queue, sent.version) == ("pilora", 1)
    assert sent.body.endswith(b'"content": {"body": "' + base64.b64encode(data) + b'"}}')
    assert sent.content == {"body": base64.b64encode(data).decode()}
    assert not stream.closed and stream.tell() == len(data)


def test_a_file_input_is_opened_for_the_content_and_closed_again(workers):
    workers.answer("pilora", files={".fod": b"out"})
    file = TrackedFile(b"input")
    PiloraAnalysis(file).execute(timeout=10)
    assert workers.only.content == {"body": "aW5wdXQ="} and [s.closed for s in file.opened] == [True]

    failing = TrackedFile(b"input", failing=True)
    with pytest.raises(OSError, match="disk gone"):
        PiloraAnalysis(failing).execute(timeout=10)
    assert [s.closed for s in failing.opened] == [True] and len(workers.jobs) == 1


@pytest.mark.parametrize("input_file", ["text", StringIO("text"), b"bytes"])
def test_other_inputs_are_accepted_and_fail_when_the_content_is_written(workers, input_file):
    job = PiloraAnalysis(input_file)
    with pytest.raises(NotImplementedError) as raised:
        job.execute(timeout=10)
    assert str(raised.value) == "" and workers.jobs == []


@pytest.mark.parametrize("message", sorted(_zarurad_exception_map))
def test_worker_messages_become_their_errors(workers, message):
    text, error = _zarurad_exception_map[message]
    workers.fail("pilora", message)
    with pytest.raises(error) as raised:
        PiloraAnalysis(BytesIO(b"in")).execute(timeout=10)
    assert str(raised.value) == text and type(raised.value) is error


def test_an_unknown_worker_message_and_a_worker_that_does_not_finish(workers):
    job = PiloraAnalysis(BytesIO(b"in"))
    assert job._handle_execution_error("unknown") is None and job._handle_execution_error(None) is None
    with pytest.raises(TypeError, match="'message' has incorrect type"):
        job._handle_execution_error(3)
    workers.fail("pilora", "Kernel crashed", times=1)
    with pytest.raises(ExecutionError, match="^Kernel crashed$"):
        job.execute(timeout=10)
    workers.stall("pilora")
    with pytest.raises(ExecutionError, match="did not finish within the timeout of 0.3 seconds"):
        job.execute(timeout=0.3)
    assert job.get_output_file() is None


def test_output_files_by_extension(workers):
    workers.answer("pilora", files={".fod": FOD, ".err": b"", ".error.log": b"log"})
    job = PiloraAnalysis(BytesIO(b"in"))
    assert job.get_output_file() is None  # before the run
    job.execute(timeout=10)

    fod = job.get_output_file()
    assert isinstance(fod, BytesIO) and fod.getvalue() == FOD.read_bytes()
    err = job.get_output_file(".err", as_file=True)
    assert isinstance(err, File) and err.getvalue_binary() == b""  # present, though empty
    assert job.get_output_file(".error.log").getvalue() == b"log"
    assert job.get_output_file(".fos") is None and job.get_output_file(".fos", as_file=True) is None
    assert job.get_output_file(None) is None
    with pytest.raises(TypeError, match="'extension' has incorrect type"):
        job.get_output_file(3)
    with pytest.raises(TypeError):
        job.get_output_file(".fod", True)

    results = OutputFileParser(StringIO(fod.getvalue().decode())).results(as_pandas=False)
    assert results["PILE GROUPS"]["Rt;d"] == {0: 310.5, 1: 322.0, 2: 298.25}
