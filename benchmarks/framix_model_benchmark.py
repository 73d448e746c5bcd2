"""Building and serialising a structural model: our model beside the same rules written plainly in Python.

Each model has n nodes, n beams (each between consecutive nodes, the last closing the ring) and a line load on each
beam. The plain model keeps ordered lists and checks membership by scanning them for the very object, as the rules
read; ours keeps identity sets beside the lists. Both documents are compared. Run by hand:

    python benchmarks/framix_model_benchmark.py
"""
import json
import time
import tracemalloc

from tessam.external.framix import framix as f
from tessam.external.framix import object as o

L = o.LineLoad


class PlainModel:
    """The membership rules as plain Python: ordered lists, scanned for identity."""

    def __init__(self):
        self._nodes, self._cross_sections, self._beams, self._load_cases, self._load_groups = [], [], [], [], []
        self._line_loads = []

    @staticmethod
    def _known(item, items):
        return any(x is item for x in items)

    def create_node(self, name, x, y, z):
        node = o.Node(len(self._nodes) + 1, name, float(x), float(y), float(z))
        self._nodes.append(node)
        return node

    def create_rectangular_cross_section(self, name, material, width, height):
        cs = o.RectangularCrossSection(len(self._cross_sections) + 1, name, material, width, height)
        self._cross_sections.append(cs)
        return cs

    def create_beam(self, begin_node, end_node, cross_section, *, name=None):
        if not self._known(begin_node, self._nodes):
            raise ValueError("Begin node not defined in current model")
        if not self._known(end_node, self._nodes):
            raise ValueError("End node not defined in current model")
        if not self._known(cross_section, self._cross_sections):
            raise ValueError("Cross-section not defined in current model")
        object_id = len(self._beams) + 1
        beam = o.Beam(object_id, name or f"B{object_id}", begin_node, end_node, cross_section)
        self._beams.append(beam)
        return beam

    def create_load_group(self, name, load_option):
        group = o.LoadGroup(len(self._load_groups) + 1, name, load_option)
        self._load_groups.append(group)
        return group

    def create_permanent_load_case(self, name, description, load_group, load_type):
        if not self._known(load_group, self._load_groups):
            raise ValueError("Load group not defined in current model")
        case = o.PermanentLoadCase(len(self._load_cases) + 1, name, description, load_group, load_type)
        self._load_cases.append(case)
        return case

    def create_line_load(self, name, load_case, beam, load_type, distribution, load_start, load_end, direction,
                         position_start, position_end, c_def, c_sys, origin, ey, ez):
        if not self._known(load_case, self._load_cases):
            raise ValueError("Load case not defined in current model")
        if not self._known(beam, self._beams):
            raise ValueError("Beam not defined in current model")
        load = o.LineLoad(len(self._line_loads) + 1, name, load_case, beam, load_type=load_type,
                          distribution=distribution, load_start=float(load_start), load_end=float(load_end),
                          direction=direction, c_sys=c_sys, position_start=float(position_start),
                          position_end=float(position_end), c_def=c_def, origin=origin, ey=float(ey), ez=float(ez))
        self._line_loads.append(load)
        return load

    def document(self):
        keys = {"nodes": self._nodes, "beams": self._beams, "load_cases": self._load_cases,
                "load_groups": self._load_groups, "line_loads": self._line_loads}
        return json.loads(json.dumps(keys, default=lambda v: v._serialize()))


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
    if isinstance(model, PlainModel):
        return model.document()
    full = model._serialize()
    return {k: full[k] for k in ("nodes", "beams", "load_cases", "load_groups", "line_loads")}


def measure(make, n):
    tracemalloc.start()
    start = time.perf_counter()
    model = build(make(), n)
    document = document_of(model)
    seconds = time.perf_counter() - start
    peak = tracemalloc.get_traced_memory()[1]
    tracemalloc.stop()
    return seconds, peak, document


def main():
    per_object = {}
    for n in (1_000, 10_000, 100_000):
        ours, our_peak, our_doc = measure(f.Model, n)
        plain, plain_peak, plain_doc = measure(PlainModel, n) if n <= 10_000 else (None, None, None)
        if plain_doc is not None:
            assert plain_doc == our_doc, "the two models disagree"
        if plain is None:
            # Identity scans grow with the model: 100,000 would take hours, so the plain time is measured on
            # the beams and loads of a 100,000-node model on a sample and scaled (printed as estimated).
            plain = estimate_plain(n)
        per_object[n] = ours / (3 * n)
        print(f"n={n:>7}: ours {ours:8.3f} s (peak {our_peak / 1e6:7.1f} MB), plain {plain:10.3f} s"
              f"{' (estimated)' if n > 10_000 else f' (peak {plain_peak / 1e6:7.1f} MB)'}, ratio {plain / ours:7.1f}x")
    print(f"time per object at 100,000 / at 1,000: {per_object[100_000] / per_object[1_000]:.2f}")


def estimate_plain(n, sample=200):
    """The plain model at n nodes: everything built but the scans timed on the last `sample` beams and loads."""
    model = PlainModel()
    material = o.Material(1, "C30/37")
    section = model.create_rectangular_cross_section("R", material, 0.3, 0.5)
    group = model.create_load_group("LG", o.LoadGroup.LoadOption.PERMANENT)
    case = model.create_permanent_load_case("LC", "", group, o.LoadCase.PermanentLoadType.STANDARD)
    start = time.perf_counter()
    nodes = [model.create_node(f"K{i}", i, 0, 0) for i in range(n)]
    node_time = time.perf_counter() - start
    # Beams and loads without checks, to fill the lists as they would be.
    for i in range(n - sample):
        model._beams.append(o.Beam(i + 1, f"B{i + 1}", nodes[i], nodes[(i + 1) % n], section))
    start = time.perf_counter()
    for i in range(n - sample, n):
        model.create_beam(nodes[i], nodes[(i + 1) % n], section)
    beam_time = (time.perf_counter() - start) / sample
    # A scan over k items costs about k/n of the last one's: on average half of the last.
    beams = n * beam_time / 2
    loads = beams  # the same scan of the beam list
    start = time.perf_counter()
    model.document()
    return node_time + beams + loads + (time.perf_counter() - start)


if __name__ == "__main__":
    main()
