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
