"""Storing and restoring a large params set: the compiled params functions beside the same rules in plain Python.

Run by hand, after installing the package:

    python benchmarks/params_benchmark.py [--rows 10000] [--samples 1000000] [--repeat 3] [--factors 1 2 4 8 16]

The params hold a dynamic array of rows of mixed fields, a numpy array of floats and nested groups. Each side runs
the same rules (the plain side calls the same field converters); the plain side is written as a good Python
developer would: exact-type fast paths, `x != x` as the NaN test, the rule for any other value found once per type
(a subclass test of the type in the rules' order, remembered in a dict kept across calls) instead of an isinstance
chain per value, numpy on whole arrays (a flat array's floats made by one tolist, then None set at its NaNs'
places; NaN to None on the array for the others), and one pass that copies the stored tree into Munches, with
copy.deepcopy and munchify left for anything unusual. The factors scale rows and floats together, the largest
being --rows and --samples. The script checks that both give the same result at every size, then prints the best
time of a few runs of each side, interleaved, the speed-up (plain over compiled), the growth of each side's time
from the first size, and the rise of the peak resident size of a fresh process per side that holds the params and
does the work once (tracemalloc does not see the C++ side's buffers).
"""
import argparse
import copy
import datetime
import pathlib
import sys

import numpy as np
from munch import Munch, munchify

from measure import FACTORS, growth, serve_fresh

from tessam import entiqa
from tessam import parametrization as form
from tessam.errors import _ParamNotFoundError
from tessam.geometry import GeoPoint, GeoPolygon, GeoPolyline

# --- The rules, written plainly, as a good Python developer would: exact types first, the usual cases in one
# pass, numpy on whole arrays, and the general rules only for what is unusual.

_KEPT = {int, bool, str, type(None)}
_NUMERIC_KINDS = {"b", "i", "u"}


def _stored_array(data):
    """The stored form of a numpy array: its nested lists, with null for each NaN."""
    if data.dtype.kind == "f":
        if data.dtype.itemsize != 8 and data.dtype.itemsize != 4:
            return None
        missing = np.isnan(data)
        if not missing.any():
            return data.tolist()
        if data.ndim == 1:  # the floats made once, the NaNs' places then set to None
            stored = data.tolist()
            for i in np.flatnonzero(missing).tolist():
                stored[i] = None
            return stored
        stored = data.astype(object)
        stored[missing] = None
        return stored.tolist()
    if data.dtype.kind in _NUMERIC_KINDS:
        return data.tolist()
    return None


def _array(data, serialize):
    if type(data) is np.ndarray and data.ndim > 0:
        stored = _stored_array(data)
        if stored is not None:
            return stored
    return serialize(data.tolist())


def _floating(data, serialize):
    value = float(data)
    return None if value != value else value  # a NaN is stored as null, as a float's is


def _unless_nan(data, serialize):
    try:
        if np.isnan(data).any():
            return None
    except TypeError:
        pass
    return data


def _rule_of(kind):
    """The rule for values of a type, the first of the rules in their order whose class the type is a subclass
    of: the same for every value of the type, so it is looked up once per type."""
    rules = (
        (list, lambda data, serialize: [serialize(item) for item in data]),
        (tuple, lambda data, serialize: [serialize(item) for item in data]),
        (dict, lambda data, serialize: {key: serialize(value) for key, value in data.items()}),
        (np.ndarray, _array),
        (np.floating, _floating),
        (np.integer, lambda data, serialize: int(data)),
        ((datetime.datetime, datetime.date), lambda data, serialize: data.isoformat()),
        (GeoPoint, lambda data, serialize: serialize(form.GeoPointField._serialize_param(data))),
        (GeoPolyline, lambda data, serialize: serialize(form.GeoPolylineField._serialize_param(data))),
        (GeoPolygon, lambda data, serialize: serialize(form.GeoPolygonField._serialize_param(data))),
        (entiqa.Entity, lambda data, serialize: form._EntityOptionField._serialize_param(data)),
        (entiqa.FileResource, lambda data, serialize: form.FileField._serialize_param(data)),
    )
    return next((rule for classes, rule in rules if issubclass(kind, classes)), _unless_nan)


_RULES = {}  # the rule of each type met, found once


def serialize_params(params):
    """The stored form: exact built-in types first, then the rule of the value's type, found once per type
    (the classes tested have no __instancecheck__ of their own, so a subclass test per type is the
    isinstance chain per value)."""
    rules = _RULES

    def serialize(data, _KEPT=_KEPT):
        kind = type(data)
        if kind is float:
            return None if data != data else data
        if kind in _KEPT:
            return data
        if kind is list or kind is tuple:
            return [serialize(item) for item in data]
        if kind is dict or kind is Munch:
            return {key: serialize(value) for key, value in data.items()}
        rule = rules.get(kind)
        if rule is None:
            rule = rules[kind] = _rule_of(kind)
        return rule(data, serialize)

    return {key: serialize(value) for key, value in params.items()}


class _Unusual(Exception):
    """Raised by the one-pass copy for what only copy.deepcopy and munchify handle alike."""


_SCALARS = {int, float, str, bool, type(None), bytes, complex}


def copy_into_munch(params):
    """`munchify(copy.deepcopy(params))` in one pass, for plain trees of dicts, lists and JSON scalars."""
    seen = set()

    def copied(data):
        kind = type(data)
        if kind in _SCALARS:
            return data
        if id(data) in seen:
            raise _Unusual  # shared or cyclic: deepcopy and munchify keep the sharing
        seen.add(id(data))
        if kind is dict or kind is Munch:
            made = Munch()
            for key, value in data.items():
                if type(key) not in _SCALARS:
                    raise _Unusual
                made[key] = copied(value)
            return made
        if kind is list:
            return [copied(item) for item in data]
        raise _Unusual

    try:
        return copied(params)
    except _Unusual:
        return munchify(copy.deepcopy(params))


def get_key(params, key):
    value = params
    try:
        for part in key.split("."):
            value = value[part]
        return value
    except KeyError:
        if key in params:
            return params[key]
        raise _ParamNotFoundError(key) from None


def set_key(params, key, value):
    parts = key.split(".")
    try:
        target = params
        for part in parts[:-1]:
            target = target[part]
        target[parts[-1]] = value
    except KeyError:
        if key in params:
            params[key] = value


def deserialize_params(param_types, params, api=None):
    if param_types is None:
        return munchify(params)
    # The converted objects are no mappings or lists, so converting after munchifying gives the same tree.
    tree = copy_into_munch(params)
    for path, record in param_types.items():
        try:
            value = get_key(tree, path)
        except _ParamNotFoundError:
            continue
        kind = record["type"]
        if kind in (form.DynamicArray._type, form.Table._type):
            for row_key, row_record in record["sub_types"].items():
                for row in value:
                    try:
                        row_value = get_key(row, row_key)
                    except _ParamNotFoundError:
                        continue
                    field = form._FIELD_TYPE_MAPPING.get(row_record["type"])
                    if field is not None:
                        try:
                            set_key(row, row_key, field._deserialize_param(row_value, api))
                        except (KeyError, AttributeError):
                            pass
        else:
            field = form._FIELD_TYPE_MAPPING.get(kind)
            if field is not None:
                try:
                    set_key(tree, path, field._deserialize_param(value, api))
                except (KeyError, AttributeError):
                    pass
    return tree


# --- A large params set


def large_params(rows, samples, api):
    random = np.random.default_rng(7)
    signal = random.normal(size=samples)
    signal[::1000] = np.nan
    layers = []
    for i in range(rows):
        layers.append({
            "depth": float(i) / 4,
            "count": np.int64(i % 17),
            "ratio": np.float64(i / rows) if i % 50 else np.float64("nan"),
            "name": f"layer {i}",
            "on": i % 2 == 0,
            "material": ("sand", "clay", "peat")[i % 3],
            "date": datetime.date(2020, 1, 1) + datetime.timedelta(days=i % 1000),
            "point": GeoPoint(52.0 + i * 1e-5, 4.3 + i * 1e-5),
            "soil": api.get_entity(1000 + i),
            "cpt": entiqa.FileResource(5000 + i, api),
            "extra": None,
        })
    outline = GeoPolygon(*(GeoPoint(52.0 + k * 1e-3, 4.3 - k * 1e-3) for k in range(50)))
    return {
        "project": {
            "site": {
                "name_of_site": "Harbour",
                "survey": datetime.date(2024, 3, 5),
                "started": datetime.datetime(2024, 3, 5, 14, 30),
                "outline": outline,
                "route": GeoPolyline(*(GeoPoint(52.0, 4.3 + k * 1e-3) for k in range(20))),
                "levels": (0.0, -2.5, float("nan")),
                "owner": api.get_entity(12),
            },
            "notes": "A benchmark project",
        },
        "layers": layers,
        "signal": signal,
        "matrix": random.normal(size=(100, 100)),
    }


def param_types():
    return {
        "project.site.survey": {"type": "date"},
        "project.site.outline": {"type": "geo_polygon"},
        "project.site.route": {"type": "geo_polyline"},
        "project.site.owner": {"type": "generic_entity"},
        "project.notes": {"type": "text"},
        "layers": {"type": "DynamicArray", "sub_types": {
            "depth": {"type": "number"}, "date": {"type": "date"}, "point": {"type": "geo_point"},
            "soil": {"type": "generic_entity"}, "cpt": {"type": "file"}, "material": {"type": "autocomplete"}}},
        "signal": {"type": "number"},
    }


# --- Measuring


def comparable(value):
    """Stored form of deserialised params: objects are compared by what they store."""
    return form._serialize_params(value)


def prepared(rows, samples):
    """The params, their stored form and the calls of both sides on them."""
    api = entiqa._API("token", "http://127.0.0.1:9/api/")
    params = large_params(rows, samples, api)
    stored = form._serialize_params(params)
    types = param_types()
    return {"_serialize_params": (lambda: form._serialize_params(params), lambda: serialize_params(params)),
            "_deserialize_params": (lambda: form._deserialize_params(types, stored, api),
                                    lambda: deserialize_params(types, stored, api))}


LARGEST = {"rows": 10_000, "samples": 1_000_000, "factor": 16}


def case(work, same):
    def make(factor):
        share = factor / LARGEST["factor"]
        rows, samples = max(1, round(LARGEST["rows"] * share)), max(1, round(LARGEST["samples"] * share))
        compiled, plain = prepared(rows, samples)[work]
        return compiled, plain, same
    return make


CASES = {
    "_serialize_params": case("_serialize_params", lambda a, b: repr(a) == repr(b)),
    "_deserialize_params": case("_deserialize_params", lambda a, b: repr(comparable(a)) == repr(comparable(b))
                                and type(a.layers[0].date) is datetime.date and type(a.layers[0].point) is GeoPoint),
}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=LARGEST["rows"], help="rows at the largest size")
    parser.add_argument("--samples", type=int, default=LARGEST["samples"], help="floats at the largest size")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--factors", type=float, nargs="+", default=FACTORS,
                        help="sizes, the largest being --rows rows and --samples floats")
    parser.add_argument("--fresh", nargs=3, help=argparse.SUPPRESS)
    options = parser.parse_args(argv)
    LARGEST.update(rows=options.rows, samples=options.samples, factor=max(options.factors))
    if options.fresh:
        return serve_fresh(CASES, ["--fresh", *options.fresh])
    print(f"params: up to {options.rows} rows of 11 fields and {options.samples} floats, nested groups; "
          f"Python {sys.version.split()[0]}, numpy {np.__version__}")
    growth(CASES, pathlib.Path(__file__), options.factors, options.repeat,
           base=f"of {options.rows} rows and {options.samples} floats at {max(options.factors):g}x",
           extra=["--rows", str(options.rows), "--samples", str(options.samples), "--factors",
                  *map(str, options.factors)])


if __name__ == "__main__":
    main()
