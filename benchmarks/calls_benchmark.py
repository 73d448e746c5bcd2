"""The cost of calling compiled functions: a trivial method, a property and constructors, beside the same in Python.

Run by hand, after installing the package:

    python benchmarks/calls_benchmark.py [--number 200000] [--repeat 7]

Each statement is timed as it stands, without a call around it. Each compiled callable is put beside a Python class written as a good Python developer would write the same
rules (the same float conversions, checks and attributes). The script checks that both sides give the same
results, then prints the best time per call of a few runs and the ratio (plain over compiled: above 1 means the
compiled call is faster).
"""
import argparse
import sys

from measure import report

from tessam import parametrization as form
from tessam import views
from tessam.geometry import GeoPoint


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


if __name__ == "__main__":
    main()
