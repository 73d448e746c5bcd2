"""What an app meets at each program's analysis job on the local platform: the README's line that answers the job,
and the refusal of a job whose queue has no answer, which names that line."""
import io
import pathlib
import pydoc
import re
import zipfile

import pytest

import local_platform.workers as workers_module
from local_platform.workers import file_body
from tessam.core import File
from tessam.errors import InternalError
from tessam.external import dravik, excel, kelvora, pilora, plavex, robot, sedvora, slopera, strukel, wallora
from tessam.external.external_program import ExternalProgram, _JobContent
from tessam.external.framix import framix
from tessam.external.sectura import sectura

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def readme_answers():
    """The README's line for each queue, in its "Write an app" section: `workers.answer("queue", ...)`."""
    text = README.read_text(encoding="utf-8")
    section = text[text.index("## Write an app\n"):]
    section = section[:section.index("\n## ", 1)]
    return {queue: line for line, queue in re.findall(r'`(workers\.answer\("(\w+)".*?\))`', section)}


def results_zip():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr("results.rfx", b"model after the actions")
    return buffer.getvalue()


# What the README's lines name: the program's files and results.
NAMES = {"fod": b"fod", "output_xml": b"<out/>", "sld": b"sld", "results": {"Forces": {}}, "model_file": b"model",
         "result_file": b"results", "result_xml": "<Results/>".encode("utf-16"), "xlsx": b"PK workbook",
         "results_zip": results_zip(), "shd": b"shd", "sto": b"sto", "stix": b"<stix/>", "output": b"blow count",
         "rtd": b"RTD", "file_body": file_body}

# Each program's job, made and read back as an app does: (queue, job, what the app reads after the run).
JOBS = [
    ("pilora", lambda: pilora.PiloraAnalysis(io.BytesIO(b"foi")), lambda job: job.get_output_file()),
    ("framix", lambda: framix.FramixAnalysis(io.BytesIO(b"<project/>"), io.BytesIO(b"def"), io.BytesIO(b"esa")),
     lambda job: job.get_xml_output_file()),
    ("sedvora", lambda: sedvora.SedvoraAnalysis(io.BytesIO(b"sli")), lambda job: job.get_output_file()),
    ("strukel", lambda: strukel.StrukelAnalysis(strukel.Model(), return_model=True),
     lambda job: (job.get_results(), job.get_model_file(), job.get_result_file())),
    ("sectura", lambda: sectura.SecturaAnalysis(io.BytesIO(b"<SectionModel/>")), lambda job: job.get_output_file()),
    ("excel", lambda: excel.Excel(io.BytesIO(b"PK")), lambda job: job.get_filled_template()),
    ("plavex", lambda: plavex.PlavexAnalysis(io.BytesIO(b"rfx"), []), lambda job: job.get_model()),
    ("wallora", lambda: wallora.WalloraAnalysis(io.BytesIO(b"shi")), lambda job: job.get_output_file()),
    ("slopera", lambda: slopera.SloperaAnalysis(io.BytesIO(b"sti")), lambda job: job.get_output_file()),
    ("kelvora", lambda: kelvora.KelvoraAnalysis(File.from_data(b"stix")), lambda job: job.get_output_file()),
    ("dravik", lambda: dravik.DravikAnalysis(io.BytesIO(b"gwt")), lambda job: job.get_output_file()),
    ("robot", lambda: robot.RobotAnalysis(File.from_data(b"str")), lambda job: (job.get_results(),
                                                                                  job.get_model_file())),
]


@pytest.mark.parametrize("queue, make, read", JOBS, ids=[job[0] for job in JOBS])
def test_the_readme_line_answers_each_programs_job(workers, queue, make, read):
    line = readme_answers()[queue]
    eval(line, dict(NAMES, workers=workers))
    job = make()
    job.execute(timeout=10)
    assert workers.only.queue == queue
    # Nothing the app reads is missing from the answer.
    read_back = read(job)
    assert all(part is not None and part != {} for part in (read_back if isinstance(read_back, tuple) else
                                                            [read_back])), read_back


def test_help_on_the_workers_shows_each_programs_line():
    shown = pydoc.render_doc(workers_module, renderer=pydoc.plaintext)
    assert [queue for queue, line in readme_answers().items() if line in shown] == [job[0] for job in JOBS]


@pytest.mark.parametrize("queue, make, read", JOBS, ids=[job[0] for job in JOBS])
def test_a_job_whose_queue_has_no_answer_names_the_line_to_register(workers, queue, make, read):
    with pytest.raises(InternalError) as refused:
        make().execute(timeout=10)
    assert f"status 404 for queue '{queue}'" in str(refused.value)
    assert readme_answers()[queue] in str(refused.value)
    assert workers.jobs == []


class Job(ExternalProgram):
    def _generate_job_content(self):
        return _JobContent()


@pytest.mark.parametrize("queue, written", [("mine", '"mine"'), ("two\r\nlines \u20ac", '"two\\r\\nlines \\u20ac"')])
def test_a_queue_of_the_apps_own_is_told_how_to_register_too(workers, queue, written):
    with pytest.raises(InternalError) as refused:
        Job(queue, version=1).execute(timeout=10)
    assert f"workers.answer({written}, " in str(refused.value)
