"""Compiled functions bind arguments as Python functions do."""
import munch
import pytest

from tests.support import probe

_probe = probe()

SIGNATURES = [
    "()",
    "(a)",
    "(a, b)",
    "(a, b=2)",
    "(a=1, b=2)",
    "(a, *args)",
    "(a, *, k)",
    "(a, *, k=3)",
    "(*, k, m=4)",
    "(a, b=2, *args, k, m=4, **kw)",
    "(a, /, b)",
    "(a, b=2, /, c=3)",
    "(a, /, **kw)",
    "(**kw)",
    "(*args, **kw)",
]

CALLS = [
    ((), {}),
    ((1,), {}),
    ((1, 2), {}),
    ((1, 2, 3), {}),
    ((1, 2, 3, 4, 5), {}),
    ((), {"a": 1}),
    ((), {"a": 1, "b": 2}),
    ((1,), {"b": 2}),
    ((1,), {"a": 2}),
    ((1,), {"k": 3}),
    ((1, 2), {"k": 3, "m": 9}),
    ((), {"k": 3}),
    ((1,), {"z": 0}),
    ((1, 2), {"k": 3, "z": 0}),
    ((1,), {"b": 2, "c": 3}),
    ((), {"b": 2}),
]


def python_function(signature):
    namespace = {}
    exec(f"def f{signature}:\n    return dict(locals())", namespace)
    return namespace["f"]


def outcome(function, args, kwargs):
    try:
        return "ok", function(*args, **kwargs)
    except TypeError:
        return "TypeError", None


@pytest.mark.parametrize("signature", SIGNATURES)
def test_binding_matches_python(signature):
    expected, compiled = python_function(signature), _probe.make_function("f", signature)
    for args, kwargs in CALLS:
        assert outcome(compiled, args, kwargs) == outcome(expected, args, kwargs), (signature, args, kwargs)


@pytest.mark.parametrize(
    "signature, args, kwargs, message",
    [
        ("(self, a, b)", (1, 2, 3, 4), {}, "f() takes exactly 3 positional arguments (4 given)"),
        ("(a, b=1)", (), {}, "f() takes at least 1 positional argument (0 given)"),
        ("(a, b=1)", (1, 2, 3), {}, "f() takes at most 2 positional arguments (3 given)"),
        ("(a, *args)", (), {}, "f() takes at least 1 positional argument (0 given)"),
        # A missing positional argument is counted at its place, before keyword checks.
        ("(a, b)", (1,), {"c": 3}, "f() takes exactly 2 positional arguments (1 given)"),
        ("(a, b)", (), {"b": 1}, "f() takes exactly 2 positional arguments (0 given)"),
        ("(*, a)", (1,), {}, "f() takes exactly 0 positional arguments (1 given)"),
        ("(a)", (1,), {"c": 2}, "f() got an unexpected keyword argument 'c'"),
        ("(a)", (1,), {"a": 2}, "f() got multiple values for keyword argument 'a'"),
        ("(*, a, b=1)", (), {"b": 2}, "f() needs keyword-only argument a"),
        ("(a, /)", (), {"a": 1}, "f() takes exactly 1 positional argument (0 given)"),
        ("(a=0, /)", (), {"a": 1},
         "f() got some positional-only arguments passed as keyword arguments: 'a'"),
        ("(a: str)", (1,), {}, "Argument 'a' has incorrect type (expected str, got int)"),
        ("(a: dict)", (munch.Munch(),), {}, "Argument 'a' has incorrect type (expected dict, got Munch)"),
        ("(a: list)", ((),), {}, "Argument 'a' has incorrect type (expected list, got tuple)"),
        # Checked in declared order.
        ("(a: str, b: list)", (1, 2), {}, "Argument 'a' has incorrect type (expected str, got int)"),
        ("(a: str, b: list)", ("x", 2), {}, "Argument 'b' has incorrect type (expected list, got int)"),
        ("(a: float)", ("1.5",), {}, "must be real number, not str"),
        ("(a: float)", (None,), {}, "must be real number, not NoneType"),
        ("(a, *, b: float = 1)", (1,), {"b": []}, "must be real number, not list"),
    ],
)
def test_binding_errors(signature, args, kwargs, message):
    with pytest.raises(TypeError) as caught:
        _probe.make_function("f", signature)(*args, **kwargs)
    assert str(caught.value) == message


@pytest.mark.parametrize(
    "signature, value, expected",
    [
        ("(a: str)", "x", "x"),
        ("(a: str)", None, None),
        ("(a: dict)", {"k": 1}, {"k": 1}),
        ("(a: list)", None, None),
        ("(a: float)", 3, 3.0),
        ("(a: float)", True, 1.0),
        ("(a: float = None)", None, None),
        ("(a: float = None)", "kept", "kept"),  # defaulting to None: not converted
        ("(a: int)", "any", "any"),  # other annotations are documentation only
    ],
)
def test_typed_arguments_accepted(signature, value, expected):
    bound = _probe.make_function("f", signature)(value)["a"]
    assert bound == expected and type(bound) is type(expected)


def test_result_declared_exact_type():
    assert _probe.exact({"a": 1}, "dict") == {"a": 1}
    assert _probe.exact(None, "str") is None
    for value, kind, message in [
        (munch.Munch(), "dict", "Expected dict, got Munch"),
        ("x", "list", "Expected list, got str"),
        (b"x", "str", "Expected unicode, got bytes"),
    ]:
        with pytest.raises(TypeError, match=f"^{message}$"):
            _probe.exact(value, kind)
    # A result annotated str, dict or list is checked after the body.
    with pytest.raises(TypeError, match="^Expected unicode, got dict$"):
        _probe.make_function("f", "(a) -> str")(1)
    assert _probe.make_function("f", "(a) -> dict")(1) == {"a": 1}


def test_parenthesised_annotation_is_recorded_only():
    f = _probe.make_function("f", "(a: (float), b: (str) = 1)")
    assert f("text") == {"a": "text", "b": 1}
    assert f.__annotations__ == {"a": float, "b": str}


@pytest.mark.parametrize("signature", ["(a, b=2)", "(a, b: float = 2)", "(a, b=2, *, k=3)"])
def test_defaults_replaced_after_the_function_is_made(signature):
    compiled, expected = _probe.make_function("f", signature), python_function(signature)
    for function in (compiled, expected):
        function.__defaults__ = (7,)
    assert compiled(1) == expected(1) and compiled(1, 5) == expected(1, 5)
    for function in (compiled, expected):
        function.__defaults__ = None
    assert outcome(compiled, (1,), {}) == outcome(expected, (1,), {}) == ("TypeError", None)


@pytest.mark.parametrize(
    "change",
    [
        lambda f: f.__kwdefaults__.__setitem__("k", 7),
        lambda f: f.__kwdefaults__.pop("k"),
        lambda f: f.__kwdefaults__.update(m=8),
        lambda f: f.__kwdefaults__.clear(),
        lambda f: setattr(f, "__kwdefaults__", {"k": 9, "m": 10}),
        lambda f: setattr(f, "__kwdefaults__", {1: "no name", "k": 11}),
        lambda f: setattr(f, "__kwdefaults__", None),
    ],
    ids=["set", "popped", "added", "cleared", "replaced", "replaced, a key not a str", "removed"],
)
def test_keyword_only_defaults_changed_between_calls(change):
    compiled, expected = _probe.make_function("f", "(a, *, k=3, m)"), python_function("(a, *, k=3, m)")
    calls = [((1,), {"m": 0}), ((1,), {}), ((1,), {"k": 0, "m": 0})]
    for function in (compiled, expected):
        function(1, m=0)  # the defaults as they were, read once
        change(function)
    for args, kwargs in calls:
        assert outcome(compiled, args, kwargs) == outcome(expected, args, kwargs), (args, kwargs)


@pytest.mark.parametrize(
    "signature",
    [
        "(a=-1, b=0, c=12345678901234567890, d=1 if False else 7)",
        "(a='text', b=\"x y\", c='it\\'s', d='tab\\t', e='é')",
        "(a=None, b=True, c=False, d=(1, 2), e=[], f={'k': 1})",
        "(a=Munch, b=Munch.fromDict, c=len, d=1.5, e=-0.0, f=1e-9)",
    ],
)
def test_default_texts_evaluate_as_python(signature):
    # The probe's functions evaluate in the probe's namespace, which binds Munch.
    namespace = {"Munch": munch.Munch}
    exec(f"def f{signature}:\n    pass", namespace)
    compiled, expected = _probe.make_function("f", signature), namespace["f"]
    assert compiled.__defaults__ == expected.__defaults__
    assert [type(value) for value in compiled.__defaults__] == [type(value) for value in expected.__defaults__]


@pytest.mark.parametrize("text, error", [("missing", NameError), ("Munch.missing", AttributeError),
                                          ("1 +", SyntaxError), ("lambda", SyntaxError)])
def test_default_texts_fail_as_python(text, error):
    with pytest.raises(error) as caught:
        _probe.make_function("f", f"(a={text})")
    with pytest.raises(error) as plain:
        eval(text, {"Munch": munch.Munch})
    assert str(caught.value) == str(plain.value)
