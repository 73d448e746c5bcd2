"""The small words module bodies are written with: each behaves as the Python it stands for."""
import base64
import binascii
import sys
import types
import warnings

import pytest

from tests import base64_cases
from tests.support import probe

_probe = probe()


class Strict:
    """A container whose lookups fail with an error of its own."""

    def __contains__(self, item):
        raise ValueError("no membership")

    def __getitem__(self, key):
        raise LookupError("not a KeyError")


@pytest.mark.parametrize("container, item, expected", [
    ({"a": 1}, "a", True), ({"a": 1}, 1, False), ("label", "be", True), (range(3), 5, False),
])
def test_contains_is_the_in_operator(container, item, expected):
    assert _probe.contains(container, item) is expected


def test_find_item_is_nothing_only_on_key_error():
    assert _probe.find_item({"a": None}, "a") == (True, None)  # a present None is still found
    assert _probe.find_item({}, "a") == (False, None)
    with pytest.raises(IndexError):
        _probe.find_item([], 0)
    with pytest.raises(LookupError, match="not a KeyError"):
        _probe.find_item(Strict(), "a")
    with pytest.raises(ValueError, match="no membership"):
        _probe.contains(Strict(), "a")


def test_iterate_raises_the_callers_type_error_from_none():
    assert _probe.iterate((1, 2)) == [1, 2]
    with pytest.raises(TypeError, match="^the value must hold items$") as caught:
        _probe.iterate(5)
    assert caught.value.__suppress_context__ and caught.value.__cause__ is None

    class Broken:
        def __iter__(self):
            raise RuntimeError("own failure")

    with pytest.raises(RuntimeError, match="own failure"):  # only a TypeError is replaced
        _probe.iterate(Broken())


def passed(*args, **kwargs):
    return args, kwargs


class Keys:
    """A mapping of an app's own: its keys() and its items."""

    def keys(self):
        return ["b", "a"]

    def __getitem__(self, key):
        return key * 2


class TwiceA(Keys):
    def keys(self):
        return ["a", "a"]


class Backwards(tuple):
    def __iter__(self):
        return reversed(tuple(tuple.__iter__(self)))


class OwnIteration(dict):
    def __iter__(self):
        return iter(["z"])

    def keys(self):
        return ["z"]

    def __getitem__(self, key):
        return 0


def result_of(function):
    try:
        return function()
    except Exception as error:
        return type(error), str(error)


# Each a maker of (args, kwargs): a generator is spent by one call.
UNPACKED = {
    "a tuple and a dict": lambda: ((1, 2), {"k": 3}),
    "a list": lambda: ([1, 2], {}),
    "a generator": lambda: ((x for x in [1, 2]), {}),
    "a tuple of an app's own": lambda: (Backwards((1, 2, 3)), {}),
    "no iterable": lambda: (5, {}),
    "a mapping of an app's own": lambda: ((), Keys()),
    "a key its keys() give twice": lambda: ((), TwiceA()),
    "a dict that iterates otherwise": lambda: ((), OwnIteration(a=1)),
    "no mapping": lambda: ((), [("a", 1)]),
    "None": lambda: ((), None),
    "a key that is no text": lambda: ((), {1: 2}),
    "neither": lambda: (5, 6),
}


@pytest.mark.parametrize("made", UNPACKED.values(), ids=UNPACKED.keys())
def test_call_unpacks_its_arguments_as_the_call_statement_does(made):
    args, kwargs = made()
    compiled = result_of(lambda: _probe.call(passed, args, kwargs))
    args, kwargs = made()
    assert compiled == result_of(lambda: passed(*args, **kwargs))


MORE = {"a dict": {"b": 2}, "a key of the fixed ones": {"a": 2}, "a mapping of an app's own": Keys(),
        "no mapping": [("b", 2)]}


@pytest.mark.parametrize("more", MORE.values(), ids=MORE.keys())
def test_call_with_keywords_adds_more_as_the_call_statement_does(more):
    fixed = {"a": 1}
    assert result_of(lambda: _probe.call_with_keywords(passed, (0,), fixed, more)) == result_of(
        lambda: passed(0, **fixed, **more))
    assert fixed == {"a": 1}


def test_raise_from_none_of_an_instance():
    error = ValueError("made by the caller")
    with pytest.raises(ValueError) as caught:
        _probe.raise_from_none(error)
    assert caught.value is error
    assert caught.value.__suppress_context__ and caught.value.__cause__ is None
    assert isinstance(caught.value.__context__, KeyError)  # kept, as Python keeps it, only not shown


def test_message_formats_as_an_f_string_would():
    value = [1, "x"]
    assert _probe.message(value) == f"{value} is {'text'!r}: {2.5:.2f} of {7} ({'done'})"


class Shout(str):
    def __format__(self, spec):
        return self.upper()

    def __str__(self):
        return "str of shout"


class Counted(int):
    def __format__(self, spec):
        return f"<{int(self)}>"


@pytest.mark.parametrize("pattern, values", [
    ("{}entities/{}/", ("https://h/", 42)), ("id {} and {}", (-7, 2 ** 80)), ("{} {} {}", (0.1, 1e16, float("nan"))),
    ("{}|{}", (True, None)), ("{}", ("ünïcødé ✓ \ud83d",)), ("plain text", ()),
    ("{} {}", (Shout("a"), Counted(3))),
    ("{{}} {}", (1,)), ("{!r} {}", ("q", 2)), ("{:>5}", (3,)), ("{0} {0}", (4,)), ("{}", ([1, "x"],)),
    ("{}", (b"bytes",)), ("}{", ()),
])
def test_a_message_is_what_format_gives(pattern, values):
    try:
        expected = pattern.format(*values)
    except (ValueError, IndexError) as error:
        with pytest.raises(type(error)):
            _probe.message_of(pattern, *values)
        return
    assert _probe.message_of(pattern, *values) == expected


class Lenient(dict):
    def __missing__(self, key):
        return ("missing", key)


def test_find_item_of_a_dict_subclass_is_its_subscript():
    assert _probe.find_item(Lenient(a=1), "b") == (True, ("missing", "b"))
    assert _probe.find_item(Lenient(a=1), "a") == (True, 1)
    with pytest.raises(TypeError):
        _probe.find_item({}, [])  # unhashable: the lookup's own error, not nothing


def test_from_import_of_a_loaded_module_reads_it_as_the_import_does(monkeypatch):
    import collections
    import json
    assert _probe.from_import("json", ["dumps", "loads"]) == [json.dumps, json.loads]
    assert _probe.from_import("collections", ["OrderedDict"]) == [collections.OrderedDict]  # a package
    import tessam
    assert _probe.from_import("", ["_probe"], 1) == [tessam._probe]  # from . import _probe
    module = types.ModuleType("tessam_probe_imported")
    module.value = 1
    monkeypatch.setitem(sys.modules, "tessam_probe_imported", module)
    assert _probe.from_import("tessam_probe_imported", ["value"]) == [1]
    module.__getattr__ = lambda name: ("hooked", name)
    assert _probe.from_import("tessam_probe_imported", ["other"]) == [("hooked", "other")]
    del module.__getattr__

    def error_of(call):
        with pytest.raises(ImportError) as caught:
            call()
        return type(caught.value), str(caught.value)

    def python_import(statement):
        return lambda: exec(statement, {})

    assert error_of(lambda: _probe.from_import("tessam_probe_imported", ["missing"])) == error_of(
        python_import("from tessam_probe_imported import missing"))
    monkeypatch.setitem(sys.modules, "tessam_probe_imported", None)
    assert error_of(lambda: _probe.from_import("tessam_probe_imported", ["value"])) == error_of(
        python_import("from tessam_probe_imported import value"))


def test_warn_goes_through_the_modules_warnings(monkeypatch):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        _probe.warn("careful", UserWarning); line = sys._getframe().f_lineno
    assert [(w.category, str(w.message), w.filename, w.lineno) for w in caught] == [
        (UserWarning, "careful", __file__, line)]

    calls = []

    class Recorder:
        @staticmethod
        def warn(*args, **kwargs):
            calls.append((args, kwargs))

    monkeypatch.setattr(_probe, "warnings", Recorder)
    _probe.warn("first", DeprecationWarning)
    _probe.warn("third", UserWarning, 3)
    assert calls == [(("first", DeprecationWarning), {}), (("third", UserWarning), {"stacklevel": 2})]


def test_set_attributes_and_a_body_with_a_bound_constant():
    rectangle = _probe.Rectangle(2, 3, label="r")
    assert (rectangle._width, rectangle._height, rectangle._label) == (2.0, 3.0, "r")
    # One C++ getter serves both sides, told apart by the constant bound to each.
    assert (rectangle.width, rectangle.height) == (2.0, 3.0)
    assert _probe.Rectangle.width.fget.__annotations__ == {"return": float}


class Manager:
    def __init__(self, swallow):
        self.swallow, self.seen = swallow, None

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        self.seen = (kind, str(value))
        return self.swallow


@pytest.mark.parametrize("swallow", [False, True])
def test_a_cpp_failure_in_a_with_block_reaches_exit_as_an_exception(swallow):
    manager = Manager(swallow)
    if swallow:
        assert _probe.with_failure(manager) is False
    else:
        with pytest.raises(RuntimeError, match="a C[+][+] failure"):
            _probe.with_failure(manager)
    assert manager.seen == (RuntimeError, "a C++ failure")


def outcome(call, value):
    try:
        return call(value)
    except Exception as error:
        return type(error), str(error)


@pytest.mark.parametrize("value", [2, 1.5, "1e3", " 7 ", "x", None, 10**400, [1]])
def test_to_float_converts_and_fails_as_float_does(value):
    assert outcome(_probe.to_float, value) == outcome(float, value)


def test_to_long_long_fails_as_the_interpreter_does():
    import operator

    assert _probe.to_long_long(True) == 1 and _probe.to_long_long(-2**63) == -2**63
    for value in ["a", 1.5, None]:
        assert outcome(_probe.to_long_long, value) == outcome(operator.index, value)
    with pytest.raises(OverflowError):
        _probe.to_long_long(2**63)


def test_a_kept_value_is_never_given_back():
    value = type("Kept", (), {})
    before = sys.getrefcount(value)
    assert _probe.kept(value) is True
    assert sys.getrefcount(value) == before + 1  # the process holds it to its end


@pytest.mark.parametrize("value, size", [("abc", 3), ("é\u20ac", 5), ("a\ud800b", 5), (12, 2)])
def test_a_text_through_cpp_comes_back_as_it_was(value, size):
    assert _probe.utf8_round_trip(value) == (str(value), size)


FORMS = pytest.mark.parametrize("form", [str, str.encode, lambda text: bytearray(text.encode())],
                                ids=["str", "bytes", "bytearray"])


@FORMS
@base64_cases.READ
def test_decode_base64_reads_wrapped_lines(spread, form):
    assert _probe.decode_base64(base64, form(spread(base64_cases.TEXT))) == base64_cases.DATA


@FORMS
@base64_cases.REFUSED
def test_decode_base64_refuses_every_other_stray_character_and_a_wrong_padding(text, form):
    value = form(text)  # a letter outside ASCII as bytes: a byte outside the alphabet
    with pytest.raises(ValueError) as raised:
        _probe.decode_base64(base64, value)
    base64_cases.same_error(raised.value, value)


def test_decode_base64_refuses_a_lone_surrogate_as_any_character_outside_ascii():
    text = base64_cases.TEXT[:300] + "\ud800" + base64_cases.TEXT[300:]  # a str only: it has no UTF-8
    with pytest.raises(binascii.Error) as raised:
        _probe.decode_base64(base64, text)
    base64_cases.same_error(raised.value, text)


def test_decode_base64_goes_through_the_module_it_is_given():
    calls = []
    module = types.SimpleNamespace(b64decode=lambda value, **keywords: calls.append((value, keywords)) or b"made")
    text = "YWJj"
    assert _probe.decode_base64(module, text) == b"made" and _probe.decode_base64(module, b" YW\nJj\n") == b"made"
    assert calls[0][0] is text and calls[1][0] == b"YWJj"  # a value without whitespace is not copied
    assert [keywords for _, keywords in calls] == [{"validate": True}] * 2
    for value in (None, 12, ["YWJj"]):
        with pytest.raises(TypeError) as raised:
            _probe.decode_base64(base64, value)
        with pytest.raises(TypeError) as expected:
            base64.b64decode(value, validate=True)
        assert str(raised.value) == str(expected.value)


def test_a_message_made_in_cpp_keeps_a_lone_surrogate():
    with pytest.raises(TypeError, match="^\ud800$"):
        _probe.raise_message(TypeError, "\ud800")
