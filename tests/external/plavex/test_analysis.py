import base64
import io
import json
import zipfile

import pytest

from tessam.core import File
from tessam.errors import ExecutionError
from tessam.external.plavex import (CopyNodalLoadAction, EnergyOptimizationAction, PlavexAnalysis,
                                    WriteResultsAction)

RFX = b"RFX\x00\xff model"
NO_ARCHIVE = r"^Zip-file with results not available\. Call \.execute\(\) before calling \.get_model\(\) or \.get_result\(\)$"


def archive(**entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, data in entries.items():
            z.writestr(name.replace("__", "."), data)
    return buffer.getvalue()


def decoded(file):
    return base64.b64decode(file["body"], validate=True)


def ran(workers, data):
    workers.answer("plavex", {"model": {"body": base64.b64encode(data).decode()}})
    job = PlavexAnalysis(io.BytesIO(RFX), [WriteResultsAction()])
    job.execute(timeout=10)
    return job


def test_the_job_content(workers):
    workers.answer("plavex", {"model": {"body": ""}})
    energy = EnergyOptimizationAction([1], goal=10, accuracy=0.1)
    actions = [energy, CopyNodalLoadAction([(1, 2)], factor=1.5), WriteResultsAction([1, 2]), energy]
    stream = io.BytesIO(RFX)
    stream.read()
    PlavexAnalysis(stream, actions).execute(timeout=10)
    job = workers.only
    assert (job.queue, job.version) == ("plavex", 1)
    content = job.content
    assert list(content) == ["model", "plavex_configs", "actions"]
    assert content["model"] == {"filename": "input.rfx", "type": "rfx", "body": base64.b64encode(RFX).decode()}
    configs = content["plavex_configs"]
    assert [c["filename"] for c in configs] == ["config1.json", "config2.json", "config3.json", "config4.json"]
    assert {c["type"] for c in configs} == {"json"} and list(configs[0]) == ["filename", "type", "body"]
    assert decoded(configs[1]) == json.dumps(actions[1]._config).encode()
    assert decoded(configs[0]) == decoded(configs[3])
    assert content["actions"]["filename"] == "actions.json" and decoded(content["actions"]) == b"[0, 5, 4, 0]"


@pytest.mark.parametrize("count", [0, 11])
def test_action_files_are_numbered_without_leading_zeros(count):
    content = PlavexAnalysis(File.from_data(RFX), [WriteResultsAction()] * count)._generate_job_content()
    assert [c["filename"] for c in content["plavex_configs"]] == [f"config{i}.json" for i in range(1, count + 1)]
    assert decoded(content["actions"]) == json.dumps([4] * count).encode()
    assert content == PlavexAnalysis(io.BytesIO(RFX), [WriteResultsAction()] * count)._generate_job_content()


def test_entries_of_the_result_archive(workers):
    job = ran(workers, archive(results__rfx=b"changed", summary_3__json=b'{"X": 1}', **{"summary_3.0.json": b"f"}))
    first, second = job.get_model(), job.get_model()
    assert first is not second and first.tell() == 0 and first.getvalue() == b"changed"
    assert job.get_model(as_file=True).getvalue_binary() == b"changed"
    assert job.get_result(3).getvalue() == job.get_result("3").getvalue() == b'{"X": 1}'
    assert job.get_result(3.0, as_file=True).getvalue_binary() == b"f"
    with pytest.raises(ValueError, match=r"^Could not find results for load case/combination 4\. Perform a "
                                         r"'WriteResultsAction' on the desired load cases to make it available here\.$"):
        job.get_result(4)


@pytest.mark.parametrize("name", ["../3", "a/3", "x\\3"])
def test_names_with_a_directory_part_are_refused(workers, name):
    job = ran(workers, archive(**{f"summary_{name}.json": b"outside", "results.rfx": b"m"}))
    with pytest.raises(ValueError, match="Could not find results"):
        job.get_result(name)


@pytest.mark.parametrize("name", ["\ud800", "3\x00"])
def test_names_of_no_entry_are_not_found(workers, name):
    job = ran(workers, archive(summary_3__json=b"r"))
    with pytest.raises(ValueError, match="Could not find results"):
        job.get_result(name)


def test_a_missing_model_entry_and_a_missing_archive(workers):
    job = ran(workers, archive(summary_1__json=b"r"))
    with pytest.raises(ExecutionError, match="^Could not find model within the result file$") as caught:
        job.get_model()
    assert caught.value.__suppress_context__ and caught.value.__cause__ is None
    assert job.get_result(1).getvalue() == b"r"
    before = PlavexAnalysis(io.BytesIO(RFX), [])
    for getter in (before.get_model, lambda: before.get_result(1)):
        with pytest.raises(ExecutionError, match=NO_ARCHIVE):
            getter()


@pytest.mark.parametrize("answer", [{}, {"model": {}}, {"model": {"body": ""}}])
def test_an_answer_without_an_archive(workers, answer):
    workers.answer("plavex", answer)
    job = PlavexAnalysis(io.BytesIO(RFX), [])
    job.execute(timeout=10)
    with pytest.raises(ExecutionError, match=NO_ARCHIVE):
        job.get_model()


def test_a_corrupt_archive(workers):
    job = ran(workers, b"PK\x03\x04 not really")
    with pytest.raises(zipfile.BadZipFile):
        job.get_model()


@pytest.mark.parametrize("message, text", [
    ("Error creating PLAVEX input", "Error creating PLAVEX input file, please check worker installation and permissions"),
    ("Error hashing file", "Error creating PLAVEX input file, please check worker installation and permissions"),
    ("Error running PLAVEX analysis", "Error running PLAVEX analysis, please check all inputs, license and server"),
    ("error hashing file", "error hashing file"),
    ("Error signing hash.", "Error signing hash."),
    ("\ud800 Error hashing file", "\ud800 Error hashing file"),
    ("Error hashing file\x00", "Error hashing file\x00"),
])
def test_worker_messages(workers, message, text):
    workers.fail("plavex", message)
    with pytest.raises(ExecutionError) as caught:
        PlavexAnalysis(io.BytesIO(RFX), []).execute(timeout=10)
    assert caught.value.args == (text,)


def test_the_error_hook_and_bad_inputs(workers):
    job = PlavexAnalysis(object(), [])
    assert job._handle_execution_error(None) is None and job._handle_execution_error(" Error signing hash") is None
    with pytest.raises(TypeError, match="message"):
        job._handle_execution_error(1)
    with pytest.raises(AttributeError):
        job.execute(timeout=10)
    unwritable = CopyNodalLoadAction([(1, 2)])
    unwritable.factor = object()
    with pytest.raises(TypeError, match="JSON serializable"):
        PlavexAnalysis(io.BytesIO(RFX), [unwritable]).execute(timeout=10)
    assert workers.jobs == []
