"""The cost of calling compiled functions: a trivial method, a property and constructors, beside the same in Python.

Run by hand, after installing the package:

    python benchmarks/calls_benchmark.py [--number 200000] [--repeat 7]

Each statement is timed as it stands, without a call around it. Each compiled callable is put beside a Python class written as a good Python developer would write the same
rules (the same float conversions, checks and attributes). The script checks that both sides give the same
results, then prints the best time per call of a few runs and the ratio (plain over compiled: above 1 means the
compiled call is faster).
"""
import abc
import argparse
import sys

from measure import report

from tessam import _probe
from tessam import parametrization as form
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


class PlainShape(abc.ABC):
    @property
    @abc.abstractmethod
    def area(self):
        raise NotImplementedError


class PlainRectangle(PlainShape):
    DEFAULT_LABEL = "rectangle"

    def __init__(self, width: float, height: float, *, label: str = DEFAULT_LABEL):
        width, height = float(width), float(height)
        if label is not None and type(label) is not str:
            raise TypeError(f"Argument 'label' has incorrect type (expected str, got {type(label).__name__})")
        if width <= 0 or height <= 0:
            raise ValueError("Input arguments 'width' and 'height' should be positive.")
        self._width = width
        self._height = height
        self._label = label

    @property
    def area(self):
        return self._width * self._height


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
    assert vars(_probe.Rectangle(2, 3)) == vars(PlainRectangle(2, 3))
    assert type(_probe.Rectangle(2, 3)._width) is type(PlainRectangle(2, 3)._width) is float
    assert vars(GeoPoint(52, 4)) == vars(PlainGeoPoint(52, 4)) == {"lat": 52.0, "lon": 4.0}

    namespace = dict(globals(), field=field, plain_field=plain_field, option=option, plain_option=plain_option,
                     params=params, Rectangle=_probe.Rectangle)
    statements = [
        ("trivial method (self, a, b)", "field._specific_validation(None, params)",
         "plain_field._specific_validation(None, params)"),
        ("property", "option.label", "plain_option.label"),
        ("constructor Rectangle(2, 3)", "Rectangle(2, 3)", "PlainRectangle(2, 3)"),
        ("constructor GeoPoint(52, 4)", "GeoPoint(52, 4)", "PlainGeoPoint(52, 4)"),
    ]
    cases = [(name, (compiled, namespace), (plain, namespace)) for name, compiled, plain in statements]
    print(f"calls: best of {options.repeat} runs of {options.number} calls; Python {sys.version.split()[0]}")
    report(cases, options.repeat, options.number, memory=False)


if __name__ == "__main__":
    main()
