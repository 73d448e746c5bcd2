"""Compiled functions look and behave like Python functions."""
import abc
import functools
import gc
import inspect
import sys
import tracemalloc

import pytest

from tests.support import probe

_probe = probe()

SIGNATURE = "(self, a, b: str = 'x', /, c=None, *args, d: float, e: dict = None, **kwargs) -> dict"


def test_attributes_of_a_function():
    f = _probe.make_function("probe", SIGNATURE)
    assert (f.__name__, f.__qualname__, f.__module__) == ("probe", "probe", "tessam._probe")
    assert f.__defaults__ == ("x", None)
    assert f.__kwdefaults__ == {"e": None}
    assert f.__annotations__ == {"b": str, "d": float, "e": dict, "return": dict}
    assert repr(f).startswith("<function probe at 0x") and repr(type(f)) == "<class 'function'>"
    assert _probe.make_function.__doc__.startswith("A compiled function of the given signature")

    f.__doc__ = "documented"
    f.__name__, f.__qualname__ = "renamed", "Owner.renamed"
    f.custom = 1
    assert (f.__doc__, f.__name__, f.__qualname__, f.__dict__) == ("documented", "renamed", "Owner.renamed",
                                                                    {"custom": 1})
    with pytest.raises(TypeError):
        f.__name__ = 3


def test_signature_and_full_arg_spec():
    f = _probe.make_function("probe", SIGNATURE)
    assert str(inspect.signature(f)) == (
        "(self, a, b: str = 'x', /, c=None, *args, d: float, e: dict = None, **kwargs) -> dict")
    spec = inspect.getfullargspec(f)
    assert spec.args == ["self", "a", "b", "c"] and spec.varargs == "args" and spec.varkw == "kwargs"
    assert spec.defaults == ("x", None) and spec.kwonlyargs == ["d", "e"]
    assert spec.kwonlydefaults == {"e": None}

    # A changed default is what calls and signatures use, as in Python.
    f.__kwdefaults__ = {"d": 2.5, "e": None}
    assert f(0, 1)["d"] == 2.5
    assert inspect.signature(f).parameters["d"].default == 2.5


def test_defaults_are_evaluated_once_in_the_module_namespace():
    f = _probe.make_function("f", "(a=Rectangle.Kind.SQUARE, b=[])")
    assert f()["a"] is _probe.Rectangle.Kind.SQUARE
    first, second = f()["b"], f()["b"]
    assert first is second  # shared between calls, as in Python


def test_binding_as_a_method_and_under_descriptors():
    f = _probe.make_function("f", "(first, second=None)")
    Host = type("Host", (), {"plain": f, "by_class": classmethod(f), "static": staticmethod(f),
                             "prop": property(f)})
    host = Host()
    assert host.plain(2) == {"first": host, "second": 2}
    assert Host.by_class(2) == {"first": Host, "second": 2}
    assert host.static(1, 2) == {"first": 1, "second": 2}
    assert host.prop == {"first": host, "second": None}
    assert Host.plain is f and f.__get__(None, Host) is f
    assert inspect.signature(host.plain) == inspect.signature(_probe.make_function("g", "(second=None)"))


def test_decorators_of_the_standard_library():
    f = _probe.make_function("f", "(a)")
    assert abc.abstractmethod(f).__isabstractmethod__ is True

    @functools.wraps(f)
    def wrapper(*args, **kwargs):
        return f(*args, **kwargs)

    assert wrapper.__name__ == "f" and wrapper.__wrapped__ is f and wrapper.__isabstractmethod__
    assert str(inspect.signature(wrapper)) == "(a)"
    assert wrapper(1) == {"a": 1}


def test_calls_keep_no_references():
    f = _probe.make_function("f", "(a, *args, b=None, **kwargs)")
    token = object()
    failing = _probe.make_function("g", "(a: str)")
    before = sys.getrefcount(token)
    for _ in range(1000):
        f(token, token, b=token, c=token)
        with pytest.raises(TypeError):
            f(token, a=token)
        with pytest.raises(TypeError):
            failing(token)
        with pytest.raises(ValueError):
            _probe.Rectangle(token and -1, 1)
    gc.collect()
    assert sys.getrefcount(token) == before


def test_many_calls_do_not_grow_memory():
    f = _probe.make_function("f", "(a, *args, b=None, **kwargs)")

    def run(n):
        for i in range(n):
            f(i, str(i), b=[i], c={"i": i})
            _probe.Rectangle(1.0, 2.0, label="r").area
            try:
                _probe.raise_while_handling("context")
            except ValueError:
                pass

    run(1000)
    tracemalloc.start()
    try:
        run(1000)
        gc.collect()
        first = tracemalloc.take_snapshot()
        run(20000)
        gc.collect()
        second = tracemalloc.take_snapshot()
    finally:
        tracemalloc.stop()
    growth = sum(stat.size_diff for stat in second.compare_to(first, "filename"))
    assert growth < 64 * 1024, growth


# Annotations and defaults that a module's signatures are made of: names, constants, subscripts and lists.
# `Enum` and `ABC` are names of the probe's namespace, the rest builtins.
PLAINLY_READ = [
    "(a: list[int])",
    "(a: dict[ str ,  list[int] ] = None)",
    "(a: type[Enum], *, b: 'ABC' = None) -> list[dict[str, int]]",
    "(a: tuple[int, str,] = [1, -2, 'x', None, [True]])",
    "(a: list[int,], b=[], c=[[]])",
    "(a=0.1, b=-2.675, c=1234567.000001, d=-0.0, e=10.25)",
    "(a: dict[str, Enum.__class__] = Enum.__name__)",
]
# The same shapes that the compiler must read, and their faults, which must be the interpreter's.
COMPILED = [
    "(a: list[int] | None = None)",
    "(a: tuple[int, ...] = (1, 2))",
    "(a=1e-3, b=0x10, c='a\\\\b')",
    "(a: list[undefined_name])",
    "(a: int[0])",
    "(a: dict[str int] = 1)",
    "(a: Enum.missing[int])",
]


def outcome_of(make):
    try:
        made = make()
    except Exception as error:  # noqa: BLE001 - the failure is what is compared
        return type(error), str(error)
    return made.__annotations__, made.__defaults__, made.__kwdefaults__


@pytest.mark.parametrize("signature", PLAINLY_READ + COMPILED)
def test_defaults_and_annotations_are_what_a_def_evaluates(signature):
    namespace = dict(vars(_probe))
    def python():
        exec(f"def f{signature}: pass", namespace)
        return namespace["f"]
    expected = outcome_of(python)
    got = outcome_of(lambda: _probe.make_function("f", signature))
    assert got == expected
    if isinstance(expected[0], dict):
        assert [type(value) for value in got[1] or ()] == [type(value) for value in expected[1] or ()]


def test_subscripts_lists_and_floats_are_read_without_the_compiler():
    # Texts of their own (the compiled ones are kept by text), each read as a def reads it.
    for spaces in range(1, 4):
        gap = " " * (40 + spaces)
        signature = (f"(a: dict[str,{gap}list[int]] = -{spaces}.75, *, b: type[Enum]{gap}= [{spaces}, 'x', [None]])"
                     f" -> list[{gap}'ABC']")
        before = _probe.compiled_texts()
        made = _probe.make_function("f", signature)
        assert _probe.compiled_texts() == before, signature
        namespace = dict(vars(_probe))
        exec(f"def f{signature}: pass", namespace)
        assert outcome_of(lambda: made) == outcome_of(lambda: namespace["f"])
    before = _probe.compiled_texts()
    _probe.make_function("f", "(a: list[int] | None = None)      ")
    _probe.make_function("f", f"(a: list[int] |{' ' * 41}None = None)")
    assert _probe.compiled_texts() == before + 1
