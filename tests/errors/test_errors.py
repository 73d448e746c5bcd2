import pytest

import tessam.errors as errors

NAMES = [
    "UserError", "_ParamNotFoundError", "ModelError", "ParsingError", "InternalError", "ExecutionError",
    "LicenseError", "FramixParsingError", "GEFParsingError", "GEFClassificationError", "ViewError",
    "SummaryError", "EntityCreateError", "EntityDeleteError", "EntityNotFoundError", "EntityReviseError",
    "WordFileError", "SpreadsheetError", "_OldExcelWorkerError",
]


@pytest.mark.parametrize("name", NAMES)
def test_each_error_takes_one_message(name):
    cls = getattr(errors, name)
    assert issubclass(cls, Exception) and cls.__module__ == "tessam.errors"
    error = cls("the message")
    assert str(error) == "the message" and error.args == ("the message",)
    with pytest.raises(TypeError):
        cls("one", "two")
    with pytest.raises(cls):
        raise error


@pytest.mark.parametrize("name, without", [(n, n in ("InternalError", "_OldExcelWorkerError")) for n in NAMES])
def test_errors_raised_without_a_message(name, without):
    cls = getattr(errors, name)
    if without:
        assert str(cls()) == "" and cls().args == ()
    else:
        with pytest.raises(TypeError, match="__init__"):
            cls()


def test_param_not_found_keeps_the_key():
    error = errors._ParamNotFoundError("tab.section.field")
    assert error._key == "tab.section.field" and str(error) == "tab.section.field"
