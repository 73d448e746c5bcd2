"""Errors, warnings and assertions raised from compiled bodies."""
import re
import subprocess
import sys
import warnings

import pytest

from tessam.errors import UserError
from tests.support import probe

_probe = probe()


def test_raising_with_a_message_or_without():
    with pytest.raises(UserError, match="^shown to the user$"):
        _probe.raise_message(UserError, "shown to the user")
    with pytest.raises(KeyError) as caught:
        _probe.raise_bare(KeyError)
    assert caught.value.args == ()


@pytest.mark.parametrize(
    "how, cause, suppressed",
    [("context", None, False), ("from_none", None, True), ("from_cause", KeyError, True)],
)
def test_raising_while_handling(how, cause, suppressed):
    with pytest.raises(ValueError) as caught:
        _probe.raise_while_handling(how)
    error = caught.value
    assert isinstance(error.__context__, KeyError)
    assert type(error.__cause__) is cause if cause else error.__cause__ is None
    assert error.__suppress_context__ is suppressed


@pytest.mark.parametrize(
    "kind, error, message",
    [
        ("runtime", RuntimeError, "a C++ failure"),
        ("memory", MemoryError, None),
        ("cast", TypeError, "could not be converted"),
        ("other", RuntimeError, "unknown C++ exception"),
    ],
)
def test_cpp_exceptions_become_python_errors(kind, error, message):
    with pytest.raises(error, match=message and re.escape(message)):
        _probe.throw_cpp(kind)


class NoException:
    """A class of an app's own where an exception class is expected."""

    def __init__(self, *args):
        self.args = args


class GivesNoException(Exception):
    def __new__(cls, *args):
        return NoException(*args)


RAISED = {"an exception class": ValueError, "a text": str, "a class of an app's own": NoException,
          "an exception class whose call gives none": GivesNoException}


def raised(function):
    try:
        function()
    except BaseException as error:
        return type(error), str(error), type(error.__context__), error.__suppress_context__
    raise AssertionError("nothing raised")


def raise_as_written(kind, *message):
    raise kind(*message)


def raise_from_none_as_written(value):
    try:
        {}["missing"]
    except KeyError:
        raise value from None


@pytest.mark.parametrize("kind", RAISED.values(), ids=RAISED.keys())
def test_what_is_raised_is_checked_as_the_raise_statement_checks_it(kind):
    assert raised(lambda: _probe.raise_message(kind, "m")) == raised(lambda: raise_as_written(kind, "m"))
    assert raised(lambda: _probe.raise_bare(kind)) == raised(lambda: raise_as_written(kind))
    assert raised(lambda: _probe.raise_from_none(kind("m"))) == raised(lambda: raise_from_none_as_written(kind("m")))


def warn_like_a_library(stacklevel):
    _probe.warn("careful", DeprecationWarning, stacklevel)  # the line of stacklevel 1 and 2
    

def test_warnings_with_category_and_stack_level():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        _probe.warn("careful", UserWarning)
        line = sys._getframe().f_lineno - 1
        warn_like_a_library(3)
        caller_line = sys._getframe().f_lineno - 1
    assert [(w.category, str(w.message)) for w in caught] == [(UserWarning, "careful"),
                                                               (DeprecationWarning, "careful")]
    assert (caught[0].filename, caught[0].lineno) == (__file__, line)
    assert (caught[1].filename, caught[1].lineno) == (__file__, caller_line)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning):
            _probe.warn("as error", UserWarning)


@pytest.mark.parametrize("flags, failed", [([], True), (["-O"], False)])
def test_assertions_follow_the_interpreter(flags, failed):
    _probe.check(True)
    code = "from tessam import _probe\ntry:\n    _probe.check(False)\nexcept AssertionError as e:\n    print(e)"
    output = subprocess.run([sys.executable, *flags, "-c", code], capture_output=True, text=True, check=True)
    assert output.stdout.strip() == ("the condition does not hold" if failed else "")


def test_failing_callback_is_logged_with_its_exception(caplog):
    def callback():
        raise UserError("wrong input")

    assert _probe.guarded(lambda: 5) == (5, None)
    with caplog.at_level("ERROR", logger="tessam._probe"):
        assert _probe.guarded(callback) == (None, "wrong input")
    (record,) = caplog.records
    assert (record.name, record.getMessage()) == ("tessam._probe", "The callback failed")
    assert record.exc_info[0] is UserError
    assert _probe.logger.name == "tessam._probe"


def test_a_failed_body_leaves_a_traceback_entry():
    import traceback

    with pytest.raises(ValueError) as caught:
        _probe.Rectangle(0, 1)
    (entry,) = [e for e in traceback.extract_tb(caught.value.__traceback__) if e.name == "Rectangle.__init__"]
    assert entry.filename == _probe.__file__


def test_a_name_without_utf8_costs_the_entry_not_the_bodys_error(monkeypatch):
    monkeypatch.setattr(_probe.Rectangle.__init__, "__qualname__", "Rectangle.\ud800")
    with pytest.raises(ValueError, match="should be positive"):
        _probe.Rectangle(0, 1)
