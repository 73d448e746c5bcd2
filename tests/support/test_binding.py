"""Compiled functions bind arguments as Python functions do."""
import random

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
    "(a, b, c)",
    "(a, b, c, d=4)",
    "(a, *args)",
    "(a, *, k)",
    "(a, *, k=3)",
    "(*, k, m=4)",
    "(*, k, m, n)",
    "(a, b=2, *args, k, m=4, **kw)",
    "(a, /, b)",
    "(a, b=2, /, c=3)",
    "(a, b, /, c, *, k, m)",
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
    ((1, 2, 3, 4), {"k": 1}),
    ((1, 2, 3, 4), {"k": 1, "m": 2}),
    ((1,), {"z": 1, "a": 2, "b": 3}),
    ((1, 2), {"c": 3, "a": 4, "z": 5}),
]


def python_function(signature):
    namespace = {}
    exec(f"def f{signature}:\n    return dict(locals())", namespace)
    return namespace["f"]


def outcome(function, args, kwargs):
    """What a call gives, or the kind and text of its failure."""
    try:
        return "ok", function(*args, **kwargs)
    except Exception as error:  # noqa: BLE001 - the failure is the outcome compared
        return type(error).__name__, str(error)


@pytest.mark.parametrize("signature", SIGNATURES)
def test_binding_matches_python(signature):
    expected, compiled = python_function(signature), _probe.make_function("f", signature)
    for args, kwargs in CALLS:
        assert outcome(compiled, args, kwargs) == outcome(expected, args, kwargs), (signature, args, kwargs)


def random_signature(rng):
    """A parameter list of every kind, some with defaults."""
    names = iter("abcdefgh")
    positional = [next(names) for _ in range(rng.randint(0, 4))]
    only = rng.randint(0, len(positional))
    defaults = rng.randint(0, len(positional))
    parts = [name + (f"={i}" if i >= len(positional) - defaults else "") for i, name in enumerate(positional)]
    if only:
        parts.insert(only, "/")
    keyword_only = [next(names) + rng.choice(["", "=0"]) for _ in range(rng.randint(0, 3))]
    if rng.random() < 0.4:
        parts.append("*args")
    elif keyword_only:
        parts.append("*")
    parts += keyword_only
    if rng.random() < 0.3:
        parts.append("**kw")
    return "(" + ", ".join(parts) + ")"


def random_call(rng):
    names = rng.sample(list("abcdefgh") + ["args", "kw", "z"], rng.randint(0, 5))
    return tuple(range(rng.randint(0, 6))), {name: name for name in names}


def test_binding_matches_python_on_random_signatures_and_calls():
    rng = random.Random(20240611)
    for _ in range(400):
        signature = random_signature(rng)
        expected, compiled = python_function(signature), _probe.make_function("f", signature)
        for _ in range(25):
            args, kwargs = random_call(rng)
            assert outcome(compiled, args, kwargs) == outcome(expected, args, kwargs), (signature, args, kwargs)


# Each form of the interpreter's refusal, which both sides must write.
@pytest.mark.parametrize(
    "signature, args, kwargs, message",
    [
        ("(self, label, value, subgroup=None)", (0,), {},
         "f() missing 2 required positional arguments: 'label' and 'value'"),
        ("(self, label, value, subgroup=None)", (0,), {"value": 1},
         "f() missing 1 required positional argument: 'label'"),
        ("(a, b, c, d=4)", (), {"b": 1}, "f() missing 2 required positional arguments: 'a' and 'c'"),
        ("(a, b, c, d)", (), {}, "f() missing 4 required positional arguments: 'a', 'b', 'c', and 'd'"),
        ("(self, label, value, subgroup=None)", (0, 1, 2, 3, 4), {},
         "f() takes from 3 to 4 positional arguments but 5 were given"),
        ("(a)", (1, 2), {}, "f() takes 1 positional argument but 2 were given"),
        ("()", (1,), {}, "f() takes 0 positional arguments but 1 was given"),
        ("(a=1)", (1, 2), {}, "f() takes from 0 to 1 positional arguments but 2 were given"),
        ("(a, *, k, m)", (1, 2), {"k": 1}, "f() takes 1 positional argument but 2 positional arguments "
                                          "(and 1 keyword-only argument) were given"),
        ("(*, k, m)", (1,), {"k": 1, "m": 2}, "f() takes 0 positional arguments but 1 positional argument "
                                              "(and 2 keyword-only arguments) were given"),
        ("(self, label)", (0,), {"label": 1, "colour": 2}, "f() got an unexpected keyword argument 'colour'"),
        ("(self, label)", (0, 1), {"label": 2}, "f() got multiple values for argument 'label'"),
        ("(a, *, b, c)", (1,), {"b": 1}, "f() missing 1 required keyword-only argument: 'c'"),
        ("(*, a, b, c)", (), {}, "f() missing 3 required keyword-only arguments: 'a', 'b', and 'c'"),
        ("(a, b=0, /, c=0)", (), {"b": 1, "a": 2}, "f() got some positional-only arguments passed as keyword "
                                                   "arguments: 'a, b'"),
        ("(a, /, c=0)", (1,), {"z": 1, "a": 2}, "f() got some positional-only arguments passed as keyword "
                                                "arguments: 'a'"),
        # The keywords are looked at first, in the order given; then the count.
        ("(a, b)", (1, 2, 3), {"z": 1}, "f() got an unexpected keyword argument 'z'"),
        ("(a, b)", (), {"c": 1}, "f() got an unexpected keyword argument 'c'"),
        ("(a, b)", (1, 2), {"b": 1, "z": 1}, "f() got multiple values for argument 'b'"),
    ],
)
def test_each_refusal_in_the_interpreter_words(signature, args, kwargs, message):
    compiled = _probe.make_function("f", signature)
    assert outcome(compiled, args, kwargs) == outcome(python_function(signature), args, kwargs) == \
        ("TypeError", message)


def test_refusals_name_the_qualified_name_as_it_is_at_the_call():
    compiled, expected = _probe.make_function("f", "(self, a, *, k)"), python_function("(self, a, *, k)")
    for function in (compiled, expected):
        function.__qualname__ = "Box.method"
        function.__name__ = "renamed"  # not written: the qualified name is
    calls = [((), {}), ((1,), {"a": 1}), ((1, 2, 3), {}), ((1, 2), {}), ((1, 2), {"k": 1, "j": 2})]
    for args, kwargs in calls:
        assert outcome(compiled, args, kwargs) == outcome(expected, args, kwargs), (args, kwargs)
    assert outcome(compiled, (1, 2), {})[1] == "Box.method() missing 1 required keyword-only argument: 'k'"

    # Called as a method of an instance: the instance is counted, as in Python.
    class Box:
        python, compiled_method = expected, compiled

    assert outcome(Box().compiled_method, (1, 2), {}) == outcome(Box().python, (1, 2), {}) == \
        ("TypeError", "Box.method() takes 2 positional arguments but 3 were given")


@pytest.mark.parametrize(
    "signature, args, kwargs, message",
    [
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
def test_typed_argument_refusals(signature, args, kwargs, message):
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
    calls = [((), {}), ((1,), {}), ((1, 2, 3, 4), {}), ((1, 2, 3, 4), {"k": 0})]
    # None, and more defaults than parameters (the interpreter then counts "from -1 to 2").
    for defaults in (None, (5, 6, 7)):
        for function in (compiled, expected):
            function.__defaults__ = defaults
        for args, kwargs in calls:
            assert outcome(compiled, args, kwargs) == outcome(expected, args, kwargs), (defaults, args, kwargs)
    assert outcome(compiled, (1,), {})[0] == "ok"
    assert outcome(compiled, (1, 2, 3, 4), {})[0] == "TypeError"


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
    calls = [((1,), {"m": 0}), ((1,), {}), ((1,), {"k": 0, "m": 0}), ((1, 2), {"k": 0}), ((1,), {"z": 0})]
    for function in (compiled, expected):
        function(1, m=0)  # the defaults as they were, read once
        change(function)
    for args, kwargs in calls:
        assert outcome(compiled, args, kwargs) == outcome(expected, args, kwargs), (args, kwargs)


def test_keyword_only_defaults_are_read_after_the_keywords():
    # A key that the lookup of "k" compares, and whose comparison fails: the
    # defaults are read only once every keyword is taken, as in Python, so a
    # call with an unknown keyword fails for that keyword.
    class Colliding:
        def __hash__(self):
            return hash("k")

        def __eq__(self, other):
            raise LookupError("compared")

    # Bodies that read nothing: the probe's usual body reads the signature, and so the defaults.
    namespace = {}
    exec("def f(a, *, k=3, m):\n    pass", namespace)
    compiled, expected = _probe.make_empty_function("f", "(a, *, k=3, m)"), namespace["f"]
    for function in (compiled, expected):
        function.__kwdefaults__ = {Colliding(): 0, "m": 1}
    calls = [((1,), {"z": 0}), ((1, 2), {}), ((1,), {"a": 0}), ((1,), {}), ((1,), {"k": 2})]
    for args, kwargs in calls:
        assert outcome(compiled, args, kwargs) == outcome(expected, args, kwargs), (args, kwargs)
    assert outcome(compiled, (1,), {}) == ("LookupError", "compared")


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


# --- A compiled module's words: the fault found first, in the order the binder looks. The model below is that
# order written out: the count of positional arguments, then each positional parameter left empty, then the
# keywords as given, then the keyword-only parameters left empty.


def compiled_module_refusal(function, args, kwargs):
    """The TypeError text of a call in a compiled module's words, or None when the call binds."""
    import inspect

    parameters = list(inspect.signature(function).parameters.values())
    names = [p.name for p in parameters]
    kinds = [p.kind for p in parameters]
    positional = [i for i, kind in enumerate(kinds) if kind in (inspect.Parameter.POSITIONAL_ONLY,
                                                                inspect.Parameter.POSITIONAL_OR_KEYWORD)]
    npos, only = len(positional), inspect.Parameter.POSITIONAL_ONLY
    has_args = inspect.Parameter.VAR_POSITIONAL in kinds
    has_kw = inspect.Parameter.VAR_KEYWORD in kinds
    min_pos = npos - min(len(function.__defaults__ or ()), npos)
    exact = min_pos == npos and not has_args

    def count(word, expected, given):
        return f"f() takes {word} {expected} positional argument{'' if expected == 1 else 's'} ({given} given)"

    if not has_args and len(args) > npos:
        return count("exactly" if exact else "at most", npos, len(args))
    keywords = list(kwargs)
    giving = {names.index(key): j for j, key in enumerate(keywords)
              if key in names and kinds[names.index(key)] in (inspect.Parameter.POSITIONAL_OR_KEYWORD,
                                                              inspect.Parameter.KEYWORD_ONLY)}
    used = set()
    for i in range(min(len(args), npos), npos):
        if kinds[i] != only and i in giving:
            used.add(giving[i])
        elif i < min_pos:
            return count("exactly" if exact else "at least", min_pos, i)
    missing = []
    for i, kind in enumerate(kinds):
        if kind == inspect.Parameter.KEYWORD_ONLY:
            if i in giving:
                used.add(giving[i])
            elif names[i] not in (function.__kwdefaults__ or {}):
                missing.append(names[i])
    for j, key in enumerate(keywords):
        if j in used:
            continue
        p = names.index(key) if key in names else -1
        if 0 <= p < npos and kinds[p] != only:
            return f"f() got multiple values for keyword argument '{key}'"
        if has_kw:
            continue
        if p >= 0 and kinds[p] == only:
            return f"f() got some positional-only arguments passed as keyword arguments: '{key}'"
        return f"f() got an unexpected keyword argument '{key}'"
    return f"f() needs keyword-only argument {missing[0]}" if missing else None


def test_compiled_module_words_on_random_signatures_and_calls():
    rng = random.Random(20240612)
    for _ in range(300):
        signature = random_signature(rng)
        expected, compiled = python_function(signature), _probe.make_function("f", signature)
        _probe.use_compiled_module_texts(compiled)
        if rng.random() < 0.3:  # defaults changed after the function is made
            defaults = tuple(range(rng.randint(0, 3))) or None
            expected.__defaults__ = compiled.__defaults__ = defaults
        for _ in range(25):
            args, kwargs = random_call(rng)
            refusal = compiled_module_refusal(compiled, args, kwargs)
            got = outcome(compiled, args, kwargs)
            if refusal is None:
                assert got == outcome(expected, args, kwargs), (signature, args, kwargs)
            else:
                assert got == ("TypeError", refusal), (signature, args, kwargs)


# --- Checked parameters: a float parameter converts as the binder converts (an exact float is kept as it is),
# a str parameter admits a str or None. Each shape of call takes its own road through the binder; every road
# must bind alike.


class Real(float):
    pass


class Floating:
    def __float__(self):
        return 3.0


class Indexed:
    def __index__(self):
        return 4


SAME = object()  # the value itself is bound

FLOAT_VALUES = [
    (2, 2.0), (-3, -3.0), (0, 0.0), (2 ** 15 + 7, 32775.0), (-(2 ** 29) - 1, -536870913.0),
    (2 ** 31 + 1, 2147483649.0), (-(2 ** 62), -4.611686018427388e18), (True, 1.0), (False, 0.0),
    (2.5, SAME), (-0.0, SAME), (Real(2.5), 2.5), (Floating(), 3.0), (Indexed(), 4.0),
    (2 ** 1024, ("OverflowError", "int too large to convert to float")),
    ("1.5", ("TypeError", "must be real number, not str")),
    (None, ("TypeError", "must be real number, not NoneType")),
    ([], ("TypeError", "must be real number, not list")),
]

# (signature, calls): each call is (args, kwargs) with V standing for the float value, "a" for the label.
V = object()
ROADS = [
    ("(self, label: str, x: float, y: float)",
     [((0, "a", V, 1.5), {}), ((0, "a", V), {"y": 1.5}), ((0, "a"), {"y": 1.5, "x": V}),
      ((), {"self": 0, "label": "a", "x": V, "y": 1.5}), ((0,), {"y": 1.5, "x": V, "label": "a"})]),
    ("(self, label: str, x: float = 1, y: float = 2)",
     [((0, "a", V), {}), ((0, "a"), {"x": V}), ((0, "a"), {"y": 2, "x": V}), ((0,), {"x": V, "label": "a"})]),
    ("(self, label: str, *, x: float = 1, y: float = 2)", [((0, "a"), {"x": V}), ((0, "a"), {"y": 2, "x": V})]),
    ("(self, label: str, x: float = 1, /, y: float = 2, *args, **kw)",
     [((0, "a", V), {}), ((0, "a", V, 2, 5), {"z": 1})]),
]


def bound_float(signature, args, kwargs, value, label="a"):
    fill = lambda item: value if item is V else (label if item == "a" else item)  # noqa: E731
    args = tuple(fill(item) for item in args)
    kwargs = {key: fill(item) for key, item in kwargs.items()}
    return outcome(_probe.make_function("f", signature), args, kwargs)


@pytest.mark.parametrize("signature, calls", ROADS, ids=[signature for signature, _ in ROADS])
@pytest.mark.parametrize("value, expected", FLOAT_VALUES, ids=[repr(value)[:20] for value, _ in FLOAT_VALUES])
def test_float_parameters_convert_alike_on_every_road(signature, calls, value, expected):
    for args, kwargs in calls:
        got = bound_float(signature, args, kwargs, value)
        if isinstance(expected, tuple):
            assert got == expected, (args, kwargs)
            continue
        assert got[0] == "ok", (args, kwargs, got)
        bound = got[1]["x"]
        if expected is SAME:
            assert bound is value, (args, kwargs)
        else:
            assert type(bound) is float and bound == expected, (args, kwargs, bound)
        assert got[1]["label"] == "a" and type(got[1]["y"]) is float


@pytest.mark.parametrize("signature, calls", ROADS, ids=[signature for signature, _ in ROADS])
def test_str_parameters_and_the_order_of_checks_on_every_road(signature, calls):
    class Text(str):
        pass

    for args, kwargs in calls:
        assert bound_float(signature, args, kwargs, 1.5, label=None)[1]["label"] is None
        for label, kind in [(Text("a"), "Text"), (1, "int"), (b"a", "bytes")]:
            assert bound_float(signature, args, kwargs, 1.5, label=label) == \
                ("TypeError", f"Argument 'label' has incorrect type (expected str, got {kind})"), (args, kwargs)
            # Floats are converted first: their refusal comes before the label's.
            assert bound_float(signature, args, kwargs, "x", label=label) == \
                ("TypeError", "must be real number, not str"), (args, kwargs)


@pytest.mark.parametrize("signature, call", [
    ("(a: float, b=None)", lambda f, value: f(value)),
    ("(a: float, b=None, c: float = 0)", lambda f, value: f(value)),
    ("(a: float, *, b=None)", lambda f, value: f(value)),
    ("(a: float, *args, b=None, **kw)", lambda f, value: f(value)),
    ("(a: float, b=None)", lambda f, value: f(a=value)),
])
def test_defaults_live_through_a_call_that_replaces_them(signature, call):
    # A conversion runs the app's __float__, which here replaces the defaults. The default already taken for the
    # call must live until the call ends, as a Python function's frame keeps it.
    compiled = _probe.make_function("f", signature)
    deleted = []

    class Marker:
        def __del__(self):
            deleted.append(True)

    class Replacing:
        def __float__(self):
            compiled.__defaults__ = None if compiled.__defaults__ is None else tuple(
                0 for _ in compiled.__defaults__)
            if compiled.__kwdefaults__ is not None:
                compiled.__kwdefaults__.clear()
            assert not deleted, "a default of this call was released during it"
            return 1.0

    where = "kwdefaults" if "*" in signature else "defaults"
    if where == "defaults":
        compiled.__defaults__ = (Marker(),) + (compiled.__defaults__ or ())[1:]
    else:
        compiled.__kwdefaults__ = {"b": Marker()}
    result = call(compiled, Replacing())
    assert type(result["b"]).__name__ == "Marker" and result["a"] == 1.0
    del result
    assert deleted == [True]


def test_a_float_made_for_a_call_is_never_changed_by_a_later_call():
    # The binder may give a float it made before a new value, but only one that nothing outside holds.
    f = _probe.make_function("f", "(a: float, b: float = 0)")
    kept = [f(n)["a"] for n in range(5)] + [f(7, n)["b"] for n in range(5)]
    assert kept == [0.0, 1.0, 2.0, 3.0, 4.0, 0.0, 1.0, 2.0, 3.0, 4.0]
    assert len({id(value) for value in kept}) == len(kept)
    assert all(type(value) is float for value in kept)


def test_a_conversion_that_calls_the_function_again_keeps_both_values():
    f = _probe.make_function("f", "(a: float)")
    inner = []

    class Calling:
        def __float__(self):
            inner.append(f(5)["a"])  # the same parameter converted again, inside the conversion
            return 1.0

    outer = [f(Calling())["a"] for _ in range(3)] + [f(9)["a"]]
    assert outer == [1.0, 1.0, 1.0, 9.0] and inner == [5.0, 5.0, 5.0]
    assert len({id(value) for value in outer + inner}) == 7


# --- Functions that pass their arguments on: positional parameters, then *args and **kwargs. Keywords that name
# none of the parameters go to **kwargs as given; any other call is bound in full. Both must bind as Python does.


class Key(str):
    pass


PASSING_ON = ["(self, *args, **kwargs)", "(a, b=2, *args)", "(a, **kw)", "(a, b=1, *args, **kw)", "(*args)",
              "(a, b, *args, **kw)"]
PASSING_ON_CALLS = [
    ((0,), {}), ((0, 1, 2), {}), ((0, 1, 2), {"k": 3}), ((0,), {"k": 3, "j": 4}), ((), {}), ((0,), {"a": 1}),
    ((0,), {"b": 1}), ((), {"a": 1, "b": 2, "z": 3}), ((0,), {"args": 1, "kw": 2, "kwargs": 3}),
    ((0, 1), {"b": 5}), ((0, 1, 2, 3, 4, 5), {"z": 0}),
    ((0,), {"".join(["k", "ey"]): 1}),  # a keyword made at run time, not interned
    ((0,), {"".join(["a"]): 1}), ((), {"".join(["b"]): 1, "a": 0}),
    ((0,), {Key("k"): 1}), ((0, 1), {Key("b"): 1}),
]


@pytest.mark.parametrize("signature", PASSING_ON)
def test_passing_on_binds_as_python(signature):
    expected, compiled = python_function(signature), _probe.make_function("f", signature)
    for args, kwargs in PASSING_ON_CALLS:
        assert outcome(compiled, args, kwargs) == outcome(expected, args, kwargs), (signature, args, kwargs)


def test_passing_on_checks_and_converts():
    f = _probe.make_function("f", "(label: str, x: float = 1, *args, **kw)")
    bound = f("a", 2, 3, k=4)
    assert bound == {"label": "a", "x": 2.0, "args": (3,), "kw": {"k": 4}} and type(bound["x"]) is float
    assert f("a")["x"] == 1.0 and type(f("a")["x"]) is float
    assert outcome(f, (1,), {"k": 0}) == ("TypeError", "Argument 'label' has incorrect type (expected str, got int)")
    assert outcome(f, ("a", "x"), {}) == ("TypeError", "must be real number, not str")
