"""Stored params deserialised with an app's converters and path functions, held to the same steps in plain Python.

An app's field class in the element-type table, a patched converter, or a patched `_get_key_recursive` or
`_set_key_recursive` is handed what the plain steps hand it: values of a plain deep copy, munchified only at the
end; the same calls in the same order, the same result, the same errors.
"""
import copy

import pytest
from munch import munchify

from tessam import parametrization as p
from tessam.errors import _ParamNotFoundError

CALLS = []


def deserialize_as_written(param_types, params, api=None):
    """_deserialize_params as its steps say, each helper read from the module when it is called."""
    if param_types is None:
        return munchify(params)
    params = copy.deepcopy(params)

    def convert(tree, key, kind, value):
        try:
            converted = p._FIELD_TYPE_MAPPING[kind]._deserialize_param(value, api)
            p._set_key_recursive(tree, key, converted)
        except (KeyError, AttributeError):
            pass

    for key, record in param_types.items():
        try:
            value = p._get_key_recursive(params, key)
        except _ParamNotFoundError:
            continue
        kind = record["type"]
        if kind == p.DynamicArray._type or kind == p.Table._type:
            for row_key, row_record in record["sub_types"].items():
                for row in value:
                    try:
                        row_value = p._get_key_recursive(row, row_key)
                    except _ParamNotFoundError:
                        continue
                    try:
                        row_kind = row_record["type"]
                    except (KeyError, AttributeError):
                        continue
                    convert(row, row_key, row_kind, row_value)
        else:
            convert(params, key, kind, value)
    return munchify(params)


def kinds(value):
    """The value with the type of every container spelled out."""
    if isinstance(value, dict):
        return type(value).__name__, {k: kinds(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return type(value).__name__, [kinds(v) for v in value]
    if type(value).__repr__ is object.__repr__:  # a polyline: told by its stored form
        return type(value).__name__, repr(p._serialize_params({"v": value})["v"])
    return type(value).__name__, repr(value)


def record(name, value):
    CALLS.append((name, kinds(value)))


class TaggedPoint(p.GeoPointField):
    """An app's point field: it keeps what it is handed and marks it."""

    @staticmethod
    def _deserialize_param(value, api=None):
        record("point", value)
        if value.get("lat") == 0:
            raise KeyError("no point at the equator")
        value["seen"] = True
        return value


def line_converter(value, api=None):
    record("line", value)
    if len(value) == 1:
        raise AttributeError("a line needs two points")
    return [value, {"wrapped": value[0]}]


def spied_get(original):
    def get(params, key):
        record(f"get {key}", params)
        return original(params, key)
    return get


def spied_set(original):
    def set_(params, key, value):
        record(f"set {key}", value)
        if key == "refused":
            raise AttributeError("read-only")
        return original(params, key, value)
    return set_


TYPES = {
    "point": {"type": "geo_point"}, "tab.d": {"type": "date"}, "tab.p": {"type": "geo_point"},
    "missing": {"type": "date"}, "refused": {"type": "date"}, "equator": {"type": "geo_point"},
    "rows": {"type": "DynamicArray", "sub_types": {"p": {"type": "geo_point"}, "d": {"type": "date"}, "n": {}}},
    "table": {"type": "table", "sub_types": {"when": {"type": "date"}, "line": {"type": "geo_polyline"}}},
    "line": {"type": "geo_polyline"}, "short": {"type": "geo_polyline"},
}


def stored():
    return {"point": {"lat": 1, "lon": 2, "nested": {"a": [1, {"b": 2}]}}, "tab": {"d": "2024-03-05",
            "p": {"lat": 3, "lon": 4}}, "refused": "2024-01-01", "equator": {"lat": 0, "lon": 5},
            "rows": [{"p": {"lat": 5, "lon": 6}, "d": "2024-02-02", "n": 1}, {"n": 2}],
            "table": [{"when": "2023-12-31"}, {"when": "x", "line": [{"lat": 1, "lon": 1}, {"lat": 2, "lon": 2}]}],
            "line": [{"lat": 1, "lon": 1}, {"lat": 2, "lon": 2}], "short": [{"lat": 1, "lon": 1}],
            "untyped": {"z": [{"w": 1}]}}


REPLACED = {
    "an app's field class in the table": lambda patch: patch.setitem(p._FIELD_TYPE_MAPPING, "geo_point", TaggedPoint),
    "a patched converter": lambda patch: patch.setattr(p.GeoPolylineField, "_deserialize_param",
                                                       staticmethod(line_converter)),
    "a patched _get_key_recursive": lambda patch: patch.setattr(p, "_get_key_recursive",
                                                               spied_get(p._get_key_recursive)),
    "a patched _set_key_recursive": lambda patch: patch.setattr(p, "_set_key_recursive",
                                                               spied_set(p._set_key_recursive)),
}


@pytest.mark.parametrize("replaced", [[name] for name in REPLACED] + [list(REPLACED)],
                         ids=list(REPLACED) + ["all of them"])
def test_app_code_is_handed_what_the_plain_steps_hand_it(monkeypatch, replaced):
    for name in replaced:
        REPLACED[name](monkeypatch)
    outcomes = []
    for deserialize in (p._deserialize_params, deserialize_as_written):
        params = stored()
        CALLS.clear()
        result = deserialize(TYPES, params)
        outcomes.append((kinds(result), list(CALLS)))
        assert params == stored()
    assert outcomes[0] == outcomes[1]
    assert outcomes[0][1]
    # What an app is handed is the plain copy: dicts, not the Munches of the result.
    handed = repr(outcomes[0][1])
    assert "'Munch'" not in handed


@pytest.mark.parametrize("replaced", list(REPLACED))
def test_app_code_replaced_after_a_call_is_handed_what_the_plain_steps_hand_it(monkeypatch, replaced):
    # The module's own code has answered a call first: what it found then is not taken for what holds now.
    plain = p._deserialize_params(TYPES, stored())
    REPLACED[replaced](monkeypatch)
    outcomes = []
    for deserialize in (p._deserialize_params, deserialize_as_written):
        CALLS.clear()
        outcomes.append((kinds(deserialize(TYPES, stored())), list(CALLS)))
    assert outcomes[0] == outcomes[1]
    assert outcomes[0][1] and "'Munch'" not in repr(outcomes[0][1])
    monkeypatch.undo()
    assert kinds(p._deserialize_params(TYPES, stored())) == kinds(plain)


def changing(types, change):
    """An app's date field whose converter changes the element types while they are walked."""
    class Changing(p.DateField):
        @staticmethod
        def _deserialize_param(value, api=None):
            change(types)
            return value

    return Changing


@pytest.mark.parametrize("change", [
    lambda types: types.setdefault("added", {"type": "date"}),
    lambda types: types.pop("a", None) is not None and types.setdefault("c", {"type": "date"}),
    lambda types: types.update(a={"type": "number"}),
], ids=["a type added", "a type walked replaced by another", "a record replaced"])
def test_element_types_changed_while_walked_fail_as_their_iteration_does(monkeypatch, change):
    outcomes = []
    for deserialize in (p._deserialize_params, deserialize_as_written):
        types = {"a": {"type": "date"}, "b": {"type": "date"}}
        monkeypatch.setitem(p._FIELD_TYPE_MAPPING, "date", changing(types, change))
        try:
            outcomes.append(("gives", kinds(deserialize(types, {"a": "2024-01-02", "b": "x", "c": "y"}))))
        except RuntimeError as error:
            outcomes.append(("raises", str(error)))
    assert outcomes[0] == outcomes[1]


def test_an_apps_converter_sees_dicts_and_the_result_is_munchified(monkeypatch):
    monkeypatch.setitem(p._FIELD_TYPE_MAPPING, "geo_point", TaggedPoint)
    CALLS.clear()
    result = p._deserialize_params({"point": {"type": "geo_point"}}, {"point": {"lat": 1, "lon": 2, "in": {"a": 1}}})
    assert CALLS == [("point", ("dict", {"lat": ("int", "1"), "lon": ("int", "2"),
                                         "in": ("dict", {"a": ("int", "1")})}))]
    assert kinds(result) == kinds(munchify({"point": {"lat": 1, "lon": 2, "in": {"a": 1}, "seen": True}}))


@pytest.mark.parametrize("failing, error", [
    (lambda params, key: 1 / 0, ZeroDivisionError),
    (lambda params, key: (_ for _ in ()).throw(_ParamNotFoundError(key)), None),
])
def test_a_patched_get_key_recursive_decides_what_is_found(monkeypatch, failing, error):
    monkeypatch.setattr(p, "_get_key_recursive", failing)
    for deserialize in (p._deserialize_params, deserialize_as_written):
        if error is None:
            assert deserialize(TYPES, stored()) == munchify(stored())
        else:
            with pytest.raises(error):
                deserialize(TYPES, stored())
