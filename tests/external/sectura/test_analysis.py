"""The section-check job: what it sends the worker, what it takes back, and the worker's messages as errors."""

import base64
from io import BytesIO

import pytest

from tessam.core import File
from tessam.errors import ExecutionError
from tessam.external.sectura import sectura as s

INPUT = '<?xml version="1.0"?><SectionModel/>'.encode("utf-16")
RESULT = '<?xml version="1.0" encoding="utf-16"?><Results/>'.encode("utf-16")


@pytest.mark.parametrize("options, version, sent", [
    ({}, 1, (True, False)),
    ({"return_sectura_file": False}, 2, (True, False)),
    ({"return_sectura_file": True}, 2, (True, True)),
    ({"return_result_xml": False}, 1, (False, False)),
])
def test_job_content_and_version(workers, options, version, sent):
    workers.answer("sectura", files={"body": RESULT, "sectura_body": b"model"})
    stream = BytesIO(INPUT)
    stream.seek(0, 2)
    job = s.SecturaAnalysis(stream, **options)
    job.execute(timeout=10)
    delivered = workers.only
    assert (delivered.queue, delivered.version) == ("sectura", version)
    assert list(delivered.content) == ["body", "return_result_xml", "return_sectura_file"]
    assert base64.b64decode(delivered.content["body"]) == INPUT and stream.tell() == len(INPUT)
    assert (delivered.content["return_result_xml"], delivered.content["return_sectura_file"]) == sent
    if sent[0]:
        assert job.get_output_file().getvalue() == RESULT
        assert job.get_output_file(as_file=True).getvalue_binary() == RESULT
    else:
        with pytest.raises(ValueError, match=r"^The result file is not available when 'return_result_xml' = False$"):
            job.get_output_file()
    if sent[1]:
        assert job.get_sectura_file().getvalue() == b"model"
    else:
        with pytest.raises(ValueError, match="^The sectura file is not available when 'return_sectura_file' = False$"):
            job.get_sectura_file()


def test_input_as_file(workers):
    workers.answer("sectura", files={"body": RESULT})
    s.SecturaAnalysis(File.from_data(INPUT)).execute(timeout=10)
    assert base64.b64decode(workers.only.content["body"]) == INPUT


@pytest.mark.parametrize("message, text", [
    ("Tessam Sectura link not found", "Tessam Sectura Link not found, please check worker installation on server"),
    ("Missing input", "Input is missing, please check input file"),
    ("Failed creating model", "Sectura model cannot be generated, please check correctness of input file"),
    ("Failed calculation", "Sectura analysis cannot be completed, please check input, license and server"),
])
def test_worker_messages(workers, message, text):
    workers.fail("sectura", message)
    with pytest.raises(ExecutionError, match=f"^{text}$"):
        s.SecturaAnalysis(BytesIO(INPUT)).execute(timeout=10)


@pytest.mark.parametrize("message", ["missing input", "Missing input.", ""])
def test_unknown_worker_messages_are_left_to_the_base(message):
    assert s.SecturaAnalysis(BytesIO(INPUT))._handle_execution_error(message) is None
