"""Building a structural model and writing its document: our model beside the same rules written plainly in Python.

Each model has n nodes, n beams (each between consecutive nodes, the last closing the ring) and a line load on each
beam, on one cross-section, load group and load case. The plain model is what a good Python developer would write
for the same rules: ordered lists for the objects and beside each a set of their identities for the membership
checks, the document written by json with every object replaced by its piece and read back, refusing a number that
is not finite. Both sides run in this one process on the same object classes and their documents are compared.

Printed per size: the best time of a few runs of each side (build, then document), the ratio (plain over ours:
above 1 means ours is faster), the time per node relative to the smallest size (1.0 is linear), and the peak
resident memory that building and writing one model adds to a fresh process of each side. Run by hand:

    python benchmarks/framix_model_benchmark.py [--sizes 6250 12500 25000 50000 100000] [--repeat 3]
"""
import argparse
import gc
import json
import math
import pathlib
import subprocess
import sys
import time

from tessam.external.framix import framix as f
from tessam.external.framix import object as o

L = o.LineLoad
KEYS = ("nodes", "beams", "load_cases", "load_groups", "line_loads")


class PlainModel:
    """The membership rules as plain Python: ordered lists, and a set of identities beside each."""

    def __init__(self):
        self._nodes, self._cross_sections, self._beams, self._load_cases, self._load_groups = [], [], [], [], []
        self._line_loads = []
        self._known = {name: set() for name in ("nodes", "cross_sections", "beams", "load_cases", "load_groups")}

    def _add(self, kind, items, item):
        items.append(item)
        self._known[kind].add(id(item))
        return item

    def create_node(self, name, x, y, z):
        return self._add("nodes", self._nodes, o.Node(len(self._nodes) + 1, name, x, y, z))

    def create_rectangular_cross_section(self, name, material, width, height):
        section = o.RectangularCrossSection(len(self._cross_sections) + 1, name, material, width, height)
        return self._add("cross_sections", self._cross_sections, section)

    def create_beam(self, begin_node, end_node, cross_section, *, name=None):
        nodes = self._known["nodes"]
        if id(begin_node) not in nodes:
            raise ValueError("Begin node not defined in current model")
        if id(end_node) not in nodes:
            raise ValueError("End node not defined in current model")
        if id(cross_section) not in self._known["cross_sections"]:
            raise ValueError("Cross-section not defined in current model")
        object_id = len(self._beams) + 1
        beam = o.Beam(object_id, name or f"B{object_id}", begin_node, end_node, cross_section)
        return self._add("beams", self._beams, beam)

    def create_load_group(self, name, load_option):
        return self._add("load_groups", self._load_groups, o.LoadGroup(len(self._load_groups) + 1, name, load_option))

    def create_permanent_load_case(self, name, description, load_group, load_type):
        if id(load_group) not in self._known["load_groups"]:
            raise ValueError("Load group not defined in current model")
        case = o.PermanentLoadCase(len(self._load_cases) + 1, name, description, load_group, load_type)
        return self._add("load_cases", self._load_cases, case)

    def create_line_load(self, name, load_case, beam, load_type, distribution, load_start, load_end, direction,
                         position_start, position_end, c_def, c_sys, origin, ey, ez):
        if id(load_case) not in self._known["load_cases"]:
            raise ValueError("Load case not defined in current model")
        if id(beam) not in self._known["beams"]:
            raise ValueError("Beam not defined in current model")
        load = o.LineLoad(len(self._line_loads) + 1, name, load_case, beam, load_type=load_type,
                          distribution=distribution, load_start=load_start, load_end=load_end, direction=direction,
                          c_sys=c_sys, position_start=position_start, position_end=position_end, c_def=c_def,
                          origin=origin, ey=ey, ez=ez)
        self._line_loads.append(load)
        return load

    def _serialize(self):
        mapping = {"nodes": self._nodes, "beams": self._beams, "load_cases": self._load_cases,
                   "load_groups": self._load_groups, "line_loads": self._line_loads}
        try:
            text = json.dumps(mapping, default=lambda value: value._serialize(), allow_nan=False)
        except ValueError:
            raise ValueError(f"The model holds a number that is not finite at {non_finite_place(mapping)}")
        return json.loads(text)


def non_finite_place(mapping):
    """Only for a refused model: where the first number that is not finite stands."""
    def walk(value, place):
        if isinstance(value, float) and not math.isfinite(value):
            return place
        if isinstance(value, dict):
            return next((p for k, v in value.items() if (p := walk(v, f"{place}.{k}"))), None)
        if isinstance(value, list):
            return next((p for i, v in enumerate(value) if (p := walk(v, f"{place}[{i}]"))), None)
        return None
    return walk(json.loads(json.dumps(mapping, default=lambda value: value._serialize())), "")[1:]


SIDES = {"ours": f.Model, "plain": PlainModel}


def build(model, n):
    material = o.Material(1, "C30/37")
    section = model.create_rectangular_cross_section("R", material, 0.3, 0.5)
    group = model.create_load_group("LG", o.LoadGroup.LoadOption.PERMANENT)
    case = model.create_permanent_load_case("LC", "", group, o.LoadCase.PermanentLoadType.STANDARD)
    nodes = [model.create_node(f"K{i}", i, 0, 0) for i in range(n)]
    for i in range(n):
        beam = model.create_beam(nodes[i], nodes[(i + 1) % n], section)
        model.create_line_load(f"q{i}", case, beam, L.Type.FORCE, L.Distribution.UNIFORM, -1, -1, L.Direction.Z, 0, 1,
                               L.CDef.RELATIVE, L.CSys.GLOBAL, L.Origin.FROM_START, 0, 0)
    return model


def document_of(model):
    document = model._serialize()
    return {key: document[key] for key in KEYS}


def best(function, repeat):
    times = []
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times)


def status_kb(field):
    """A memory figure of this process in kB: "VmRSS" now, "VmHWM" its peak (a process's own, not inherited from
    the one that started it, as the peak of getrusage is across exec)."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise LookupError(field)


def peak_growth(side, n):
    """Kilobytes that one build and document add to the peak resident memory of a fresh process of one side."""
    here = pathlib.Path(__file__).resolve()
    script = (f"import sys; sys.path.insert(0, {str(here.parent)!r}); import {here.stem} as b; "
              f"b.fresh_process({side!r}, {n})")
    return int(subprocess.run([sys.executable, "-c", script], check=True, capture_output=True, text=True).stdout)


def fresh_process(side, n):
    build(SIDES[side](), 10)  # every class and path warmed up before the baseline
    gc.collect()
    before = status_kb("VmRSS")
    model = build(SIDES[side](), n)
    document = model._serialize()
    peak = status_kb("VmHWM")
    del model, document
    print(peak - before)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[6_250, 12_500, 25_000, 50_000, 100_000])
    parser.add_argument("--repeat", type=int, default=3)
    options = parser.parse_args(argv)

    assert document_of(build(f.Model(), 500)) == document_of(build(PlainModel(), 500)), "the two sides disagree"
    print(f"n nodes, n beams, n line loads; best of {options.repeat} runs; Python {sys.version.split()[0]}")
    print(f"{'n':>8}{'work':>10}{'ours':>11}{'plain':>11}{'ratio':>8}{'growth':>8}{'ours MB':>9}{'plain MB':>10}")
    first = {}
    for n in options.sizes:
        models = {side: build(make(), n) for side, make in SIDES.items()}
        assert document_of(models["ours"]) == document_of(models["plain"]), "the two sides disagree"
        rows = {
            "build": {side: best(lambda: build(make(), n), options.repeat) for side, make in SIDES.items()},
            "document": {side: best(lambda: models[side]._serialize(), options.repeat) for side in SIDES},
        }
        rows["both"] = {side: rows["build"][side] + rows["document"][side] for side in SIDES}
        memory = {side: peak_growth(side, n) / 1024 for side in SIDES}
        del models
        for work, times in rows.items():
            per_node = times["ours"] / n
            first.setdefault(work, per_node)
            line = (f"{n:>8}{work:>10}{times['ours']:>10.3f}s{times['plain']:>10.3f}s"
                    f"{times['plain'] / times['ours']:>7.2f}x{per_node / first[work]:>8.2f}")
            if work == "both":
                line += f"{memory['ours']:>9.1f}{memory['plain']:>10.1f}"
            print(line, flush=True)


if __name__ == "__main__":
    main()
