"""The cost of calling compiled functions: a trivial method, a property and constructors, beside the same in Python.

Run by hand, after installing the package:

    python benchmarks/calls_benchmark.py [--number 200000] [--repeat 7] [--roads 1000000]

Each statement is timed as it stands, without a call around it. Each compiled callable is put beside a Python class written as a good Python developer would write the same
rules (the same float conversions, checks and attributes). The script checks that both sides give the same
results, then prints the best time per call of a few runs and the ratio (plain over compiled: above 1 means the
compiled call is faster).

With the support library's test probe built (--config-settings=cmake.define.TESSAM_PROBE=ON), it then times the binding of
arguments alone: a compiled function whose body does nothing beside a Python function of the same signature whose
body is `pass`, for calls by position, by keyword and with most parameters left to their defaults. Then the roads that compiled
code takes to the methods and attributes of objects, each in a C++ loop: the generic road (`obj.attr(name)`,
`nb::setattr`, a bound method called) beside the short road (`get_own`, `set_own`, `Method`), on an object of a
plain class (attributes kept inline) and of an OrderedDict subclass (a dict of its own). Both roads must give the
same result; the ratio is generic over short (above 1: the short road is faster).
"""
import argparse
import sys
import time

from measure import report

from tessam import parametrization as form
from tessam import views
from tessam.geometry import GeoPoint

try:
    from tessam import _probe
except ModuleNotFoundError:
    _probe = None


class PlainDateField:
    def _specific_validation(self, value, params):
        return None


class PlainOption:
    def __init__(self, value, label=None):
        self._value = value
        self._label = str(value) if label is None else label

    @property
    def label(self):
        return self._label


class PlainMapLabel:
    def __init__(self, lat: float, lon: float, text: str, scale: float, *, fixed_size: bool = False):
        lat, lon, scale = float(lat), float(lon), float(scale)
        if text is not None and type(text) is not str:
            raise TypeError(f"Argument 'text' has incorrect type (expected str, got {type(text).__name__})")
        self._lat = lat
        self._lon = lon
        self._text = text
        self._scale = scale
        self._fixed_size = fixed_size


class PlainGeoPoint:
    def __init__(self, lat: float, lon: float):
        lat, lon = float(lat), float(lon)
        if not -90 <= lat <= 90:
            raise ValueError("Latitude should be between -90 and 90 degrees.")
        if not -180 <= lon <= 180:
            raise ValueError("Longitude should be between -180 and 180 degrees.")
        self.lat = lat
        self.lon = lon


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--number", type=int, default=200_000)
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--roads", type=int, default=1_000_000, help="operations of each road's C++ loop")
    options = parser.parse_args(argv)

    field, plain_field = form.DateField("Date"), PlainDateField()
    option, plain_option = form.OptionListElement("a", "Apple"), PlainOption("a", "Apple")
    params = {"date": None}

    assert field._specific_validation(None, params) is plain_field._specific_validation(None, params) is None
    assert option.label == plain_option.label == "Apple"
    assert vars(views.MapLabel(52, 4, "Harbour", 12)) == vars(PlainMapLabel(52, 4, "Harbour", 12))
    assert type(views.MapLabel(52, 4, "Harbour", 12)._scale) is float
    assert vars(GeoPoint(52, 4)) == vars(PlainGeoPoint(52, 4)) == {"lat": 52.0, "lon": 4.0}

    namespace = dict(globals(), field=field, plain_field=plain_field, option=option, plain_option=plain_option,
                     params=params, MapLabel=views.MapLabel)
    statements = [
        ("trivial method (self, a, b)", "field._specific_validation(None, params)",
         "plain_field._specific_validation(None, params)"),
        ("property", "option.label", "plain_option.label"),
        ("constructor MapLabel(lat, lon, t, s)", "MapLabel(52, 4, 'Harbour', 12)",
         "PlainMapLabel(52, 4, 'Harbour', 12)"),
        ("constructor GeoPoint(52, 4)", "GeoPoint(52, 4)", "PlainGeoPoint(52, 4)"),
    ]
    cases = [(name, (compiled, namespace), (plain, namespace)) for name, compiled, plain in statements]
    print(f"calls: best of {options.repeat} runs of {options.number} calls; Python {sys.version.split()[0]}")
    report(cases, options.repeat, options.number, memory=False)
    if _probe is None:
        print("binding and roads: skipped, the support probe is not built (--config-settings=cmake.define.TESSAM_PROBE=ON)")
    else:
        binding(options.number, options.repeat)
        roads(options.roads, options.repeat)


# (call kind, signature, call): a data item's constructor shape (str checks, keyword-only defaults), a float
# parameter, *args and **kwargs.
ITEM = ("(self, label: str, value, subgroup=None, *, prefix: str = '', suffix: str = '', number_of_decimals=None, "
        "status=None, status_message: str = '', explanation_label: str = '')")
BINDINGS = [
    ("positional (s, a, b, c)", "(self, a, b, c)", "f(0, 1, 2, 3)"),
    ("positional, defaults (s, a, b=, c=)", "(self, a, b=2, c=3)", "f(0, 1)"),
    ("positional, str + float", "(self, label: str, x: float, y: float)", "f(0, 'a', 1.5, 2)"),
    ("item, defaults", ITEM, "f(0, 'Length', 12.5)"),
    ("item, keywords", ITEM, "f(0, 'Length', 12.5, suffix='m', number_of_decimals=2)"),
    ("item, all by keyword", ITEM, "f(self=0, label='Length', value=12.5, prefix='', suffix='m', status=None)"),
    ("*args, **kwargs", "(self, *args, **kwargs)", "f(0, 1, 2, k=3)"),
]


def binding(number, repeat):
    print(f"binding: best of {repeat} runs of {number} calls; compiled body does nothing, Python body is pass")
    cases = []
    for name, signature, call in BINDINGS:
        plain = {}
        exec(f"def f{signature}:\n    pass", plain)
        compiled = {"f": _probe.make_empty_function("f", signature)}
        assert eval(call, compiled) is eval(call, plain) is None
        cases.append((name, (call, compiled), (call, plain)))
    report(cases, repeat, number, memory=False)


# (work, name, value, generic road, short road): the probe's names of its loops. "_current" is a method that
# returns the reading; "own body" rows do its work in C++ when the method is still the class's own.
ROADS = [
    ("read an attribute", "_reading", None, "getattr", "get_own"),
    ("store an attribute", "_reading", 2.5, "setattr", "set_own"),
    ("call a method", "_current", None, "bound call", "call_method"),
    ("own body or call", "_current", None, "bound call, own body", "Method.runs, own body"),
]


def road_times(roads, meter, name, value, count, repeat):
    """Seconds per operation of each road: the best of `repeat` loops of `count` operations, the roads' loops
    taken in turn, so that a busy machine slows them alike."""
    best = [float("inf")] * len(roads)
    for _ in range(repeat):
        for i, road in enumerate(roads):
            start = time.process_time()
            _probe.road_loop(road, meter, name, count, value)
            best[i] = min(best[i], time.process_time() - start)
    return [seconds / count for seconds in best]


def roads(count, repeat):
    meters = [("plain class", _probe.Meter(2.5)), ("OrderedDict subclass", _probe.LedgerMeter(2.5))]
    print(f"roads: best of {repeat} C++ loops of {count} operations")
    print(f"{'work':<22}{'object':<22}{'generic':>10}{'short':>10}{'speed-up':>10}")
    for work, name, value, generic, short in ROADS:
        for kind, meter in meters:
            assert _probe.road_loop(generic, meter, name, 1, value) == _probe.road_loop(short, meter, name, 1, value)
            generic_time, short_time = road_times((generic, short), meter, name, value, count, repeat)
            print(f"{work:<22}{kind:<22}{generic_time * 1e9:>8.1f}ns{short_time * 1e9:>8.1f}ns"
                  f"{generic_time / short_time:>9.2f}x", flush=True)


if __name__ == "__main__":
    main()
