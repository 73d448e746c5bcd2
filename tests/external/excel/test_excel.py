import base64
import binascii
import io
import warnings

import pytest

from tessam.core import File
from tessam.errors import ExecutionError, SpreadsheetError
from tessam.external.excel import Excel, Macro
from tessam.external.spreadsheet import DirectInputCell, DirectOutputCell, NamedInputCell, NamedOutputCell
from tests import base64_cases

WORKBOOK = b"PK\x03\x04 filled workbook"
OLD_WORKER = "You are using an old worker, which should be replaced by a newer version.Contact TESSAM to get a new worker"
TYPED_OLD = ("It is not possible to use  typed_results=True together with an old worker. "
             "Contact TESSAM to get a new worker")


def cells(named=None, direct=None):
    return {"filled_template": base64.b64encode(WORKBOOK).decode(), "named_cells": named, "direct_cells": direct}


def answered(job, content):
    """The job as after a base run that received `content`."""
    job._result_content = content
    return job


# --- job content

@pytest.mark.parametrize("extension, typed, version", [
    (".xlsm", False, 1), (".xlsm", None, 1), (".xlsm", True, 2), (".xlsm", 1, 2),
    (".xlsx", False, 2), (".xlsx", True, 2), (".XLSM", False, 2), (None, False, 2),
])
def test_version_follows_extension_and_typed_results(extension, typed, version):
    job = Excel(io.BytesIO(b""), extension=extension, typed_results=typed)
    assert job._version == version and job._queue_name == "excel"
    assert job._typed_results is typed
    assert job._generate_job_content()["extension"] == extension


def test_job_content_of_a_bare_workbook_read_whole_without_moving_the_stream():
    stream = io.BytesIO(b"workbook")
    stream.seek(0, io.SEEK_END)
    content = Excel(stream)._generate_job_content()
    assert content._serialize() == {
        "template": base64.b64encode(b"workbook").decode(),
        "input": {"named_cells": [], "direct_cells": []}, "macros": [],
        "output": {"named_cells": [], "direct_cells": []},
        "command_execution_timeout_seconds": 10, "extension": ".xlsm"}
    assert list(content) == ["template", "input", "macros", "output", "command_execution_timeout_seconds",
                             "extension"]
    assert stream.tell() == 8
    assert Excel(File.from_data(b"from a file"))._generate_job_content()["template"] == "ZnJvbSBhIGZpbGU="
    assert Excel(io.BytesIO())._generate_job_content()["template"] == ""


def test_job_content_lists_cells_and_macros_in_order_as_the_lists_are_now():
    named_in = [NamedInputCell("a", 1.5)]
    job = Excel(io.BytesIO(b"x"), named_in, [DirectInputCell("S", "B", 2, True)],
                [Macro("c"), Macro("a"), Macro("b"), Macro(None)],
                [NamedOutputCell("out")], [DirectOutputCell("S", "C", 4)])
    named_in.append(NamedInputCell("late", 2))
    new, old = job._generate_job_content(), job._generate_job_content(True)
    assert new["macros"] == [{"name": "c"}, {"name": "a"}, {"name": "b"}, {"name": None}]
    assert new["input"] == {"named_cells": [{"name": "a", "value": 1.5}, {"name": "late", "value": 2}],
                            "direct_cells": [{"sheet_name": "S", "column": "B", "row": 2, "value": True}]}
    assert old["input"] == {"named_cells": [{"name": "a", "value": "1.5"}, {"name": "late", "value": "2"}],
                            "direct_cells": [{"sheet_name": "S", "column": "B", "row": 2, "value": "True"}]}
    assert new["output"] == old["output"] == {"named_cells": [{"name": "out"}],
                                              "direct_cells": [{"sheet_name": "S", "column": "C", "row": 4}]}
    assert {k: v for k, v in new.items() if k != "input"} == {k: v for k, v in old.items() if k != "input"}


@pytest.mark.parametrize("make, name", [(lambda: Macro(3), "command"),
                                        (lambda: Excel(io.BytesIO(), extension=1), "extension")])
def test_commands_and_extensions_must_be_text(make, name):
    with pytest.raises(TypeError, match=f"Argument '{name}' has incorrect type \\(expected str, got int\\)"):
        make()


# --- the run

def test_a_newer_worker_fills_the_cells_in_one_run(workers):
    total, first, second = NamedOutputCell("total"), DirectOutputCell("Sheet1", "B", 3), DirectOutputCell("S", "A", 1)
    workers.answer("excel", {"result_v2": cells([{"name": "total", "value": 42}],
                                                [{"sheet_name": "Sheet1", "column": "B", "row": 3, "value": "x"}]),
                             "success": True})
    job = Excel(io.BytesIO(b"book"), [NamedInputCell("a", 1)], named_output_cells=[total],
                direct_output_cells=[first, second])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        job.execute(timeout=5)
    sent = workers.only
    assert (sent.queue, sent.version) == ("excel", 1)
    assert sent.content == job._generate_job_content()._serialize()
    assert job.success is True and job.error_message is None
    assert (total.result, first.result, second.result) == (42, "x", None)
    assert job.get_named_cell_result("total") == 42 and job.get_direct_cell_result("Sheet1", "B", 3) == "x"
    assert job.filled_template.read() == WORKBOOK


def test_an_older_worker_gets_one_more_run_with_values_as_text(workers):
    out = NamedOutputCell("total")
    workers.answer("excel", {"result": cells([{"name": "total", "value": "42"}]), "success": True})
    job = Excel(io.BytesIO(b"book"), [NamedInputCell("a", 1)], named_output_cells=[out])
    with pytest.warns(UserWarning) as caught:
        job.execute(timeout=5)
    assert [str(w.message) for w in caught] == [OLD_WORKER]
    first, second = workers.jobs
    assert first.content["input"]["named_cells"] == [{"name": "a", "value": 1}]
    assert second.content == job._generate_job_content(True)._serialize()
    assert second.content["input"]["named_cells"] == [{"name": "a", "value": "1"}]
    assert out.result == "42" and job.success is True


def test_typed_results_with_an_older_worker_fail_before_a_second_run(workers):
    out = NamedOutputCell("total")
    workers.answer("excel", {"result": cells([{"name": "total", "value": "42"}]), "success": True})
    job = Excel(io.BytesIO(b"book"), named_output_cells=[out], typed_results=True)
    with pytest.warns(UserWarning, match="old worker"), pytest.raises(ValueError) as raised:
        job.execute(timeout=5)
    assert str(raised.value) == TYPED_OLD
    assert len(workers.jobs) == 1
    assert (job.success, job.error_message, job._filled_template, out.result) == (None, None, None, None)


@pytest.mark.parametrize("answer, success, text", [
    ({"success": False, "warning_message": "w", "error_message": "e"}, False, "Warning: w \nError: e"),
    ({"success": False}, False, "unknown errors"),
    ({}, None, "unknown errors"),
    ({"success": None, "error_message": "e"}, None, "Error: e"),
    ({"success": "yes"}, "yes", "unknown errors"),
])
def test_a_run_the_worker_does_not_report_as_successful_fails(workers, answer, success, text):
    out = NamedOutputCell("total")
    workers.answer("excel", {"result_v2": cells([{"name": "total", "value": 1}]), **answer})
    job = Excel(io.BytesIO(b"book"), named_output_cells=[out])
    with pytest.raises(RuntimeError) as raised:
        job.execute(timeout=5)
    assert str(raised.value) == "External Excel run failed: " + text
    assert job.success == success and job.error_message == text and out.result is None
    with pytest.raises(SpreadsheetError, match="Execute calculation first"):
        job.filled_template


def test_a_warning_of_a_successful_run_is_kept(workers):
    workers.answer("excel", {"result_v2": cells(), "success": True, "warning_message": "slow"})
    job = Excel(io.BytesIO(b"book"))
    job.execute()
    assert job.error_message == "Warning: slow \n"


@pytest.mark.parametrize("message, own", [
    ("Error running macro Calculate", True), ("Filling named cell rate failed", True),
    ("Filling direct cell Sheet1!B3 failed", True), ("error running macro Calculate", False),
    ("Filling named cell", False), ("Worker crashed", False), (None, False),
])
def test_worker_messages(workers, message, own):
    job = Excel(io.BytesIO(b"book"))
    if own:
        with pytest.raises(ExecutionError) as raised:
            job._handle_execution_error(message)
        assert str(raised.value) == message
    else:
        assert job._handle_execution_error(message) is None
    workers.fail("excel", message, times=1)
    with pytest.raises(ExecutionError) as raised:
        job.execute(timeout=5)
    if message:
        assert str(raised.value) == message
    assert not job.result_available() and job.success is None


# --- results

@pytest.mark.parametrize("content, error", [
    ({"result_v2": {"filled_template": "YW*Jj"}, "success": True}, binascii.Error),
    ({"result_v2": {"filled_template": "YWJ"}, "success": True}, binascii.Error),
    ({"result_v2": {}, "success": True}, KeyError),
    ({"result_v2": cells([{"name": "total"}]), "success": True}, KeyError),
])
def test_answers_that_cannot_be_read(content, error):
    with pytest.raises(error):
        answered(Excel(io.BytesIO(), named_output_cells=[NamedOutputCell("total")]), content)._process_result()


@base64_cases.READ
def test_a_workbook_in_wrapped_lines_is_read(spread):
    job = answered(Excel(io.BytesIO()), {"result_v2": {"filled_template": spread(base64_cases.TEXT)}, "success": True})
    job._process_result()
    assert job.filled_template.read() == base64_cases.DATA


@base64_cases.REFUSED
def test_a_stray_character_or_a_wrong_padding_in_the_workbook_is_the_decoders_error(text):
    job = answered(Excel(io.BytesIO()), {"result_v2": {"filled_template": text}, "success": True})
    with pytest.raises(ValueError) as raised:
        job._process_result()
    base64_cases.same_error(raised.value, text)


def test_an_older_answer_without_result_is_a_key_error():
    job = answered(Excel(io.BytesIO()), {"success": True})
    with pytest.raises(KeyError, match="result"):
        job._process_result(True)


def test_entries_fill_every_matching_cell_and_the_last_entry_wins():
    twins = [NamedOutputCell("a"), NamedOutputCell("a"), NamedOutputCell("b")]
    twins[2].result = "kept"
    direct = DirectOutputCell("S", "B", 3)
    job = answered(Excel(io.BytesIO(), named_output_cells=twins, direct_output_cells=[direct]), {
        "result_v2": cells([{"name": "a", "value": 1}, {"name": "z", "value": 9}],
                           [{"sheet_name": "S", "column": "B", "row": 3, "value": 1},
                            {"sheet_name": "S", "column": "B", "row": 3, "value": 2}]),
        "success": True})
    job._process_result()
    assert [cell.result for cell in twins] == [1, 1, "kept"] and direct.result == 2
    twins[1].result = "second"
    assert job.get_named_cell_result("a") == 1 and job.get_named_cell_result("b") == "kept"
    job._fill_output_cells(None, [])
    assert [cell.result for cell in twins] == [1, "second", "kept"]


@pytest.mark.parametrize("read, text", [
    (lambda job: job.get_named_cell_result("nope"), "[Excel] Cell with name nope could not be found in output"),
    (lambda job: job.get_named_cell_result(None), "[Excel] Cell with name None could not be found in output"),
    (lambda job: job.get_direct_cell_result("Sheet1", "B", 3),
     "[Excel] Cell with signature (Sheet1, B, 3) could not be found in output"),
])
def test_cells_the_job_did_not_ask_for(read, text):
    job = answered(Excel(io.BytesIO(), named_output_cells=[NamedOutputCell("a")],
                         direct_output_cells=[DirectOutputCell("Sheet1", "B", 4)]), {})
    with pytest.raises(RuntimeError) as raised:
        read(job)
    assert str(raised.value) == text


def test_before_a_run():
    job = Excel(io.BytesIO(), named_output_cells=[NamedOutputCell("a")])
    assert (job.result_available(), job.success, job.error_message) == (False, None, None)
    for read in (lambda: job.get_named_cell_result("a"), lambda: job.get_direct_cell_result("S", "A", 1)):
        with pytest.raises(RuntimeError, match=r"^\[Excel\] Execute first before trying to get results$"):
            read()
    for read in (lambda: job.filled_template, job.get_filled_template):
        with pytest.raises(SpreadsheetError, match="^Execute calculation first before trying to get the filled"):
            read()
    with pytest.raises(RuntimeError, match=r"^\[Excel\] Run execute first$"):
        job._process_result()
    with pytest.raises(TypeError, match="Argument 'name' has incorrect type"):
        job.get_named_cell_result(1)


def test_the_filled_workbook_as_stream_and_as_new_files():
    job = answered(Excel(io.BytesIO()), {"result_v2": cells(), "success": True})
    job._process_result()
    stream = job.filled_template
    assert stream is job.filled_template and stream.read() == WORKBOOK
    first, second = job.get_filled_template(), job.get_filled_template()
    assert first is not second and first.getvalue_binary() == second.getvalue_binary() == WORKBOOK


@pytest.mark.parametrize("content, text", [
    ({}, "unknown errors"), ({"warning_message": "", "error_message": ""}, "unknown errors"),
    ({"error_message": "e"}, "Error: e"), ({"warning_message": "w"}, "Warning: w \n"),
    ({"warning_message": None, "error_message": 3}, "Warning: None \nError: 3"),
])
def test_error_strings(content, text):
    assert Excel._create_error_string(content) == text
    with pytest.raises(TypeError):
        Excel._create_error_string(result_content=content)
