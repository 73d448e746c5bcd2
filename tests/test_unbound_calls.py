"""Seeded fuzzing of every compiled method through its class, as an app may call it: `Class.method(self, ...)` with a
`self` of any kind (a number, a text, a container, None, an instance of another class, one whose __init__ never
ran) and arguments of any kind. Whatever such a call raises is the error a Python method would meet; a SystemError
(a C API call handed a value of the wrong type) or a crash is a fault. Set TESSAM_FUZZ_SCALE for a longer run by
hand (see tests/fuzz.py)."""
import importlib
import gc
import inspect
import io
import pkgutil
import random
import sys
import types
import warnings

import tessam
import tessam.core
from tests.fuzz import cases

# Methods that wait for a worker, or that an app's code calls only once its job has run.
SKIPPED = {"execute"}
# A compiled function is no FunctionType, though it answers to the same name.
FUNCTIONS = (types.FunctionType, type(vars(tessam.core.File)["getvalue"]))


class Plain:
    pass


class Mapping(dict):
    pass


ODD_VALUES = [3.5, "x", [], None, (), {}, 0, -1, 2 ** 70, True, b"", bytearray(b"x"), Plain(), object(),
              Mapping(a=1), [None], {"k": None}, ("a", "b"), {1, 2}, io.BytesIO(b"x"), io.StringIO("x"), float("nan"),
              tessam.core.Color(1, 2, 3)]


def modules():
    for found in pkgutil.walk_packages(tessam.__path__, "tessam."):
        if found.name != "tessam._probe":
            yield importlib.import_module(found.name)


def classes_of(owner, module_name, qualname=""):
    for name, value in vars(owner).items():
        if isinstance(value, type) and value.__module__ == module_name and \
                value.__qualname__ == (f"{qualname}.{name}" if qualname else name):
            yield value
            yield from classes_of(value, module_name, value.__qualname__)


def methods_of(cls):
    """Each function the class itself holds, with whether it takes a `self` (or `cls`) first."""
    for name, value in vars(cls).items():
        if name in SKIPPED:
            continue
        if isinstance(value, staticmethod):
            yield f"{name}", value.__func__, False
        elif isinstance(value, classmethod):
            yield f"{name}", value.__func__, True
        elif isinstance(value, property):
            for part in ("fget", "fset", "fdel"):
                if getattr(value, part) is not None:
                    yield f"{name}.{part}", getattr(value, part), True
        elif isinstance(value, FUNCTIONS):
            yield name, value, True


def bare_instance(cls):
    """An instance whose __init__ never ran, as an app subclass that forgets super().__init__() leaves it."""
    try:
        return cls.__new__(cls)
    except Exception:
        return None


CALLS = [(f"{cls.__module__}.{cls.__qualname__}.{name}", cls, function, takes_self)
         for module in modules() for cls in classes_of(module, module.__name__)
         for name, function, takes_self in methods_of(cls)]


def test_a_compiled_method_called_through_its_class_raises_no_system_error(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)  # a method that writes a file writes it here
    # An object the fuzz left half made fails in its finalizer as a Python one would (a writer's close() that meets
    # no file, say), and the interpreter reports that in development mode. Those reports are the fuzz's own; a
    # SystemError among them is a fault like any other.
    finalized = []
    monkeypatch.setattr(sys, "unraisablehook", lambda report: finalized.append(report.exc_value))
    rng = random.Random(21)
    faults = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for qualname, cls, function, takes_self in CALLS:
            parameters = list(inspect.signature(function).parameters.values())
            positional = [p for p in parameters if p.kind in (p.POSITIONAL_ONLY, p.POSITIONAL_OR_KEYWORD)]
            required = sum(p.default is p.empty for p in positional)
            selves = ODD_VALUES + [bare_instance(cls)] if takes_self else [None]
            for _ in range(cases(3)):
                for first in selves:
                    args = [rng.choice(ODD_VALUES) for _ in range(rng.randint(required, len(positional)))]
                    if takes_self and args:
                        args[0] = first
                    try:
                        function(*args)
                    except SystemError as error:
                        faults.append(f"{qualname}({', '.join(type(arg).__name__ for arg in args)}): {error}")
                    except Exception:
                        pass
        del selves, args
        gc.collect()
    faults += [f"a finalizer: {error!r}" for error in finalized if isinstance(error, SystemError)]
    assert faults == []
