"""The settlement program's analysis job on the local platform's stand-in worker."""
import base64
from io import BytesIO, StringIO

import pytest

from tessam.core import File
from tessam.external.external_program import _zarurad_exception_map
from tessam.external.sedvora import OutputFileParser, SedvoraAnalysis
from testkit.samples.sedvora_files import sld_text

SLD = sld_text(verticals=2)


@pytest.mark.parametrize("input_file", [BytesIO(b"[INPUT]\r\n\xff bytes"), File.from_data(b"[INPUT]\r\n\xff bytes")])
def test_the_job_sends_the_input_file_as_base64_and_reads_the_result_file(workers, input_file):
    workers.answer("sedvora", files={".sld": SLD, ".slo": b"listing"})
    job = SedvoraAnalysis(input_file)
    assert job.input_file is input_file
    job.execute(timeout=10)
    sent = workers.only
    assert (sent.queue, sent.version) == ("sedvora", 1)
    assert sent.content == {"body": base64.b64encode(b"[INPUT]\r\n\xff bytes").decode()}
    assert job.get_output_file().getvalue() == SLD.encode()
    assert job.get_output_file(".slo", as_file=True).getvalue_binary() == b"listing"
    assert job.get_output_file(".err") is None and job.get_output_file(".err", as_file=True) is None
    sld = job.get_sld_file()
    assert isinstance(sld, StringIO) and sld.getvalue() == SLD
    assert job.get_sld_file(as_file=True).getvalue_binary() == SLD.encode()
    assert list(OutputFileParser(sld).vertical_results) == [1, 2]
    with pytest.raises(TypeError):
        job.get_output_file(".sld", True)
    with pytest.raises(TypeError):
        job.get_sld_file(True)


def test_a_job_without_result_file(workers):
    workers.answer("sedvora", files={".slo": b"listing"})
    job = SedvoraAnalysis(BytesIO(b"in"))
    job.execute(timeout=10)
    with pytest.raises(ValueError, match="^sld file could not be obtained.$"):
        job.get_sld_file()


def test_worker_messages_become_the_mapped_errors(workers):
    message, (text, error) = next(iter(_zarurad_exception_map.items()))
    workers.fail("sedvora", message)
    with pytest.raises(error, match=text):
        SedvoraAnalysis(BytesIO(b"in")).execute(timeout=10)
    assert SedvoraAnalysis(BytesIO(b"in"))._handle_execution_error("not a known message") is None
