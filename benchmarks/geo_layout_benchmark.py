"""Tidying a classified soil layout: the compiled layout operations beside the same rules in plain Python.

Run by hand, after installing the package:

    python benchmarks/geo_layout_benchmark.py [--layers 625] [--factors 1 2 4 8 16] [--repeat 5]

The layout is what the soil-behaviour-type-index classification gives without a resolution: one layer per
measurement row, 20 mm thick, with numeric properties, classified by the platform's stand-in service from a
seeded synthetic CPT. Two operations are timed on fresh copies of it:

- `filter_layers_on_thickness(500)`: every layer is thin, so runs of 25 layers become layers of their dominant
  soil;
- `update_layers()`: adjacent layers of one soil merge with thickness-weighted properties, then bottoms move onto
  the next top.

The plain side is written as a good Python developer would: plain classes with the same munch mappings, one pass
over the layers, positions known instead of searched, the new list built once. Both sides must give the same
layout (compared through their dictionary forms); the script then prints, at `layers` times each factor (1x to
16x by default), the best time (the layers the operation drops freed inside the timing, as when the caller holds no
other reference), the ratio, the growth of each side's time from the first size, and the rise of the peak resident
size of a fresh process per side that holds the layout and runs the operation once.
"""
import argparse
from pathlib import Path
import gc
import math
import pathlib
import random
import sys
import time

from munch import munchify, unmunchify

from tessam.geo import SoilLayout

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from local_platform import cpt as services  # noqa: E402
from measure import FACTORS, growth, serve_fresh  # noqa: E402


IC_TABLE = [{"name": "Gravel", "color": "200,200,200", "ic_min": 0, "ic_max": 1.31, "cone_factor": 25},
            {"name": "Sand", "color": "255,230,0", "ic_min": 1.31, "ic_max": 2.05, "cone_factor": 20},
            {"name": "Silty sand", "color": "220,200,60", "ic_min": 2.05, "ic_max": 2.6, "cone_factor": 18},
            {"name": "Clay", "color": "0,128,0", "ic_min": 2.6, "ic_max": 3.6, "cone_factor": 15},
            {"name": "Peat", "color": "166,42,42", "ic_min": 3.6, "ic_max": 10, "cone_factor": 12}]


def classified_layers(count, seed=7):
    """The layer dictionaries of a classified synthetic CPT of `count` rows, 20 mm apart."""
    rng = random.Random(seed)
    qc, rf, elevation = [], [], []
    log_qc, log_rf = 0.5, math.log10(0.02)
    for i in range(count):
        log_qc = min(1.6, max(-0.7, log_qc + rng.gauss(0, 0.08)))
        log_rf = min(-1.0, max(-2.7, log_rf + rng.gauss(0, 0.06)))
        qc.append(round(10 ** log_qc, 3))
        rf.append(round(10 ** log_rf, 5))
        elevation.append(1000.0 - 20.0 * i)
    body = {"cpt_data": {"headers": {"name": "synthetic"},
                         "measurement_data": {"elevation": elevation, "qc": qc, "Rf": rf}},
            "classification_method": "ic",
            "method_params": {"ic_table": IC_TABLE, "ground_water_level": 0.0, "specific_weight_soil": 18.0,
                              "resolution": None}}
    layers = services.classify(body)["soil_layers"]
    for layer in layers:  # the property a layout merges must be a number everywhere
        layer["properties"] = {"ic": layer["properties"]["ic"] or 0.0, "qc": layer["properties"]["qc"],
                               "cone_factor": layer["properties"]["cone_factor"] or 0}
    return layers


# --- The same rules, written plainly


class PlainSoil:
    def __init__(self, name, color, properties=None):
        self.name, self.color, self.properties = name, list(color), munchify(properties or {})

    def __eq__(self, other):
        return self.name == other.name

    __hash__ = None


class PlainLayer:
    def __init__(self, soil, top_of_layer, bottom_of_layer, properties=None):
        self.top_of_layer, self.bottom_of_layer = float(top_of_layer), float(bottom_of_layer)
        self.soil, self.properties = soil, munchify(properties if properties is not None else {})

    @property
    def thickness(self):
        return abs(self.top_of_layer - self.bottom_of_layer)


class PlainLayout:
    def __init__(self, layers):
        self.layers = layers

    @classmethod
    def from_dicts(cls, dicts):
        return cls([PlainLayer(PlainSoil(d["soil"]["name"], d["soil"]["color"], d["soil"].get("properties")),
                               d["top_of_layer"], d["bottom_of_layer"], d["properties"]) for d in dicts])

    def serialize(self):
        return {"layers": [{"soil": {"name": l.soil.name, "color": tuple(l.soil.color),
                                     "properties": unmunchify(l.soil.properties)},
                            "top_of_layer": l.top_of_layer, "bottom_of_layer": l.bottom_of_layer,
                            "properties": unmunchify(l.properties)} for l in self.layers]}

    # Thin-layer filtering

    def _replacement(self, first, last, minimum, so_far):
        layers = self.layers
        start, end = first, last + 1
        top, bottom = layers[first], layers[last]
        if abs(top.top_of_layer - bottom.bottom_of_layer) >= minimum:
            totals, firsts = {}, {}
            for i in range(first, last + 1):
                name = layers[i].soil.name
                if name not in totals:
                    totals[name], firsts[name] = 0.0, i
                totals[name] += layers[i].thickness
            dominant = max(totals, key=totals.get)  # the first of equal totals
            thickest = firsts[dominant]
            for i in range(thickest, last + 1):
                if layers[i].soil.name == dominant and layers[i].thickness > layers[thickest].thickness:
                    thickest = i
            new = PlainLayer(layers[firsts[dominant]].soil, top.top_of_layer, bottom.bottom_of_layer,
                             layers[thickest].properties)
        elif start == 0:
            if end >= len(layers):  # every layer thin: nothing to fold into, the layers stay
                return None
            below = layers[end]
            new = PlainLayer(below.soil, top.top_of_layer, below.bottom_of_layer, below.properties)
            end += 1
        elif so_far and so_far[-1][1] == start:
            previous_start, _, previous = so_far.pop()
            new = PlainLayer(previous.soil, previous.top_of_layer, bottom.bottom_of_layer, previous.properties)
            start = previous_start
        else:
            above = layers[start - 1]
            new = PlainLayer(above.soil, above.top_of_layer, bottom.bottom_of_layer, above.properties)
            start -= 1
        return start, end, new

    def filter_layers_on_thickness(self, minimum):
        layers, replacements, first = self.layers, [], None
        last = None

        def close():
            replacement = self._replacement(first, last, minimum, replacements)
            if replacement is not None:
                replacements.append(replacement)

        for i, layer in enumerate(layers):
            if first is not None and abs(layers[first].top_of_layer - layers[last].bottom_of_layer) >= minimum:
                close()
                first = None
            if layer.thickness < minimum:
                if first is None:
                    first = i
                last = i
            elif first is not None:
                close()
                first = None
        if first is not None:
            close()
        kept, position = [], 0
        for start, end, new in replacements:
            kept.extend(layers[position:start])
            kept.append(new)
            position = end
        kept.extend(layers[position:])
        layers[:] = kept
        return self

    # Merging and bottom depths

    def update_layers(self, rtol=1e-9, atol=1e-9):
        layers = self.layers
        kept = []
        for layer in layers:
            upper = kept[-1] if kept else None
            if upper is None or upper.soil != layer.soil:
                kept.append(layer)
                continue
            if upper.properties is not None:
                if set(upper.properties) != set(layer.properties):
                    raise AttributeError("layers do not share all properties")
                t_upper, t_lower = upper.thickness, layer.thickness
                for name, value in upper.properties.items():
                    other = layer.properties[name]
                    kind = type(value)
                    if kind is bool or kind is str:
                        if value != other:
                            raise ValueError(name)
                    elif kind is float or kind is int:
                        upper.properties[name] = (t_upper * value + t_lower * other) / (t_upper + t_lower)
                    else:
                        raise NotImplementedError(name)
            upper.bottom_of_layer = layer.bottom_of_layer
        layers[:] = kept
        for upper, lower in zip(layers, layers[1:]):
            if not math.isclose(upper.bottom_of_layer, lower.top_of_layer, rel_tol=rtol, abs_tol=atol):
                upper.bottom_of_layer = lower.top_of_layer


# --- Timing


def best(make, operation, repeat):
    """Best time of `operation` on fresh inputs from `make`, made outside the timing."""
    times = []
    for _ in range(repeat):
        subject = make()
        gc.collect()
        start = time.process_time()
        operation(subject)
        times.append(time.process_time() - start)
        del subject
    return min(times)


OPERATIONS = {
    "filter_layers_on_thickness(500)": lambda layout: layout.filter_layers_on_thickness(500),
    "update_layers()": lambda layout: layout.update_layers(),
}
BASE = {"layers": 625}
MAKERS = {"compiled": lambda dicts: SoilLayout.from_dict({"layers": dicts}), "plain": PlainLayout.from_dicts}
_dicts = {}


def dicts_at(factor):
    count = round(BASE["layers"] * factor)
    if count not in _dicts:
        _dicts[count] = classified_layers(count)
    return _dicts[count]


def case(operation):
    def make(factor):
        dicts = dicts_at(factor)
        compiled, plain = MAKERS["compiled"](dicts), MAKERS["plain"](dicts)
        return ((lambda: (operation(compiled), compiled)[1]), (lambda: (operation(plain), plain)[1]),
                lambda a, b: a.serialize() == b.serialize())
    return make


CASES = {name: case(operation) for name, operation in OPERATIONS.items()}


def timer(name, side, factor, repeat):
    dicts = dicts_at(factor)
    return best(lambda: MAKERS[side](dicts), OPERATIONS[name], repeat)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--layers", type=int, default=BASE["layers"])
    parser.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--fresh", nargs=3)
    args = parser.parse_args()
    BASE["layers"] = args.layers
    if args.fresh:
        return serve_fresh(CASES, ["--fresh", *args.fresh])
    growth(CASES, Path(__file__), args.factors, args.repeat, base=f"of {args.layers} layers",
           extra=["--layers", str(args.layers)], timer=timer)


if __name__ == "__main__":
    main()
