"""Storing and restoring a large params set: the compiled params functions beside the same rules in plain Python.

Run by hand, after installing the package:

    python benchmarks/params_benchmark.py [--rows 10000] [--samples 1000000] [--repeat 3]

The params hold a dynamic array of rows of mixed fields, a numpy array of floats and nested groups. Each side runs
the same rules (the plain side calls the same field converters); the plain side is written as a good Python
developer would: exact-type fast paths, `x != x` as the NaN test, numpy on whole arrays (NaN to None on the
array), and one pass that copies the stored tree into Munches, with copy.deepcopy and munchify left for anything
unusual. The script checks that both give the same result, then prints the best time of a few runs and the peak
memory each side allocates on top of its input.
"""
import argparse
import copy
import datetime
import gc
import sys
import time
import tracemalloc

import numpy as np
from munch import Munch, munchify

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
        stored = data.astype(object)
        stored[missing] = None
        return stored.tolist()
    if data.dtype.kind in _NUMERIC_KINDS:
        return data.tolist()
    return None


def _serialize_unusual(data, serialize):
    """The general rules, in their order, for everything the fast paths leave."""
    if isinstance(data, list):
        return [serialize(item) for item in data]
    if isinstance(data, tuple):
        return [serialize(item) for item in data]
    if isinstance(data, dict):
        return {key: serialize(value) for key, value in data.items()}
    if isinstance(data, np.ndarray):
        if type(data) is np.ndarray and data.ndim > 0:
            stored = _stored_array(data)
            if stored is not None:
                return stored
        return serialize(data.tolist())
    if isinstance(data, np.floating):
        return float(data)
    if isinstance(data, np.integer):
        return int(data)
    if isinstance(data, (datetime.datetime, datetime.date)):
        return data.isoformat()
    if isinstance(data, GeoPoint):
        return serialize(form.GeoPointField._serialize_param(data))
    if isinstance(data, GeoPolyline):
        return serialize(form.GeoPolylineField._serialize_param(data))
    if isinstance(data, GeoPolygon):
        return serialize(form.GeoPolygonField._serialize_param(data))
    if isinstance(data, entiqa.Entity):
        return form._EntityOptionField._serialize_param(data)
    if isinstance(data, entiqa.FileResource):
        return form.FileField._serialize_param(data)
    try:
        if np.isnan(data).any():
            return None
    except TypeError:
        pass
    return data


def serialize_params(params):
    def serialize(data):
        kind = type(data)
        if kind is float:
            return None if data != data else data
        if kind in _KEPT:
            return data
        if kind is list or kind is tuple:
            return [serialize(item) for item in data]
        if kind is dict or kind is Munch:
            return {key: serialize(value) for key, value in data.items()}
        return _serialize_unusual(data, serialize)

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


def best_time(function, repeat):
    times = []
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times)


def peak_memory(function):
    """Bytes allocated at the peak of one call, on top of what was allocated before it."""
    gc.collect()
    tracemalloc.start()
    try:
        before, _ = tracemalloc.get_traced_memory()
        tracemalloc.reset_peak()
        result = function()
        _, peak = tracemalloc.get_traced_memory()
        del result
    finally:
        tracemalloc.stop()
    return peak - before


def comparable(value):
    """Stored form of deserialised params: objects are compared by what they store."""
    return form._serialize_params(value)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=10_000)
    parser.add_argument("--samples", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=3)
    options = parser.parse_args(argv)

    api = entiqa._API("token", "http://127.0.0.1:9/api/")
    params = large_params(options.rows, options.samples, api)
    stored = form._serialize_params(params)
    types = param_types()

    plain_stored = serialize_params(params)
    assert repr(plain_stored) == repr(stored), "the two sides store the params differently"
    compiled_back = form._deserialize_params(types, stored, api)
    plain_back = deserialize_params(types, stored, api)
    assert repr(comparable(compiled_back)) == repr(comparable(plain_back)), "the two sides restore differently"
    assert type(compiled_back.layers[0].date) is datetime.date and type(compiled_back.layers[0].point) is GeoPoint

    cases = [
        ("_serialize_params", lambda: form._serialize_params(params), lambda: serialize_params(params)),
        ("_deserialize_params", lambda: form._deserialize_params(types, stored, api),
         lambda: deserialize_params(types, stored, api)),
    ]
    print(f"params: {options.rows} rows of {len(params['layers'][0])} fields, {options.samples} floats, "
          f"nested groups; Python {sys.version.split()[0]}, numpy {np.__version__}")
    print(f"{'function':<22}{'compiled s':>12}{'plain s':>10}{'speed-up':>10}"
          f"{'compiled MB':>13}{'plain MB':>10}{'memory':>8}")
    for name, compiled, plain in cases:
        compiled_time, plain_time = best_time(compiled, options.repeat), best_time(plain, options.repeat)
        compiled_peak, plain_peak = peak_memory(compiled), peak_memory(plain)
        print(f"{name:<22}{compiled_time:>12.3f}{plain_time:>10.3f}{plain_time / compiled_time:>9.1f}x"
              f"{compiled_peak / 1e6:>13.1f}{plain_peak / 1e6:>10.1f}{compiled_peak / plain_peak:>7.2f}x")


if __name__ == "__main__":
    main()
