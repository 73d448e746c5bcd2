"""Seeded fuzzing of everything that reads outside input: the platform's replies, stored dictionaries and the
layers a classification hands over. Set TESSAM_FUZZ_SCALE for a longer run by hand (see tests/fuzz.py)."""
import importlib.util
import math
import pathlib
import random

import pytest

from tessam import geo
from tessam.errors import GEFClassificationError, GEFParsingError, InternalError
from tessam.geo import GEFData, GEFFile, PiezoLine, PositionalSoilLayout, Soil, SoilLayer, SoilLayout, TableMethod
from tests.fuzz import cases

CASES = cases(1500)
# What bad outside input may raise; anything else (SystemError above all) is a fault.
REFUSALS = (KeyError, TypeError, ValueError, AttributeError, IndexError, OverflowError, ZeroDivisionError,
            NotImplementedError, GEFParsingError, GEFClassificationError, InternalError, RecursionError)

_SOURCE = pathlib.Path(__file__).resolve().parents[2] / "benchmarks" / "geo_layout_benchmark.py"


def plain_rules():
    """The same layout rules in plain Python, as the benchmark puts them beside the module."""
    import sys
    sys.path.insert(0, str(_SOURCE.parent))
    try:
        spec = importlib.util.spec_from_file_location("_geo_layout_benchmark", _SOURCE)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
    finally:
        sys.path.remove(str(_SOURCE.parent))
    return module


SCALARS = [None, True, 0, -1, 2 ** 70, 1.5, math.nan, math.inf, "", "name", b"\xff", -0.0, (1, 2, 3), [1, 2, 3]]


def value(rng, depth=0):
    choice = rng.randrange(len(SCALARS) + (2 if depth < 2 else 0))
    if choice < len(SCALARS):
        return SCALARS[choice]
    if choice == len(SCALARS):
        return [value(rng, depth + 1) for _ in range(rng.randrange(3))]
    return {str(rng.randrange(5)): value(rng, depth + 1) for _ in range(rng.randrange(3))}


def mutate(rng, d):
    """A copy of a well-formed dictionary with one part removed, replaced or retyped."""
    d = {k: (mutate(rng, v) if isinstance(v, dict) and rng.random() < 0.5 else v) for k, v in d.items()}
    if d and rng.random() < 0.7:
        key = rng.choice(list(d))
        action = rng.randrange(3)
        if action == 0:
            del d[key]
        elif action == 1:
            d[key] = value(rng)
        else:
            d[key] = [d[key]] if rng.random() < 0.5 else {"x": d[key]}
    return d


def well_formed(rng):
    layers = []
    top = 0.0
    for _ in range(rng.randrange(4)):
        bottom = top - rng.choice([100, 500, 1000, 3000])
        layers.append({"soil": {"name": rng.choice(["clay", "sand"]), "color": [1, 2, 3], "properties": {"a": 1}},
                       "top_of_layer": top, "bottom_of_layer": bottom, "properties": {"v": rng.random()}})
        top = bottom
    return {"layers": layers, "x": 1.0}


@pytest.mark.parametrize("reader", [
    SoilLayout.from_dict, PositionalSoilLayout.from_dict, lambda d: SoilLayer.from_dict(d["layers"][0]),
    lambda d: Soil.from_dict(d["layers"][0]["soil"]), lambda d: PiezoLine.from_dict({"points": d.get("x"), "phreatic": 1}),
])
def test_stored_dictionaries(reader):
    rng = random.Random(11)
    for _ in range(CASES):
        d = mutate(rng, well_formed(rng))
        try:
            reader(d)
        except REFUSALS:
            pass


def test_parsed_cpt_dictionaries_and_their_plots(plots):
    rng = random.Random(12)
    axes = plots.figure().add_subplot()
    base = {"headers": {"name": "A", "ground_level_wrt_reference": 0, "max_measurement_depth_wrt_reference": -100,
                        "height_system": "NAP"},
            "measurement_data": {"elevation": [0, -50, -100], "qc": [31, 1, 40], "Rf": [0.1, 0.2, 0.3]}}
    for case in range(CASES // 3):
        d = mutate(rng, base)
        try:
            data = GEFData(d)
        except REFUSALS:
            continue
        if case % 10 == 0:  # the plots read the same dictionary again
            for draw in (data.get_cone_visualization, data.get_resistance_visualization,
                         lambda ax: data.get_plotted_denotation_large_qc_values(ax, 30)):
                try:
                    draw(axes)
                except REFUSALS:
                    pass
            axes.clear()


def test_service_replies(platform):
    rng = random.Random(13)
    parse_reply = {"headers": {"name": "A"}, "measurement_data": {"elevation": [0], "qc": [1], "Rf": [0.1], "u2": [0]}}
    replies = []

    def answer(request):
        from local_platform import Reply
        return Reply(status=rng.choice([200, 200, 200, 400, 500]), json=replies[-1])

    platform.route("POST", "parsecptfile/v2/jobs/", handler=answer)
    platform.route("POST", "classifycpt/v2/jobs/", handler=answer)
    data = GEFData(parse_reply)
    method = TableMethod([], 0)
    for case in range(min(CASES // 5, 400)):
        if case % 2:
            replies.append(mutate(rng, {"soil_layers": well_formed(rng)["layers"], "error_type": "CPTClassificationError"}))
            call = lambda: data.classify(method)  # noqa: E731
        else:
            replies.append(mutate(rng, dict(parse_reply, error_type=rng.choice(["ParsingError", "Other"]))))
            call = lambda: GEFFile("x").parse(additional_columns=["u2"])  # noqa: E731
        try:
            call()
        except REFUSALS:
            pass
    assert platform.errors == []


def random_layout(rng):
    """(soil number, top, bottom, properties) of up to 11 layers, falling, with some gaps and empty layers."""
    top, specs = rng.choice([0.0, 1250.0]), []
    for _ in range(rng.randrange(12)):
        bottom = top - rng.choice([0, 20, 300, 500, 600, 1000, 1200, 3000])
        gap = rng.choice([0, 0, 0, 200])
        specs.append((rng.randrange(3), top, bottom, {"ic": rng.choice([1, 2.5, 3.75]), "flag": True}))
        top = bottom - gap
    return specs


def build(specs, soil_class, layer_class, layout_class):
    soils = [soil_class(name, *color) for name, color in (("clay", (0, 1, 2)), ("sand", (3, 4, 5)),
                                                          ("peat", (6, 7, 8)))]
    return layout_class([layer_class(soils[s], top, bottom, dict(p)) for s, top, bottom, p in specs])


def test_layout_rules_agree_with_plain_python():
    plain = plain_rules()
    from tessam.core import Color
    rng = random.Random(14)
    for _ in range(CASES):
        specs = random_layout(rng)
        minimum = rng.choice([0, 300, 500, 1000, 2500])
        merge = rng.random() < 0.5
        compiled = build(specs, lambda n, *c: Soil(n, Color(*c)), SoilLayer, SoilLayout)
        reference = build(specs, lambda n, *c: plain.PlainSoil(n, c), plain.PlainLayer, plain.PlainLayout)
        outcomes, filtered = [], []
        for subject in (compiled, reference):
            subject.filter_layers_on_thickness(minimum)
            filtered.append(subject.serialize())
            try:
                if merge:
                    subject.update_layers()
                outcomes.append(None)
            except ZeroDivisionError as error:  # layers of no thickness cannot be averaged
                outcomes.append(type(error))
        assert outcomes[0] == outcomes[1] and filtered[0] == filtered[1], (specs, minimum, merge)
        if outcomes[0] is None:
            assert compiled.serialize() == reference.serialize(), (specs, minimum, merge)
        else:  # the plain rules stop half-way; the module's merge leaves the layout as it was
            assert compiled.serialize() == filtered[0]
