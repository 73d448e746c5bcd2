import base64
import io

import pytest

from tessam.core import File
from tessam.errors import ExecutionError
from tessam.external.dravik import DravikAnalysis
from tests.base64_cases import DATA, TEXT, wrapped

GWT = b"GRLWEAP\n\x00\xff input"


def read_to_end(data):
    stream = io.BytesIO(data)
    stream.read()
    return stream


@pytest.mark.parametrize("make", [File.from_data, io.BytesIO, read_to_end])
@pytest.mark.parametrize("data", [GWT, b""])
def test_the_job_sends_the_whole_input_file(workers, make, data):
    workers.answer("dravik", files={"body": b"out"})
    DravikAnalysis(make(data)).execute(timeout=10)
    job = workers.only
    assert (job.queue, job.version, job.content) == ("dravik", 1, {"body": base64.b64encode(data).decode()})


def test_the_output_file_as_stream_and_as_file(workers):
    workers.answer("dravik", files={"body": b"blow count\x00"})
    job = DravikAnalysis(input_file=io.BytesIO(GWT))
    job.execute(timeout=10)
    stream = job.get_output_file()
    assert isinstance(stream, io.BytesIO) and stream.getvalue() == b"blow count\x00"
    assert job.get_output_file(as_file=True).getvalue_binary() == stream.getvalue()
    with pytest.raises(TypeError):
        job.get_output_file(True)


def test_an_output_file_in_wrapped_lines_is_read_and_a_stray_character_is_refused(workers):
    workers.answer("dravik", {"body": wrapped(TEXT)}, times=1)
    workers.answer("dravik", {"body": TEXT[:100] + "*" + TEXT[100:]})
    job = DravikAnalysis(io.BytesIO(GWT))
    job.execute(timeout=10)
    assert job.get_output_file().getvalue() == DATA
    job.execute(timeout=10)
    with pytest.raises(ExecutionError, match="not base64 text"):
        job.get_output_file()


@pytest.mark.parametrize("answer, error", [({"body": ""}, None), ({}, KeyError)])
def test_no_output_file(workers, answer, error):
    workers.answer("dravik", answer)
    job = DravikAnalysis(io.BytesIO(GWT))
    job.execute(timeout=10)
    if error:
        with pytest.raises(KeyError, match="body"):
            job.get_output_file()
    else:
        assert job.get_output_file() is None and job.get_output_file(as_file=True) is None


def test_the_worker_message_is_matched_exactly(workers):
    workers.fail("dravik", "DRAVIK analysis error", times=1)
    job = DravikAnalysis(io.BytesIO(GWT))
    with pytest.raises(ExecutionError, match="^Cannot complete DRAVIK analysis, please check generated input file$"):
        job.execute(timeout=10)
    for message in ["DRAVIK analysis error.", "dravik analysis error", " DRAVIK analysis error", None,
                    "Failed calculation"]:
        assert job._handle_execution_error(message) is None
    workers.fail("dravik", "No license available")
    with pytest.raises(ExecutionError, match="^No license available$"):
        job.execute(timeout=10)


def test_an_input_without_bytes_fails_when_the_content_is_built(workers):
    with pytest.raises(AttributeError, match="getvalue_binary"):
        DravikAnalysis(object()).execute(timeout=10)
    assert workers.jobs == []
