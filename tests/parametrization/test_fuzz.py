"""Seeded fuzzing of the params walks, the dotted paths, the constraint constructors and the geographic fields'
stored forms: random nested params against the same rules in plain Python (set TESSAM_FUZZ_SCALE for a longer run
by hand)."""
import collections
import copy
import datetime
import math
import random
import sys

import numpy as np
import pytest
from munch import Munch, munchify

from tessam import entiqa
from tessam import parametrization as p
from testkit.reference.param_paths import plain_get, plain_set
from tessam.geometry import GeoPoint, GeoPolygon, GeoPolyline
from tests.fuzz import cases

Pair = collections.namedtuple("Pair", "x y")
KEYS = ["a", "b.c", "", "\ud800", "$row", 0, -1, None, (1, 2), frozenset({3}), True, 2.5, "name", "x" * 300]
DTYPES = [np.float64, np.float32, np.float16, np.longdouble, np.int8, np.uint16, np.int32, np.uint64, np.int64,
          np.bool_, np.complex128, object, ">f8", "<i4"]


def plain_stored(value):
    """The stored form of a value, as a good Python developer writes the rules."""
    if isinstance(value, (list, tuple)):
        return [plain_stored(v) for v in value]
    if isinstance(value, dict):
        return {k: plain_stored(v) for k, v in value.items()}
    if isinstance(value, np.ndarray):
        return plain_stored(value.tolist())
    if isinstance(value, np.floating):
        number = float(value)
        return None if math.isnan(number) else number
    if isinstance(value, np.integer):
        return int(value)
    if isinstance(value, (datetime.datetime, datetime.date)):
        return value.isoformat()
    if isinstance(value, GeoPoint):
        return {"lat": value.lat, "lon": value.lon}
    if isinstance(value, GeoPolyline):
        return [plain_stored(point) for point in value._points]
    if isinstance(value, GeoPolygon):
        ring = [plain_stored(point) for point in value._points]
        return ring + ring[:1]
    if isinstance(value, entiqa.FileResource):
        return value._source_id
    try:
        if np.isnan(value).any():
            return None
    except TypeError:
        pass
    return value


def scalar(rng):
    pick = rng.randrange(14)
    if pick == 0:
        return rng.choice([math.nan, -math.nan, math.inf, -0.0, 1e308, 5e-324])
    if pick == 1:
        return rng.choice(DTYPES[:4])(rng.choice([math.nan, 1.5, -math.inf, 1e-5]))
    if pick == 2:
        return rng.choice([np.int8(-3), np.uint64(2**64 - 1), np.int64(-2**63), np.bool_(False), np.str_("t")])
    if pick == 3:
        return rng.choice([datetime.date(2024, 2, 29), datetime.datetime(1, 1, 1, 0, 0, 0, 1)])
    if pick == 4:
        points = [GeoPoint(rng.uniform(-90, 90), rng.uniform(-180, 180)) for _ in range(rng.randrange(4))]
        return rng.choice([GeoPolyline, GeoPolygon])(*points) if points or rng.random() < 0.5 else GeoPoint(0, 0)
    if pick == 5:
        return entiqa.FileResource(rng.randrange(100))
    if pick == 6:
        return array(rng)
    if pick == 7:
        return rng.choice(["", "\ud800", "\x00", "é" * 3, b"\xff", bytearray(b"x"), {1, 2}, complex(math.nan, 1)])
    return rng.choice([None, True, False, 0, -1, 2**80, 0.5, "text"])


def array(rng):
    dtype = rng.choice(DTYPES)
    shape = tuple(rng.randrange(4) for _ in range(rng.randrange(4)))
    values = np.array([rng.choice([1, 0, -2, math.nan, 7.5]) for _ in range(int(np.prod(shape)))])
    try:
        with np.errstate(invalid="ignore"):  # NaN cast to an integer type is part of the mix
            made = values.astype(dtype).reshape(shape)
    except (ValueError, OverflowError, TypeError):
        made = np.zeros(shape, dtype=dtype)
    if made.ndim and rng.random() < 0.3:
        made = made[::-1]
    return made


def tree(rng, depth=0):
    if depth > 5 or rng.random() < 0.35:
        return scalar(rng)
    items = [tree(rng, depth + 1) for _ in range(rng.randrange(5))]
    pick = rng.randrange(6)
    if pick == 0:
        return tuple(items)
    if pick == 1 and len(items) >= 2:
        return Pair(*items[:2])
    if pick in (2, 3):
        mapping = (Munch, dict, collections.OrderedDict)[rng.randrange(3)]()
        for item in items:
            mapping[rng.choice(KEYS)] = item
        return mapping
    return items


def same(left, right):
    return repr(left) == repr(right) and type(left) is type(right)


def test_serialize_params_fuzz():
    rng = random.Random(606)
    for _ in range(cases(1500)):
        params = tree(rng, 1) if rng.random() < 0.2 else {rng.choice(KEYS): tree(rng) for _ in range(3)}
        if not isinstance(params, dict):
            params = {"v": params}
        before = repr(params)
        stored = p._serialize_params(params)
        assert same(stored, plain_stored(dict(params)))
        assert repr(params) == before  # nothing given is changed


def test_deep_and_cyclic_params_fuzz():
    rng = random.Random(607)
    for _ in range(cases(30)):
        value = leaf = []
        for _ in range(sys.getrecursionlimit() + rng.randrange(5000)):
            inner = rng.choice([[], {}, Munch()])
            if isinstance(value, list):
                value.append(inner)
            else:
                value["k"] = inner
            value = inner
        if rng.random() < 0.3:  # or a cycle back to the top
            if isinstance(value, list):
                value.append(leaf)
            else:
                value["k"] = leaf
        for walk in (lambda: p._serialize_params({"v": leaf}), lambda: p._deserialize_params(None, {"v": leaf}),
                     lambda: p._deserialize_params({}, {"v": leaf})):
            with pytest.raises(RecursionError):
                walk()


def test_deserialize_params_fuzz():
    rng = random.Random(608)
    for _ in range(cases(800)):
        stored = p._serialize_params({rng.choice(KEYS): tree(rng) for _ in range(3)})
        before = copy.deepcopy(stored)
        read = p._deserialize_params(None, stored)
        assert read == munchify(stored) and type(read) is Munch
        read = p._deserialize_params({}, stored)
        assert read == munchify(stored)
        assert repr(stored) == repr(before)


class Defaulting(dict):
    def __missing__(self, key):
        return "2024-05-06"


PATH_KEYS = ["a", "b", "", "é", "€", "𝄞", "a.b", "b.", ".", "k" * 40, "date", 0, None, (1, "a")]
MAPPINGS = [dict, dict, Munch, collections.OrderedDict, Defaulting]


def path_tree(rng, depth=0):
    """Nested mappings of several kinds, some of more than eight keys, with dates and other leaves."""
    if depth > 3 or rng.random() < 0.25:
        return rng.choice(["2024-01-02", "not a date", 5, None, [{"a": "2024-03-04"}]])
    mapping = rng.choice(MAPPINGS)()
    for _ in range(rng.choice([0, 1, 2, 3, 12])):
        key = rng.choice(PATH_KEYS) if rng.random() < 0.8 else f"k{rng.randrange(20)}"
        mapping[key] = path_tree(rng, depth + 1)
    return mapping


def random_path(rng, tree):
    """A dotted path that mostly follows the tree's own text keys, sometimes astray."""
    parts = []
    value = tree
    for _ in range(rng.randrange(1, 5)):
        keys = [k for k in value if isinstance(k, str)] if isinstance(value, dict) else []
        part = rng.choice(keys) if keys and rng.random() < 0.85 else rng.choice(["a", "x", "", "€", "k3"])
        parts.append(part)
        value = value.get(part) if isinstance(value, dict) and not isinstance(value, Defaulting) else None
        if not isinstance(value, dict):
            break
    return ".".join(parts)


def outcome(call):
    try:
        return "gives", repr(call())
    except Exception as error:  # noqa: BLE001 - the kind of failure is what is compared
        return "raises", type(error)


def test_dotted_paths_fuzz():
    from tests.parametrization.test_params_app_code import deserialize_as_written

    rng = random.Random(612)
    for _ in range(cases(1500)):
        tree = path_tree(rng)
        if not isinstance(tree, dict):
            tree = {"v": tree}
        key = random_path(rng, tree)
        assert outcome(lambda: p._get_key_recursive(tree, key)) == outcome(lambda: plain_get(tree, key))
        ours, theirs = copy.deepcopy(tree), copy.deepcopy(tree)
        assert outcome(lambda: p._set_key_recursive(ours, key, "set")) == outcome(lambda: plain_set(theirs, key, "set"))
        assert repr(ours) == repr(theirs)
        types = {random_path(rng, tree): {"type": "date"} for _ in range(3)}
        assert outcome(lambda: p._deserialize_params(types, tree)) == outcome(
            lambda: deserialize_as_written(types, tree))


POINTS = [{"lat": 52.0, "lon": 4.5}, {"lat": -90, "lon": 180}, {"lat": 91, "lon": 0}, {"lat": True, "lon": 1},
          {"lat": "5", "lon": 1}, {"lat": 1.5}, {"lon": 2}, {"lat": np.float64(1), "lon": 2}, None, 5, [1, 2],
          {"lat": math.nan, "lon": 0}, {"lat": 1e308, "lon": -1e308}]
GEO_TYPES = ["geo_point", "geo_polyline", "geo_polygon", "geo_multi_point", "geo_multi_polyline",
             "geo_multi_polygon"]


def stored_geo(rng, kind):
    if kind == "geo_point":
        return rng.choice(POINTS)
    if kind.startswith("geo_multi"):
        return [stored_geo(rng, "geo_" + kind[len("geo_multi_"):]) for _ in range(rng.randrange(3))]
    points = [rng.choice(POINTS[:2]) if rng.random() < 0.8 else rng.choice(POINTS) for _ in range(rng.randrange(5))]
    if kind == "geo_polygon" and points and rng.random() < 0.6:
        points.append(points[0])
    return rng.choice([points, tuple(points), None, 7]) if rng.random() < 0.1 else points


def test_geo_fields_round_trip_fuzz():
    rng = random.Random(609)
    for _ in range(cases(3000)):
        kind = rng.choice(GEO_TYPES)
        stored = {"g": stored_geo(rng, kind)}
        types = {"g": {"type": kind}}
        try:
            read = p._deserialize_params(types, stored)
        except TypeError as error:
            assert "constructed from a sequence" in str(error) or "value is not a sequence" in str(error) or \
                "subscriptable" in str(error) or "indices" in str(error) or "not iterable" in str(error)
            continue
        again = p._serialize_params(read)  # whatever was read is stored again without an error
        reread = p._deserialize_params(types, again)
        assert p._serialize_params(reread) == again  # and from then on the round trip is exact


OPERANDS = [None, 1, True, "a", "\ud800", p.Lookup("a"), p.RowLookup("r"), p.FunctionLookup(lambda: 1),
            p.IsTrue(p.Lookup("b")), p.DynamicArrayConstraint("rows", p.Lookup("$row.x")), [p.Lookup("a")],
            lambda: True, np.bool_(True), object()]


def test_constraint_constructors_fuzz():
    rng = random.Random(610)
    makers = [p.Lookup, p.RowLookup, p.Not, p.IsTrue, p.IsFalse, p.IsNotNone, p.And, p.Or, p.IsEqual,
              p.IsNotEqual, p.DynamicArrayConstraint, p.FunctionLookup]
    for _ in range(cases(4000)):
        maker = rng.choice(makers)
        arguments = [rng.choice(OPERANDS) for _ in range(rng.randrange(4))]
        try:
            made = maker(*arguments)
        except TypeError:
            continue  # every refusal of an operand or of a call's shape is a TypeError
        assert isinstance(made, maker)
        repr(made)
