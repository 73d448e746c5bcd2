"""Values at dotted paths, and params between the form an app holds and the form the platform stores."""
import collections
import copy
import datetime
import gc
import json
import math
import sys

import numpy as np
import pytest
from munch import DefaultMunch, Munch, munchify

from tessam import entiqa
from tessam import parametrization as p
from tessam.errors import _ParamNotFoundError
from testkit.reference.param_paths import plain_get
from tessam.geometry import GeoPoint, GeoPolygon, GeoPolyline


@pytest.fixture
def api():
    # Made without a request; the converters only ask it for entity handles.
    return entiqa._API("token", "http://127.0.0.1:9/api/")


# --- Reading at a dotted path


@pytest.mark.parametrize(
    "params, key, expected",
    [
        ({"this": {"key": "a value"}}, "this.key", "a value"),
        ({"a": {}, "a.b": 3}, "a.b", 3),
        ({"a.b": 2}, "a.b", 2),
        ({"": 5}, "", 5),
        ({"a": {"": {"b": 1}}}, "a..b", 1),
        (Munch(tab=Munch(section=Munch(field=[1]))), "tab.section.field", [1]),
        ({"a": {"b": None}}, "a.b", None),
    ],
)
def test_get_reads_at_a_path(params, key, expected):
    assert p._get_key_recursive(params, key) == expected


@pytest.mark.parametrize("params", [{"a": {"c": 1}}, Munch(a=Munch(c=1)), {}])
def test_get_of_a_missing_path(params):
    with pytest.raises(_ParamNotFoundError) as raised:
        p._get_key_recursive(params, "a.b")
    assert raised.value._key == "a.b"
    assert raised.value.__cause__ is None and raised.value.__suppress_context__


@pytest.mark.parametrize("params", [{"a": 5}, {"a": [{"b": 1}]}, {"a": None}, {"a": "text"}])
def test_get_through_a_value_that_is_no_mapping(params):
    with pytest.raises(TypeError):
        p._get_key_recursive(params, "a.b")


def test_get_refuses_a_key_that_is_not_text():
    with pytest.raises(TypeError, match=r"^Argument 'key' has incorrect type \(expected str, got int\)$"):
        p._get_key_recursive({"a": 1}, 5)
    with pytest.raises(AttributeError, match="split"):
        p._get_key_recursive({"a": 1}, None)


# Each level is read as its subscription reads it: a dict or a Munch by what it holds, a mapping with a __getitem__
# or a __missing__ of its own through them, keys of any kind and width compared as the look-up compares them.

class Shouting(Munch):
    def __getitem__(self, key):
        return super().__getitem__(key.lower())


class Defaulting(dict):
    def __missing__(self, key):
        return {"b": f"made for {key}"}


class Text(str):
    pass


class LikeB:
    """A key the look-up of "b" finds: its hash is that of "b", and it equals "b"."""

    def __hash__(self):
        return hash("b")

    def __eq__(self, other):
        return other == "b"


D = "2024-01-02"
MANY = {f"k{i}": {"b": D} for i in range(12)}


def outcome(call):
    try:
        return "gives", call()
    except Exception as error:  # noqa: BLE001 - the kind of failure is what is compared
        return "raises", type(error)


@pytest.mark.parametrize(
    "params, key",
    [
        (Munch(a=Munch(b=D)), "a.b"),
        (Munch(a=Munch(b=D)), "a.c"),
        (DefaultMunch(None, {"a": DefaultMunch(D, {})}), "a.b"),
        (DefaultMunch(None, {"a": D}), "x.b"),
        (Shouting(a=Shouting(b=D)), "A.B"),
        (Defaulting(a=D), "x.b"),
        ({"a": Defaulting()}, "a.q.b"),
        (MANY, "k11.b"),
        (MANY, "k12.b"),
        ({"a": {1: "one", None: 0, (1, 2): 3, "b": D}}, "a.b"),
        ({"a": {1: "one", "c": D}}, "a.b"),
        ({"a": {Text("b"): D}}, "a.b"),
        ({"a": {LikeB(): D, "c": 1}}, "a.b"),
        ({"é": {"ü": D}, "€": {"b": D}, "𝄞": {"€": D}}, "é.ü"),
        ({"é": {"ü": D}, "€": {"b": D}, "𝄞": {"€": D}}, "€.b"),
        ({"é": {"ü": D}, "€": {"b": D}, "𝄞": {"€": D}}, "𝄞.€"),
        ({"a": {"€": 1, "e": D}}, "a.e"),
        ({"a€": {"b": D}, "a": {"b": 2}}, "a€.b"),
        ({"a": {"bb": 1, "b": D, "": {"": 4}}}, "a.b"),
        ({"a": {"": {"": D}}}, "a.."),
        ({"a": {"b": {"c": {"d": D}}}}, "a.b.c.d"),
        ({"a": {"b": D}, "a.b.c": D}, "a.b.c"),
    ],
)
def test_each_level_is_read_as_its_subscription_reads_it(params, key):
    from tests.parametrization.test_params_app_code import deserialize_as_written, kinds

    assert outcome(lambda: p._get_key_recursive(params, key)) == outcome(lambda: plain_get(params, key))
    types = {key: {"type": "date"}}
    assert outcome(lambda: kinds(p._deserialize_params(types, params))) == outcome(
        lambda: kinds(deserialize_as_written(types, params)))


# --- Replacing at a dotted path


@pytest.mark.parametrize(
    "params, key, expected",
    [
        ({"a": {"b": 1, "c": 3}}, "a.b", {"a": {"b": 2, "c": 3}}),
        ({"a": {}}, "a.b", {"a": {"b": 2}}),
        ({}, "a.b", {}),
        ({"a.b": 1}, "a.b", {"a.b": 2}),
        ({"a": {"x": {"a": 1}, "y": 2}}, "a.x.a", {"a": {"x": {"a": 2}, "y": 2}}),
        (Munch(a=Munch()), "a.b", {"a": {"b": 2}}),
    ],
)
def test_set_replaces_at_a_path(params, key, expected):
    assert p._set_key_recursive(params, key, 2) is None
    assert params == expected


def test_set_through_a_value_that_is_no_mapping():
    with pytest.raises(TypeError):
        p._set_key_recursive({"a": [1]}, "a.b", 2)


# --- Adding at a dotted path


def test_add_creates_missing_levels_and_keeps_the_others():
    inner = {"x": 1}
    valid = {"a": inner}
    assert p._add_key_recursive(valid, "a.b.c", "v") is valid
    assert valid == {"a": {"x": 1, "b": {"c": "v"}}} and valid["a"] is inner
    assert p._add_key_recursive({}, "a.b.c", "v") == {"a": {"b": {"c": "v"}}}
    assert p._add_key_recursive({}, ["a", "b"], "v") == p._add_key_recursive({}, "a.b", "v")
    assert p._add_key_recursive(valid, "a", 3) == {"a": 3}


@pytest.mark.parametrize(
    "dictionary, got", [({"a": 5}, "int"), ({"a": Munch()}, "Munch"), ({"a": []}, "list"),
                        ({"a": collections.OrderedDict()}, "collections.OrderedDict")],
)
def test_add_refuses_what_is_not_a_plain_dict_on_the_way(dictionary, got):
    with pytest.raises(TypeError, match=rf"^Argument 'dictionary' has incorrect type \(expected dict, got {got}\)$"):
        p._add_key_recursive(dictionary, "a.b", 1)


@pytest.mark.parametrize(
    "dictionary, keys, error",
    [({"a": None}, "a.b.c", AttributeError), ({"a": None}, "a.b", TypeError), (None, "a.b", AttributeError),
     (Munch(), "a", TypeError), ({}, [], IndexError)],
)
def test_add_failures(dictionary, keys, error):
    with pytest.raises(error):
        p._add_key_recursive(dictionary, keys, 1)


# --- Serialisation


class Pair(tuple):
    pass


SERIALIZED = [
    ((1, 2), [1, 2]),
    (collections.namedtuple("Point", "x y")(1, 2), [1, 2]),
    (Pair((1, (2, 3))), [1, [2, 3]]),
    (float("nan"), None),
    (float("inf"), float("inf")),
    (np.array([1.0, np.nan]), [1.0, None]),
    (np.int64(7), 7),
    (np.float32(0.5), 0.5),
    (datetime.date(2024, 3, 5), "2024-03-05"),
    (datetime.datetime(2024, 3, 5, 14, 30), "2024-03-05T14:30:00"),
    (datetime.datetime(2024, 3, 5, 14, 30, 0, 250), "2024-03-05T14:30:00.000250"),
    (datetime.datetime(2024, 3, 5, tzinfo=datetime.timezone.utc), "2024-03-05T00:00:00+00:00"),
    (GeoPoint(52.1, 4.3), {"lat": 52.1, "lon": 4.3}),
    (GeoPolyline(GeoPoint(1, 2), GeoPoint(3, 4)), [{"lat": 1, "lon": 2}, {"lat": 3, "lon": 4}]),
    (GeoPolygon(GeoPoint(1, 2), GeoPoint(3, 4), GeoPoint(5, 6)),
     [{"lat": 1, "lon": 2}, {"lat": 3, "lon": 4}, {"lat": 5, "lon": 6}, {"lat": 1, "lon": 2}]),
    ([entiqa.FileResource(7), entiqa.FileResource(8)], [7, 8]),
    (Munch(x=Munch(y=[Munch(z=1)])), {"x": {"y": [{"z": 1}]}}),
    (collections.OrderedDict([("b", 1), ("a", np.float64(2))]), {"b": 1, "a": 2.0}),
]


@pytest.mark.parametrize("value, stored", SERIALIZED)
def test_stored_value_of_each_kind(value, stored):
    result = p._serialize_params({"v": value})["v"]
    assert result == stored
    assert p._serialize_params({"v": [value]})["v"] == [stored]


def test_stored_form_has_plain_types():
    stored = p._serialize_params(Munch(m=Munch(n=(np.float64(1.5), np.int32(2))), t=(1,)))
    assert type(stored) is dict and type(stored["m"]) is dict and type(stored["t"]) is list
    assert [type(v) for v in stored["m"]["n"]] == [float, int]


def test_entities_are_stored_as_their_ids(api):
    assert p._serialize_params({"e": api.get_entity(42), "es": [api.get_entity(1), api.get_entity(2)]}) == {
        "e": 42, "es": [1, 2]}


@pytest.mark.parametrize("value", ["text", None, True, 3, 2**80, {1, 2}, frozenset({1.0}), np.bool_(True), b"x"])
def test_values_without_a_rule_are_kept_as_they_are(value):
    assert p._serialize_params({"v": value})["v"] is value


@pytest.mark.parametrize("value", [np.float64("nan"), np.float32("nan"), np.float16("nan"), np.longdouble("nan"),
                                   np.array([1.0, np.nan], dtype=np.longdouble), -np.float64("nan")])
def test_numpy_nans_are_stored_as_null(value):
    stored = p._serialize_params({"v": value, "l": [value]})
    assert json.loads(json.dumps(stored, allow_nan=False)) == stored
    assert stored["v"] in (None, [1.0, None])


@pytest.mark.parametrize("value, stored", [(np.longdouble(2.5), 2.5), (np.float16(np.inf), math.inf),
                                           (np.array([0.5], dtype=np.longdouble), [0.5])])
def test_other_numpy_floats_are_stored_as_floats(value, stored):
    result = p._serialize_params({"v": value})["v"]
    assert result == stored and type(result) is type(stored)
    assert all(type(x) is float for x in (result if isinstance(result, list) else [result]))


def test_params_are_untouched_and_keys_kept():
    inner = Munch(b=np.array([1.0]))
    params = Munch(a=inner, **{"z": 1}, **{"1": 2})
    params[3] = (1,)
    before = copy.deepcopy(params)
    stored = p._serialize_params(params)
    assert list(stored) == ["a", "z", "1", 3]
    assert params.a is inner and type(params.a.b) is np.ndarray and params[3] == (1,)
    assert before.keys() == params.keys()
    assert p._serialize_params({}) == {}


ARRAYS = [
    np.arange(6, dtype=np.float64).reshape(2, 3),
    np.arange(6, dtype=np.float64).reshape(2, 3).T,
    np.array([[1.5, np.nan], [np.inf, -0.0]], dtype=np.float32),
    np.array([np.nan, 1.0], dtype=">f8"),
    np.array([1, 2**40, -3], dtype=np.int64),
    np.array([2**64 - 1], dtype=np.uint64),
    np.array([1, 255], dtype=np.uint8),
    np.array([True, False]),
    np.array([1.5, np.nan], dtype=np.float16),
    np.array([1 + 2j, complex(np.nan, 0)]),
    np.array([1, None, float("nan")], dtype=object),
    np.array(["a", "b"]),
    np.array(2.5),
    np.array(np.nan),
    np.zeros((2, 0)),
    np.arange(24.0).reshape(2, 3, 4)[:, ::2, 1:3],
]


@pytest.mark.parametrize("array", ARRAYS, ids=[f"{a.dtype}-{a.shape}" for a in ARRAYS])
def test_array_stored_as_its_list(array):
    # The array and the lists it gives are stored alike, elements included.
    from_array = p._serialize_params({"v": array})["v"]
    from_list = p._serialize_params({"v": array.tolist()})["v"]
    assert repr(from_array) == repr(from_list)
    assert [type(x) for x in np.ravel(np.array(from_array, dtype=object))] == [
        type(x) for x in np.ravel(np.array(from_list, dtype=object))]


@pytest.mark.parametrize("params, error", [(None, AttributeError), ([("a", 1)], AttributeError)])
def test_serialize_needs_a_mapping(params, error):
    with pytest.raises(error):
        p._serialize_params(params)


class NoDict:
    """Params of an app's own kind: a mapping only by its items()."""

    def __init__(self, **given):
        self.given = given

    def items(self):
        return list(self.given.items())


class Shouted(dict):
    """A dict whose items() gives its names in capitals."""

    def items(self):
        return [(name.upper(), value) for name, value in dict.items(self)]


MUNCH_NAMES = {
    "a class of no dict kind, at the top": (NoDict, lambda: NoDict(a=1, b=(2,)), {"a": 1, "b": [2]}),
    "a dict kind of its own items, at the top": (Shouted, lambda: Shouted(a=1, b=(2,)), {"A": 1, "B": [2]}),
    "a dict kind of its own items, within": (Shouted, lambda: Munch(n=Shouted(a=1)), {"n": {"A": 1}}),
    "a dict kind of its own items, in a list": (Shouted, lambda: {"l": [Shouted(a=1)]}, {"l": [{"A": 1}]}),
}


@pytest.mark.parametrize("bound, params, stored", MUNCH_NAMES.values(), ids=MUNCH_NAMES.keys())
def test_params_are_stored_by_their_items_whatever_the_munch_name_holds(monkeypatch, bound, params, stored):
    monkeypatch.setattr(p, "Munch", bound)
    assert p._serialize_params(params()) == stored


class OwnMunch(Munch):
    pass


@pytest.mark.parametrize("bound", [NoDict, OwnMunch, 5], ids=["a class of no dict kind", "a Munch kind", "no class"])
@pytest.mark.parametrize("types, b", [(None, "2024-03-05"), ({}, "2024-03-05"),
                                      ({"a.b": {"type": "date"}}, datetime.date(2024, 3, 5))],
                         ids=["untyped", "no types", "typed"])
def test_params_are_read_into_what_munchify_makes_whatever_both_munch_names_hold(monkeypatch, bound, types, b):
    # munchify makes the class it was given when munch was loaded; neither name plays a part.
    stored = {"a": {"b": "2024-03-05", "l": [{"c": 2}]}, "t": (3,)}
    expected = munchify({"a": {"b": b, "l": [{"c": 2}]}, "t": (3,)})
    monkeypatch.setattr(p, "Munch", bound)
    monkeypatch.setattr(sys.modules["munch"], "Munch", bound)
    read = p._deserialize_params(types, stored)
    assert read == expected and type(read) is type(read.a) is type(read.a.l[0]) is type(expected)
    assert read.a is not stored["a"]


def test_stored_polygon_without_points_round_trips():
    types = {"g": {"type": "geo_polygon"}, "gs": {"type": "geo_multi_polygon"}}
    stored = {"g": [], "gs": [[]]}
    read = p._deserialize_params(types, stored)
    assert type(read.g) is GeoPolygon and read.g.points == []
    assert p._serialize_params(read) == stored


def deep(levels, leaf):
    value = leaf
    for _ in range(levels):
        value = [value]
    return value


@pytest.mark.parametrize("function", [lambda v: p._serialize_params({"v": v}),
                                      lambda v: p._deserialize_params({}, {"v": v}),
                                      lambda v: p._deserialize_params(None, {"v": v})])
def test_too_deep_params_raise_instead_of_crashing(function):
    with pytest.raises(RecursionError):
        function(deep(sys.getrecursionlimit() * 20, 1))


class Growing(GeoPoint):
    """A point whose stored form, once read, adds a key to the mapping it sits in."""

    def __getattribute__(self, name):
        if name == "lat":
            self.mapping["more"] = 1
        return super().__getattribute__(name)


@pytest.mark.parametrize("shape", ["top level", "munch", "nested"])
def test_a_dict_changed_while_walked_raises_as_its_iteration_does(shape):
    point = Growing(1, 2)
    point.mapping = {"g": point, "h": 1} if shape != "munch" else Munch(g=point, h=1)
    params = {"x": 1, "inner": point.mapping} if shape == "nested" else point.mapping
    with pytest.raises(RuntimeError, match="^dictionary changed size during iteration$"):
        p._serialize_params(params)


def test_cyclic_params_raise_instead_of_crashing():
    cycle = []
    cycle.append(cycle)
    with pytest.raises(RecursionError):
        p._serialize_params({"v": cycle})


# --- Deserialisation


def test_without_param_types_nothing_is_converted_and_nothing_copied():
    leaf = object()
    params = {"a": {"b": 1}, "d": "2024-03-05", "o": [leaf]}
    result = p._deserialize_params(None, params)
    assert type(result) is Munch and type(result.a) is Munch and result.a.b == 1 and result.d == "2024-03-05"
    assert result.o[0] is leaf
    assert p._deserialize_params({}, params).o[0] is not leaf  # converted params come from a deep copy


def test_munchified_shape():
    params = {"a": [{"b": (1, {"c": 2})}], "t": (), "e": {}, 1: 2.5}
    for types in (None, {}):
        result = p._deserialize_params(types, params)
        assert result == params
        assert type(result.a[0]) is Munch and type(result.a[0].b) is tuple and type(result.a[0].b[1]) is Munch
        assert list(result) == ["a", "t", "e", 1]


class Keyed(collections.OrderedDict):
    pass


def unusual_params():
    shared = {"x": [1]}
    cycle = []
    cycle.append(cycle)
    return {"shared": shared, "again": shared, "od": Keyed(b=1), "cycle": cycle, "obj": datetime.date(2024, 1, 2),
            "list": collections.UserList([1, {"y": 2}]), "tuple": (shared, [shared["x"]])}


@pytest.mark.parametrize("types", [None, {}])
def test_unusual_params_get_the_library_treatment(types):
    # Subclasses, shared and cyclic containers take munch's and the copy module's own course.
    params = unusual_params()
    expected = munchify(params if types is None else copy.deepcopy(params))
    result = p._deserialize_params(types, params)
    assert repr(result) == repr(expected)
    assert (result.shared is result.again) == (expected.shared is expected.again)


@pytest.mark.parametrize("enabled", [True, False])
def test_garbage_collection_is_left_as_found(enabled):
    was = gc.isenabled()
    (gc.enable if enabled else gc.disable)()
    try:
        assert p._deserialize_params({}, {"a": [{"b": 1}]}) == {"a": [{"b": 1}]}
        assert gc.isenabled() is enabled
        with pytest.raises(RecursionError):
            p._deserialize_params({}, {"v": deep(sys.getrecursionlimit() * 20, 1)})
        assert gc.isenabled() is enabled
    finally:
        (gc.enable if was else gc.disable)()


def test_serialize_params_builds_its_tree_without_collections_and_leaves_the_collector_as_found():
    collections_seen = []

    def seen(phase, info):
        if phase == "start":
            collections_seen.append(info["generation"])

    params = {"rows": [{"depth": float(i), "point": [i, {"x": i}]} for i in range(2000)]}
    threshold = gc.get_threshold()
    gc.set_threshold(10)
    gc.callbacks.append(seen)
    try:
        collections_seen.clear()
        stored = p._serialize_params(params)
        during = len(collections_seen)  # read before anything else is made
        assert during == 0 and gc.isenabled()
        with pytest.raises(RecursionError):
            p._serialize_params({"v": deep(sys.getrecursionlimit() * 20, 1)})
        assert gc.isenabled()
    finally:
        gc.callbacks.remove(seen)
        gc.set_threshold(*threshold)
    assert stored == params


def test_munchify_is_looked_up_when_called(monkeypatch):
    calls = []

    def recording(value):
        calls.append(value)
        return munchify(value)

    monkeypatch.setattr(p, "munchify", recording)
    params = {"a": {"b": 1}}
    assert p._deserialize_params(None, params) == params and calls == [params]


@pytest.mark.parametrize("types", [None, {}, {"a.b": {"type": "date"}}])
def test_munchify_patched_after_a_call_is_the_one_called(monkeypatch, types):
    params = {"a": {"b": "2024-01-02"}}
    first = p._deserialize_params(types, params)
    calls = []

    def recording(value):
        calls.append(copy.deepcopy(value))
        return munchify(value)

    monkeypatch.setattr(p, "munchify", recording)
    assert p._deserialize_params(types, params) == first and calls == [first]


def test_dates_by_their_type():
    params = {"tab": {"d": "2024-03-05", "e": "5 March", "n": "2024-03-05"}}
    types = {"tab.d": {"type": "date"}, "tab.e": {"type": "date"}, "tab.n": {"type": "number"}}
    result = p._deserialize_params(types, params)
    assert result.tab == {"d": datetime.date(2024, 3, 5), "e": None, "n": "2024-03-05"}


@pytest.mark.parametrize("types, params", [
    ({"a": {"type": "date"}}, {"a": {"day": 5}, "n": {"m": 1}}),
    ({"rows": {"type": "DynamicArray", "sub_types": {"d": {"type": "date"}}}}, {"rows": [{"d": {"day": 5}}]}),
], ids=["at a path", "in a row"])
def test_a_converter_is_handed_the_copy_before_munchify(types, params):
    # The copy is converted first and munchified afterwards: strptime meets the mapping, not a Munch.
    with pytest.raises(TypeError, match=r"^strptime\(\) argument 1 must be str, not dict$"):
        p._deserialize_params(types, params)
    # Stored as a Munch, the copy holds a Munch.
    with pytest.raises(TypeError, match=r"^strptime\(\) argument 1 must be str, not Munch$"):
        p._deserialize_params({"a": {"type": "date"}}, {"a": Munch(day=5)})


@pytest.mark.parametrize("kind", ["number", "text", "numeric", "checkbox", "DynamicArrayX", "toggle"])
def test_types_without_converter_keep_the_value(kind):
    assert p._deserialize_params({"a": {"type": kind}}, {"a": "2024-03-05"}) == {"a": "2024-03-05"}


def test_paths_are_visited_only_when_named_and_present():
    result = p._deserialize_params({"x.d": {"type": "date"}, "y": {"type": "date"}}, {"x": {"e": "2024-03-05"}})
    assert result == {"x": {"e": "2024-03-05"}}


def test_entities_and_files_through_the_given_client(api):
    types = {"e": {"type": "generic_entity"}, "c": {"type": "child_entity"}, "none": {"type": "sibling_entity"},
             "es": {"type": "multi_generic_entity"}, "f": {"type": "file"}, "fs": {"type": "multi_file"}}
    result = p._deserialize_params(types, {"e": 42, "c": 43, "none": None, "es": [1, 2], "f": 7, "fs": [8]}, api)
    assert [type(result[k]) for k in ("e", "c")] == [entiqa.Entity, entiqa.Entity]
    assert (result.e.id, result.c.id, result.none) == (42, 43, None)
    assert [e.id for e in result.es] == [1, 2] and result.e._api is api
    assert (result.f._source_id, result.f._api, result.fs[0]._source_id) == (7, api, 8)


def test_geographic_objects():
    point = {"lat": 52.1, "lon": 4.3}
    types = {"p": {"type": "geo_point"}, "l": {"type": "geo_polyline"}, "g": {"type": "geo_polygon"},
             "ps": {"type": "geo_multi_point"}}
    result = p._deserialize_params(types, {"p": point, "l": [point, point], "g": [point, point, point, point],
                                           "ps": [point]})
    assert (type(result.p), result.p.lat, result.p.lon) == (GeoPoint, 52.1, 4.3)
    assert (type(result.l), type(result.g), [type(x) for x in result.ps]) == (GeoPolyline, GeoPolygon, [GeoPoint])
    # Stored again, they give what was stored.
    assert p._serialize_params(result) == {"p": point, "l": [point, point], "g": [point] * 4, "ps": [point]}


@pytest.mark.parametrize("kind", ["DynamicArray", "table"])
def test_rows_are_converted_one_level_deep(kind):
    params = {"layers": [{"d": "2024-03-05", "n": 1}, {"n": 2}, {"d": "2024-01-01", "inner": [{"d": "x"}]}]}
    types = {"layers": {"type": kind, "sub_types": {"d": {"type": "date"}, "n": {"type": "number"},
                                                    "inner": {"type": "DynamicArray"}}}}
    result = p._deserialize_params(types, params)
    assert result.layers == [{"d": datetime.date(2024, 3, 5), "n": 1}, {"n": 2},
                             {"d": datetime.date(2024, 1, 1), "inner": [{"d": "x"}]}]
    assert type(result.layers[1]) is Munch


def test_row_types_without_type_leave_rows_as_stored():
    params = {"t": [{"d": "2024-03-05"}]}
    assert p._deserialize_params({"t": {"type": "table", "sub_types": {"d": {}}}}, params) == params


def test_params_are_never_changed():
    params = {"t": [{"d": "2024-03-05"}], "d": "2024-03-05", "g": {"lat": 1, "lon": 2}}
    before = copy.deepcopy(params)
    rows = params["t"]
    p._deserialize_params({"t": {"type": "table", "sub_types": {"d": {"type": "date"}}}, "d": {"type": "date"},
                           "g": {"type": "geo_point"}}, params)
    assert params == before and params["t"] is rows


def test_converter_key_and_attribute_errors_are_dropped():
    # A point without "lon" fails in its converter with KeyError: the value stays as stored.
    params = {"p": {"lat": 1}, "rows": [{"p": {"lat": 1}}, {"p": {"lat": 1, "lon": 2}}]}
    types = {"p": {"type": "geo_point"}, "rows": {"type": "DynamicArray", "sub_types": {"p": {"type": "geo_point"}}}}
    result = p._deserialize_params(types, params)
    assert result.p == {"lat": 1} and result.rows[0].p == {"lat": 1} and type(result.rows[1].p) is GeoPoint


@pytest.mark.parametrize(
    "types, params, error",
    [
        ({"a": {}}, {"a": 1}, KeyError),
        ({"a": {"type": "DynamicArray"}}, {"a": []}, KeyError),
        ({"a": {"type": "table", "sub_types": None}}, {"a": []}, AttributeError),
        ({"a": {"type": "table", "sub_types": {"d": {"type": "date"}}}}, {"a": None}, TypeError),
        ({"a": {"type": "table", "sub_types": {"d": {"type": "date"}}}}, {"a": [5]}, TypeError),
        ({"a": {"type": "generic_entity"}}, {"a": "42"}, TypeError),
        ({"a": {"type": "multi_file"}}, {"a": None}, TypeError),
        ({"a": {"type": "date"}}, {"a": 20240305}, TypeError),
    ],
)
def test_failures_that_end_the_call(types, params, error):
    before = copy.deepcopy(params)
    with pytest.raises(error):
        p._deserialize_params(types, params)
    assert params == before


def test_empty_sub_types_never_read_the_rows():
    assert p._deserialize_params({"a": {"type": "DynamicArray", "sub_types": {}}}, {"a": None}) == {"a": None}


def test_api_defaults_to_none():
    assert p._deserialize_params({"f": {"type": "file"}}, {"f": 3}).f._api is None


# --- Summary


def test_summary_keeps_values_only():
    summary = {"total": {"value": 3, "label": "Total"}, "empty": {"label": "x"}}
    result = p._deserialize_summary(summary)
    assert type(result) is Munch and result.total == {"value": 3} and type(result.total) is dict
    assert result.empty == {} and p._deserialize_summary({}) == Munch()
    assert summary["total"] == {"value": 3, "label": "Total"}


@pytest.mark.parametrize("summary, error", [(Munch(), TypeError), (None, AttributeError), ({"a": 1}, AttributeError)])
def test_summary_failures(summary, error):
    with pytest.raises(error):
        p._deserialize_summary(summary)
