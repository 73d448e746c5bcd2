import base64
import io

import pytest

from tessam.core import File
from tessam.errors import ExecutionError, LicenseError
from tessam.external.slopera import SloperaAnalysis
from tessam.external.wallora import WalloraAnalysis

INPUT = b"[VERSION]\n\x00\xfe"
JOBS = [(WalloraAnalysis, "wallora", ".shd"), (SloperaAnalysis, "slopera", ".sto")]


def read_to_end(data):
    stream = io.BytesIO(data)
    stream.read()
    return stream


@pytest.mark.parametrize("job_class, queue, default", JOBS)
@pytest.mark.parametrize("make", [File.from_data, read_to_end])
@pytest.mark.parametrize("data", [INPUT, b""])
def test_the_job_sends_the_whole_input_file(workers, job_class, queue, default, make, data):
    workers.answer(queue, files={default: b"out"})
    job_class(input_file=make(data)).execute(timeout=10)
    sent = workers.only
    assert (sent.queue, sent.version, sent.content) == (queue, 1, {"body": base64.b64encode(data).decode()})


@pytest.mark.parametrize("job_class, queue, default", JOBS)
def test_output_files_by_extension(workers, job_class, queue, default):
    workers.answer(queue, files={default: b"default out", ".err": b"error text", ".error.log": b""})
    job = job_class(io.BytesIO(INPUT))
    job.execute(timeout=10)
    assert job.get_output_file().getvalue() == b"default out"
    assert job.get_output_file(".err", as_file=True).getvalue_binary() == b"error text"
    empty = job.get_output_file(extension=".error.log")
    assert isinstance(empty, io.BytesIO) and empty.getvalue() == b""
    assert job.get_output_file(".error.log", as_file=True).getvalue_binary() == b""
    assert job.get_output_file(".shl") is None and job.get_output_file(".shl", as_file=True) is None
    assert job.get_output_file(None) is None
    with pytest.raises(TypeError, match="extension"):
        job.get_output_file(3)
    with pytest.raises(TypeError):
        job.get_output_file(".err", True)


@pytest.mark.parametrize("job_class, queue, default", JOBS)
@pytest.mark.parametrize("message, error, text", [
    ("Failed calculation", ExecutionError,
     "The analysis cannot be completed, please check the input, the license and the server"),
    ("No license available", LicenseError, "No license of the program is available on the worker"),
    ("Something else", ExecutionError, "Something else"),
])
def test_worker_messages(workers, job_class, queue, default, message, error, text):
    workers.fail(queue, message)
    with pytest.raises(error) as caught:
        job_class(io.BytesIO(INPUT)).execute(timeout=10)
    assert caught.value.args == (text,)


@pytest.mark.parametrize("job_class, queue, default", JOBS)
def test_the_error_hook(job_class, queue, default):
    job = job_class(io.BytesIO(INPUT))
    assert job._handle_execution_error("failed calculation") is None
    with pytest.raises(TypeError, match="message"):
        job._handle_execution_error(1)
