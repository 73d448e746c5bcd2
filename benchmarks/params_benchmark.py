"""Storing and restoring a large params set: the compiled params functions beside the same rules in plain Python.

Run by hand, after installing the package:

    python benchmarks/params_benchmark.py [--rows 10000] [--samples 1000000] [--repeat 3] [--sizes 1 2 4 8 16]

The params hold a dynamic array of rows of mixed fields, a numpy array of floats and nested groups. Each side runs
the same rules (the plain side calls the same field converters); the plain side is written as a good Python
developer would: exact-type fast paths, `x != x` as the NaN test, numpy on whole arrays (NaN to None on the
array), and one pass that copies the stored tree into Munches, with copy.deepcopy and munchify left for anything
unusual. The sizes scale rows and floats together, the largest being --rows and --samples. The script checks
that both give the same result at every size, then prints the best time of a few runs and the speed-up (plain
over compiled), the growth of each side's time from the smallest to the largest size, and the peak growth of the
resident set during one call at the largest size, each side in a fresh interpreter (tracemalloc does not see the
C++ side's buffers).
"""
import argparse
import copy
import datetime
import gc
import pathlib
import subprocess
import sys
import time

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
        value = float(data)
        return None if value != value else value  # a NaN is stored as null, as a float's is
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


def comparable(value):
    """Stored form of deserialised params: objects are compared by what they store."""
    return form._serialize_params(value)


def prepared(side, rows, samples):
    """The params, their stored form and the two calls of one side."""
    api = entiqa._API("token", "http://127.0.0.1:9/api/")
    params = large_params(rows, samples, api)
    stored = form._serialize_params(params)
    types = param_types()
    if side == "compiled":
        return {"_serialize_params": lambda: form._serialize_params(params),
                "_deserialize_params": lambda: form._deserialize_params(types, stored, api)}
    return {"_serialize_params": lambda: serialize_params(params),
            "_deserialize_params": lambda: deserialize_params(types, stored, api)}


def check(rows, samples):
    api = entiqa._API("token", "http://127.0.0.1:9/api/")
    params = large_params(rows, samples, api)
    stored = form._serialize_params(params)
    types = param_types()
    plain_stored = serialize_params(params)
    assert repr(plain_stored) == repr(stored), "the two sides store the params differently"
    compiled_back = form._deserialize_params(types, stored, api)
    plain_back = deserialize_params(types, stored, api)
    assert repr(comparable(compiled_back)) == repr(comparable(plain_back)), "the two sides restore differently"
    assert type(compiled_back.layers[0].date) is datetime.date and type(compiled_back.layers[0].point) is GeoPoint


PEAK = """
import sys
sys.path.insert(0, {here!r})
from params_benchmark import prepared

def status(field):
    with open("/proc/self/status") as lines:
        return next(int(line.split()[1]) for line in lines if line.startswith(field))

call = prepared({side!r}, {rows}, {samples})[{work!r}]
before = status("VmRSS:")
with open("/proc/self/clear_refs", "w") as peak:
    peak.write("5")  # the peak resident set starts again from here
result = call()
print(status("VmHWM:") - before)
"""


def peak_kb(side, work, rows, samples):
    """Peak growth of the resident set during one call, in KB, in a fresh interpreter."""
    code = PEAK.format(here=str(pathlib.Path(__file__).resolve().parent), side=side, rows=rows, samples=samples,
                       work=work)
    return int(subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True).stdout)


WORKS = ("_serialize_params", "_deserialize_params")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=10_000, help="rows at the largest size")
    parser.add_argument("--samples", type=int, default=1_000_000, help="floats at the largest size")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--sizes", type=int, nargs="+", default=[1, 2, 4, 8, 16],
                        help="sizes, the largest being --rows rows and --samples floats")
    options = parser.parse_args(argv)
    largest = max(options.sizes)

    def scaled(size):
        return max(1, options.rows * size // largest), max(1, options.samples * size // largest)

    print(f"params: up to {options.rows} rows of 11 fields and {options.samples} floats, nested groups; "
          f"Python {sys.version.split()[0]}, numpy {np.__version__}")
    print(f"{'function':<22}{'rows':>7}{'floats':>9}{'compiled s':>12}{'plain s':>10}{'speed-up':>10}")
    times = {}
    for size in options.sizes:
        rows, samples = scaled(size)
        check(rows, samples)
        compiled, plain = prepared("compiled", rows, samples), prepared("plain", rows, samples)
        for work in WORKS:
            compiled_time, plain_time = best_time(compiled[work], options.repeat), best_time(plain[work], options.repeat)
            times[work, size] = compiled_time, plain_time
            print(f"{work:<22}{rows:>7}{samples:>9}{compiled_time:>12.4f}{plain_time:>10.4f}"
                  f"{plain_time / compiled_time:>9.2f}x", flush=True)
        del compiled, plain
    low = min(options.sizes)
    if largest > low:
        print(f"\ngrowth from size {low} to {largest} ({largest // low}x the params): time at {largest} over time "
              f"at {low}")
        for work in WORKS:
            (c1, p1), (c2, p2) = times[work, low], times[work, largest]
            print(f"{work:<22}compiled {c2 / c1:6.1f}x   plain {p2 / p1:6.1f}x")
    rows, samples = scaled(largest)
    print(f"\npeak resident growth of one call at {rows} rows and {samples} floats, each side in a fresh "
          f"interpreter (MB)")
    for work in WORKS:
        compiled_kb = peak_kb("compiled", work, rows, samples)
        plain_kb = peak_kb("plain", work, rows, samples)
        print(f"{work:<22}compiled {compiled_kb / 1024:8.1f}   plain {plain_kb / 1024:8.1f}   "
              f"ratio {compiled_kb / max(plain_kb, 1):5.2f}x", flush=True)


if __name__ == "__main__":
    main()
