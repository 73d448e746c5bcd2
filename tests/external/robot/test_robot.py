import base64

import pytest

from tessam.core import File
from tessam.errors import ExecutionError
from tessam.external.robot import RobotAnalysis
from tests import base64_cases
from tests.base64_cases import DATA, TEXT

STR = b"ROBOT97\nNODES\n1 0 0\n"


@pytest.mark.parametrize(
    "flags, command",
    [
        ({}, "run_return_model"),
        ({"return_model": False}, "run"),
        ({"return_results": False}, "create_model"),
        ({"return_model": 0, "return_results": [1]}, "run"),
        ({"return_model": "x", "return_results": ""}, "create_model"),
    ],
)
def test_the_flags_choose_the_command(workers, flags, command):
    workers.answer("robot", {"results": {}}, files={"model_file": b""})
    RobotAnalysis(File.from_data(STR), **flags).execute(timeout=10)
    job = workers.only
    assert (job.queue, job.version) == ("robot", 1)
    assert job.content == {"str_file": base64.b64encode(STR).decode(), "command": command,
                           "requested_results": None}


def test_requested_results_pass_untouched_and_an_empty_file_is_empty_text():
    wanted = {"bar_forces": ["FX"]}
    content = RobotAnalysis(File.from_data(b""), return_results=False, requested_results=wanted)._generate_job_content()
    assert content["str_file"] == "" and content["requested_results"] is wanted
    assert RobotAnalysis(File.from_data(b""), requested_results={})._generate_job_content()["requested_results"] == {}


@pytest.mark.parametrize("wanted", [[], "bar_forces", type("D", (dict,), {})()])
def test_requested_results_must_be_exactly_a_dict(wanted):
    with pytest.raises(TypeError, match="requested_results"):
        RobotAnalysis(File.from_data(STR), requested_results=wanted)


def test_flags_are_keyword_only():
    with pytest.raises(TypeError):
        RobotAnalysis(File.from_data(STR), True)


def test_both_flags_false_sends_nothing(workers):
    class Unread:
        def getvalue_binary(self):
            raise AssertionError("read")

    job = RobotAnalysis(Unread(), return_model=False, return_results=False)
    with pytest.raises(ValueError, match=r"At least one of 'return_results' or 'return_model' should be True\."):
        job.execute(timeout=10)
    assert workers.jobs == []


def test_getters_before_a_run_and_with_their_flag_false():
    job = RobotAnalysis(File.from_data(STR))
    assert job.get_results() is None and job.get_model_file() is None
    only_model = RobotAnalysis(File.from_data(STR), return_results=False)
    with pytest.raises(ValueError, match=r"^Results not available when 'return_results' is False\.$"):
        only_model.get_results()
    with pytest.raises(ValueError, match=r"^Model not available when 'return_model' is False\.$"):
        RobotAnalysis(File.from_data(STR), return_model=False).get_model_file()


def test_getters_read_the_answer(workers):
    results = {"node_reactions": {"1": {"1": {"FX": 1.5}}}}
    workers.answer("robot", {"results": results}, files={"model_file": b"RTD\x00\xff"})
    job = RobotAnalysis(File.from_data(STR))
    job.execute(timeout=10)
    assert job.get_results() is job.get_results() == results
    first, second = job.get_model_file(), job.get_model_file()
    assert first is not second and first.getvalue_binary() == second.getvalue_binary() == b"RTD\x00\xff"


@base64_cases.READ
def test_a_model_file_in_wrapped_lines_is_read(workers, spread):
    workers.answer("robot", {"results": {}, "model_file": spread(TEXT)})
    job = RobotAnalysis(File.from_data(STR))
    job.execute(timeout=10)
    assert job.get_model_file().getvalue_binary() == DATA


@base64_cases.REFUSED
def test_a_stray_character_or_a_wrong_padding_in_the_model_file_is_the_decoders_error(workers, text):
    workers.answer("robot", {"results": {}, "model_file": text})
    job = RobotAnalysis(File.from_data(STR))
    job.execute(timeout=10)
    with pytest.raises(ValueError) as raised:
        job.get_model_file()
    base64_cases.same_error(raised.value, text)


def test_missing_members_and_worker_failures(workers):
    workers.answer("robot", {}, times=1)
    workers.fail("robot", "Failed calculation")
    job = RobotAnalysis(File.from_data(STR))
    job.execute(timeout=10)
    with pytest.raises(KeyError, match="results"):
        job.get_results()
    with pytest.raises(KeyError, match="model_file"):
        job.get_model_file()
    with pytest.raises(ExecutionError, match="^Failed calculation$"):
        job.execute(timeout=10)
