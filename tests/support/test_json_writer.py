"""The support library's JSON writer against json.dumps: the same text, or the same error, for every option."""
import ast
import enum
import json
import math
import random
import subprocess
import sys
import textwrap
from unittest.mock import MagicMock, Mock

import pytest

from tests.fuzz import cases

probe = pytest.importorskip("tessam._probe")


def outcome(call):
    try:
        return "text", call()
    except RecursionError:
        return "error", RecursionError, None  # its words depend on where the limit struck
    except Exception as error:  # noqa: BLE001 - every error is compared
        return "error", type(error), str(error)


def written(value, options, utf8=False):
    """The writer's outcome: json.dumps's own where the writer hands the value over."""
    def call():
        text = probe.write_json(value, options, utf8)
        if text is None:
            raise HandedOver
        return text
    try:
        return outcome(call)
    except HandedOver:
        return None


class HandedOver(BaseException):
    pass


# --- An app's own kinds of values.

class Number(int):
    def __repr__(self):
        return "Number()"


class Level(enum.IntEnum):
    LOW = 1
    HIGH = 2**70


class Real(float):
    def __repr__(self):
        return "Real()"


class Odd(float):
    """A float that says it is not itself: the Python encoder writes it as NaN."""
    def __ne__(self, other):
        return True

    def __eq__(self, other):
        return False

    __hash__ = float.__hash__


class Text(str):
    def __str__(self):
        return "changed"


class Items(list):
    pass


class Backwards(list):
    def __iter__(self):
        return iter(list.__iter__(self).__reduce__()[1][0][::-1])

    def __len__(self):
        return 0


class Pair(tuple):
    pass


class Mapping(dict):
    pass


class Listed(dict):
    def items(self):
        return [(key, value) for key, value in dict.items(self)][::-1]


class Broken(dict):
    def items(self):
        return [("a", 1, 2)]


class Thing:
    def __init__(self, payload):
        self.payload = payload


def hook(value):
    if isinstance(value, Thing):
        return value.payload
    raise TypeError(f"no JSON for {type(value).__name__}")


TEXT_PIECES = ["a", "Z", " ", '"', "\\", "\n", "\t", "\x00", "\x1f", "\x7f", "é", "\xa0", "ÿ", "€", "\u2028",
               "中", "\ud800", "\udfff", "\U0001f600", "\U0010ffff", "/"]


def text(rng):
    kind = rng.random()
    if kind < 0.4:
        return "".join(rng.choice("abcxyz_019 ") for _ in range(rng.randint(0, 12)))
    return "".join(rng.choice(TEXT_PIECES) for _ in range(rng.randint(0, 8)))


def number(rng):
    choice = rng.randrange(12)
    if choice == 0:
        return rng.choice([math.nan, math.inf, -math.inf, -0.0, 0.0])
    if choice == 1:
        return rng.choice([1e16, 1e15, 9999999999999998.0, 1e-4, 1e-5, 5e-324, 1.7976931348623157e308, 0.1, 1 / 3])
    if choice < 5:
        return rng.uniform(-1e6, 1e6)
    if choice < 8:
        import struct
        return struct.unpack("<d", rng.randbytes(8))[0]
    if choice == 8:
        return rng.choice([Real(2.5), Real(math.nan), Odd(1.5), Odd(math.inf)])
    return rng.choice([1e300 * rng.random(), rng.random() * 10 ** rng.randint(-30, 30)])


def integer(rng):
    choice = rng.randrange(8)
    if choice == 0:
        return rng.choice([2**63 - 1, 2**63, -2**63, -2**63 - 1, 2**64, 10**40, -10**40])
    if choice == 1:
        return rng.choice([Number(7), Level.LOW, Level.HIGH, Number(10**30)])
    if choice == 2 and rng.random() < 0.05:
        return 10**5000  # beyond the interpreter's digits for a str
    return rng.randint(-10**6, 10**6)


def key(rng):
    choice = rng.randrange(20)
    if choice < 12:
        return text(rng)
    return rng.choice([lambda: integer(rng), lambda: number(rng), lambda: True, lambda: False, lambda: None,
                       lambda: Text(text(rng)), lambda: (1, 2), lambda: Thing(1)])()


def tree(rng, depth=0):
    choice = rng.randrange(16 if depth < 5 else 7)
    if choice == 0:
        return rng.choice([None, True, False])
    if choice in (1, 2):
        return text(rng)
    if choice == 3:
        return number(rng)
    if choice == 4:
        return integer(rng)
    if choice == 5:
        return Text(text(rng))
    if choice == 6:
        return Thing(rng.choice(["x", 1, [1, 2], Thing(None), {"k": 1}]))
    size = rng.randint(0, 4)
    items = [tree(rng, depth + 1) for _ in range(size)]
    if choice in (7, 8):
        return items
    if choice == 9:
        return rng.choice([tuple, Items, Backwards, Pair])(items)
    entries = [(key(rng), item) for item in items]
    if choice in (10, 11, 12):
        made = {}
    else:
        made = rng.choice([Mapping, Listed, Broken])()
    for name, item in entries:
        try:
            made[name] = item
        except TypeError:
            pass
    return made


def options(rng):
    made = {}
    if rng.random() < 0.5:
        made["indent"] = rng.choice([None, 0, 2, 4, -1, "\t", "", "é", "  "])
    if rng.random() < 0.3:
        made["separators"] = rng.choice([(",", ":"), (", ", ": "), (" ,", " : "), ["|", "→"]])
    for name in ("skipkeys", "ensure_ascii", "check_circular", "allow_nan", "sort_keys"):
        if rng.random() < 0.3:
            made[name] = rng.random() < 0.5
    if rng.random() < 0.6:
        made["default"] = hook
    return made


def cyclic(rng):
    outer = [1, {"a": []}]
    inner = outer[1]["a"]
    inner.append(rng.choice([outer, inner, outer[1]]))
    return outer


def deep(rng, levels):
    value = "end"
    for _ in range(levels):
        value = [value] if rng.random() < 0.5 else {"k": value}
    return value


def check(value, opts):
    expected = outcome(lambda: json.dumps(value, **opts))
    got = written(value, opts)
    if got is None:  # handed over: only where the recursion limit decides
        assert expected[0] == "error" and expected[1] is RecursionError, (value, opts)
        return
    assert got == expected, (value, opts)
    if expected[0] == "text":
        encoded = outcome(lambda: expected[1].encode("utf-8"))
        assert written(value, opts, True) == encoded


def test_random_trees_are_written_as_json_writes_them():
    rng = random.Random(20261217)
    for _ in range(cases(3000)):
        check(tree(rng), options(rng))


def test_cycles_and_deep_nesting_end_as_json_ends_them():
    rng = random.Random(7)
    for _ in range(cases(40)):
        opts = options(rng)
        check(cyclic(rng), opts)
        check(deep(rng, rng.choice([5, 50, 400, 3000])), opts)


@pytest.mark.parametrize(("value", "options", "text"), [
    (1e16, {}, "1e+16"),
    (9999999999999998.0, {}, "9999999999999998.0"),
    (1e-4, {}, "0.0001"),
    (1e-5, {}, "1e-05"),
    (-0.0, {}, "-0.0"),
    (5e-324, {}, "5e-324"),
    ([math.nan, math.inf, -math.inf], {}, "[NaN, Infinity, -Infinity]"),
    (Real(2.5), {}, "2.5"),
    (Level.HIGH, {"indent": 1}, "1180591620717411303424"),
    ({Real(0.5): 1, Number(3): 2, True: 3, None: 4}, {}, '{"0.5": 1, "3": 2, "true": 3, "null": 4}'),
    ([Odd(1.5)], {}, "[1.5]"),
    ([Odd(1.5)], {"indent": 0}, "[\nNaN\n]"),
    ("\x7f\x1f\"\\\u2028\U0001f600\ud800", {}, '"\\u007f\\u001f\\"\\\\\\u2028\\ud83d\\ude00\\ud800"'),
    ("\x7f\x1f\u2028", {"ensure_ascii": False}, '"\x7f\\u001f\u2028"'),
    ({"a": 1, (1,): 2}, {"skipkeys": True, "indent": 2}, '{\n  "a": 1\n}'),
    ({(1,): 2}, {"skipkeys": True, "indent": 2}, "{\n  \n}"),
    ({(1,): 2}, {"skipkeys": True}, "{}"),
    ([[], {}, ()], {"indent": 2}, "[\n  [],\n  {},\n  []\n]"),
    (Backwards([1, 2]), {}, "[2, 1]"),
    (Backwards([1, 2]), {"indent": None, "separators": (",", ":")}, "[2,1]"),
    (Backwards([1, 2]), {"indent": 2}, "[]"),
    (Listed({"a": 1, "b": 2}), {}, '{"b": 2, "a": 1}'),
    (Listed(), {}, "{}"),
])
def test_edge_texts(value, options, text):
    assert probe.write_json(value, options) == json.dumps(value, **options) == text


@pytest.mark.parametrize(("value", "options", "error"), [
    ({(1,): 2}, {}, (TypeError, "keys must be str, int, float, bool or None, not tuple")),
    ({sys.version_info: 2}, {}, (TypeError, "keys must be str, int, float, bool or None, not sys.version_info")),
    ({sys.version_info: 2}, {"indent": 2}, (TypeError, "keys must be str, int, float, bool or None, not version_info")),
    ({1: 2, "a": 3}, {"sort_keys": True}, (TypeError, "'<' not supported between instances of 'str' and 'int'")),
    ([math.nan], {"allow_nan": False}, (ValueError, "Out of range float values are not JSON compliant")),
    ([Real(math.inf)], {"allow_nan": False, "indent": 2},
     (ValueError, "Out of range float values are not JSON compliant: Real()")),
    ([Thing(1)], {}, (TypeError, "Object of type Thing is not JSON serializable")),
    ([Thing(1)], {"default": lambda value: value}, (ValueError, "Circular reference detected")),
    (Broken(a=1), {}, (ValueError, "items must return 2-tuples")),
    (Broken(a=1), {"indent": 2}, (ValueError, "too many values to unpack (expected 2)")),
    ([10**5000], {}, (ValueError, None)),
])
def test_edge_errors(value, options, error):
    expected = outcome(lambda: json.dumps(value, **options))
    assert expected[1] is error[0] and (error[1] is None or expected[2] == error[1])
    assert written(value, options) == expected


def test_a_hook_that_changes_the_dict_it_is_written_from():
    def grow(value):
        target.pop("b", None)
        target["z"] = 1
        return None

    for opts in ({"default": grow}, {"default": grow, "indent": 2}, {"default": grow, "sort_keys": True}):
        target = {"a": Thing(0), "b": 2, "c": 3}
        expected = outcome(lambda: json.dumps(target, **opts))
        target = {"a": Thing(0), "b": 2, "c": 3}
        assert written(target, opts) == expected


def test_a_hook_that_empties_the_list_it_is_written_from():
    def empty(value):
        del target[:]
        return [1] * 100

    for opts in ({"default": empty}, {"default": empty, "indent": 2}):
        target = [Thing(0), "x", "y"]
        expected = outcome(lambda: json.dumps(target, **opts))
        target = [Thing(0), "x", "y"]
        assert written(target, opts) == expected


def test_a_replaced_part_of_json_hands_the_value_back(monkeypatch):
    value = {"a": [1.5, "é"]}
    assert probe.write_json(value, {}) == json.dumps(value)
    for where, name, replacement in [
        (json, "dumps", lambda *a, **k: "patched"),
        (json.encoder, "encode_basestring_ascii", lambda s: '"x"'),
        (json.encoder, "c_make_encoder", None),
        (json.JSONEncoder, "default", lambda self, o: None),
        (json._default_encoder, "indent", 4),
    ]:
        with monkeypatch.context() as patch:
            patch.setattr(where, name, replacement)
            assert probe.write_json(value, {}) is None, name
        assert probe.write_json(value, {}) == json.dumps(value), name


# --- json.dumps's own keyword defaults, changed in place or replaced whole: json.dumps(value) then writes with
# them, and so does every road that is json.dumps(value).

class Spaced(json.JSONEncoder):
    item_separator = " ; "


def looped():
    figure = {}
    figure["again"] = figure
    return figure


KEYWORD_DEFAULTS = [
    ("skipkeys", True, lambda: {(1, 2): "tuple key", "a": 1}),
    ("ensure_ascii", False, lambda: {"a": "é"}),
    ("check_circular", False, looped),
    ("allow_nan", False, lambda: {"a": float("nan")}),
    ("sort_keys", True, lambda: {"b": 1, "a": 2}),
    ("indent", 2, lambda: {"a": [1]}),
    ("separators", (",", ":"), lambda: {"a": [1, 2]}),
    ("default", lambda value: "hooked", lambda: {"a": Thing(1)}),
    ("cls", Spaced, lambda: {"a": 1, "b": 2}),
]


def in_place(patch, name, default):
    patch.setitem(json.dumps.__kwdefaults__, name, default)


def replaced(patch, name, default):
    patch.setattr(json.dumps, "__kwdefaults__", {**json.dumps.__kwdefaults__, name: default})


@pytest.mark.parametrize("change", [in_place, replaced])
@pytest.mark.parametrize(("name", "default", "value"), KEYWORD_DEFAULTS, ids=[row[0] for row in KEYWORD_DEFAULTS])
def test_changed_keyword_defaults_of_dumps_are_written_by_json(change, name, default, value, monkeypatch):
    from tessam.views import PlotlyResult
    plain = outcome(lambda: json.dumps(value()))
    with monkeypatch.context() as patch:
        change(patch, name, default)
        expected = outcome(lambda: json.dumps(value()))
        assert expected != plain
        assert written(value(), {}) in (None, expected)
        assert outcome(lambda: PlotlyResult(value())._serialize()["plotly"]["figure"]) == expected
    assert written({"b": 1, "a": "é"}, {}) == outcome(lambda: json.dumps({"b": 1, "a": "é"}))


# --- The first checks of json read its files, running Python code; threads that write at the same time wait for
# none of it: each finishes, by json's own road where it must.

FIRST_WRITES = """
import sys, threading
sys.setswitchinterval(1e-6)
{setup}
start = threading.Barrier(8)

def loop():
    start.wait()
    for _ in range(20):
        work()

threads = [threading.Thread(target=loop) for _ in range(8)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print("done")
"""


@pytest.mark.parametrize("setup", [
    "from tessam.views import PlotlyResult\nwork = lambda: PlotlyResult({'a': [1, 2.5]})._serialize()",
    "from tessam.external.framix import framix\nwork = framix.Model()._serialize",
], ids=["Plotly part", "model document"])
def test_threads_that_write_first_all_finish(setup):
    script = FIRST_WRITES.format(setup=setup)
    try:
        run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        pytest.fail("the threads' first writes never finished")
    assert (run.returncode, run.stdout, run.stderr) == (0, "done\n", "")


# --- json as an app left it before the package was imported: each case a fresh
# process that changes json, then imports the package and writes.

CHANGED_FIRST = """
import json, json.encoder, sys

class Vector:
    def __iter__(self):
        return iter([0, 1, 2])

class Odd(float):
    def __ne__(self, other):
        return True

def outcome(call):
    try:
        return "text", call()
    except Exception as error:
        return "error", type(error).__name__, str(error)

value, options = {value}, {options}
before = outcome(lambda: json.dumps(value, **options))
{change}
from tessam import _probe as probe
from tessam.views import PlotlyResult

expected = outcome(lambda: json.dumps(value, **options))
got = outcome(lambda: probe.write_json(value, options))
road = outcome(lambda: PlotlyResult(value)._serialize()["plotly"]["figure"]) if not options else None
print(repr((before, expected, got, road)))
"""


@pytest.mark.parametrize(("change", "value", "options"), [
    ("json.JSONEncoder.default = lambda self, o: list(o)", '{"x": Vector()}', {}),
    ("dumps = json.dumps\njson.dumps = lambda obj, **kw: dumps(obj, **kw).upper()", '{"x": "abc"}', {}),
    ("class Sub(json.JSONEncoder):\n    key_separator = ' = '\njson.JSONEncoder = Sub", '{"x": 1}', {"indent": 2}),
    ("json.JSONEncoder.encode = lambda self, o: 'encoded'", '{"x": 1}', {}),
    ("iterencode = json.JSONEncoder.iterencode\n"
     "json.JSONEncoder.iterencode = lambda self, o, _one_shot=False: [c.upper() for c in iterencode(self, o)]",
     '{"x": "abc"}', {}),
    ("json.encoder.encode_basestring_ascii = lambda s: '\"' + s.upper() + '\"'", '{"x": "abc"}', {}),
    ("json.encoder.encode_basestring = lambda s: '\"' + s.upper() + '\"'", '{"x": "abc"}', {"ensure_ascii": False}),
    ("json.encoder.INFINITY = 1e300", "[1e300, 2.5]", {"indent": 1}),
    ("json.encoder.c_make_encoder = None", '{"x": Odd(1.5)}', {}),
    ("json._default_encoder = json.JSONEncoder(sort_keys=True)", '{"b": 1, "a": 2}', {}),
    ("json.encoder.isinstance = lambda o, c: True", '{"x": 1}', {}),
])
def test_json_changed_before_the_package_is_imported(change, value, options):
    script = CHANGED_FIRST.format(value=value, options=options, change=change)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    before, expected, got, road = ast.literal_eval(run.stdout)
    assert expected != before  # the change shows in json.dumps's own text
    assert got in (("text", None), expected)  # handed to json.dumps, or its text
    assert road in (None, expected)


def test_json_code_swapped_after_a_write_hands_the_value_back():
    value = {"a": 1}
    assert probe.write_json(value, {}) == json.dumps(value)
    own = json.JSONEncoder.encode.__code__
    json.JSONEncoder.encode.__code__ = (lambda self, o: "encoded").__code__
    try:
        assert probe.write_json(value, {}) is None
    finally:
        json.JSONEncoder.encode.__code__ = own
    assert probe.write_json(value, {}) == json.dumps(value)


# --- Values whose __class__ is not their type's: with an indent, json's
# Python encoder tests them with isinstance, which reads it at every test.

class Proxy:
    reads = 0

    def __init__(self, target):
        self._target = target

    @property
    def __class__(self):
        Proxy.reads += 1
        return type(self._target)

    def __iter__(self):
        return iter(self._target)

    def __len__(self):
        return len(self._target)

    def items(self):
        return self._target.items()


@pytest.mark.parametrize(("value", "options"), [
    (lambda: Proxy([1, 2]), {"indent": 2}),
    (lambda: Proxy({"a": [1]}), {"indent": 1, "sort_keys": True}),
    (lambda: [Proxy((1,)), {"k": Proxy({})}], {"indent": 1}),
    (lambda: Proxy([1]), {}),
    (lambda: Proxy("text"), {}),  # encode's own test, in either encoder
    (lambda: [Proxy("text")], {"indent": 1, "default": lambda value: "hooked"}),
    (lambda: [Proxy("text")], {"default": lambda value: "hooked"}),
    (lambda: [Proxy(3)], {"indent": 1}),
    (lambda: [Proxy(2.5)], {"indent": 1}),
    (lambda: {Proxy("k"): 1}, {"indent": 1}),
    (lambda: {Proxy(1.5): 1}, {"indent": 1}),
    (lambda: [Thing(1)], {"indent": 1, "default": lambda value: Proxy([value.payload])}),
    (lambda: Mock(spec=list), {"indent": 1}),
    (lambda: [MagicMock(spec=dict)], {"indent": 1}),
])
def test_values_that_say_they_are_of_another_class(value, options):
    Proxy.reads = 0
    expected = outcome(lambda: json.dumps(value(), **options))
    reads, Proxy.reads = Proxy.reads, 0
    assert written(value(), options) == expected
    assert Proxy.reads == reads
