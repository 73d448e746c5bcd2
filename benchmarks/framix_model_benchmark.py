"""Building a structural model and writing its document: our model beside the same rules written plainly in Python.

Each model has n nodes, n beams (each between consecutive nodes, the last closing the ring) and a line load on each
beam, on one cross-section, load group and load case. The plain side is a plain stack throughout, as a good Python
developer would write it from the same rules: the model with its 42 ordered lists and, beside each list that a
factory checks membership in, a set of its objects' identities (where the rules scan the list); the factories with
their conversions, text checks (each argument checked once: a factory leaves to the object's constructor what
the constructor checks, unless a check of its own must come first), membership checks, ids and default names; the object classes of
framix_object_benchmark.py as the rules declare them (no `__slots__` they do not have); and the document written by
json with every object replaced by its piece and read back, refusing a number that is not finite.

Both sides run in this one process on the same sizes, their runs interleaved by measure.best_times (round after
round, each side once, the order reversed every other round), with the collector as an app has it; their documents
are compared first. Printed per work and size (n from --nodes / 16 to --nodes): the best time of each side, the
ratio (plain over ours: above 1 means ours is faster), each side's time over its time at the smallest size (16.0 is
linear at 16x), and the peak resident rise of a fresh process per side that builds (and writes) one model. Then
the cost of each factory call, per call, on a model of --nodes nodes, both sides' objects compared. Run by hand:

    python benchmarks/framix_model_benchmark.py [--nodes 100000] [--factors 1 2 4 8 16] [--repeat 3]
"""
import argparse
import json
import math
import sys
from pathlib import Path

from measure import best_times, growth, serve_fresh, unit

import framix_object_benchmark as plain_objects
from tessam.errors import ModelError
from tessam.external.framix import framix as f
from tessam.external.framix import object as o

L = o.LineLoad
KEYS = ("nodes", "beams", "load_cases", "load_groups", "line_loads")

LISTS = (
    "_cross_sections", "_concrete_materials", "_subsoils", "_nonlinear_functions", "_orthotropy_objects", "_nodes",
    "_beams", "_cross_links", "_arbitrary_profile_spans", "_arbitrary_profiles", "_hinges_on_beam",
    "_hinges_on_plane", "_sections_on_beam", "_planes", "_open_slabs", "_internal_edges", "_rigid_arms",
    "_point_supports", "_point_supports_line", "_line_supports_line", "_line_supports_surface", "_surface_supports",
    "_load_cases", "_load_groups", "_load_combinations", "_nonlinear_load_combinations", "_result_classes",
    "_point_loads", "_point_loads_node", "_point_moments_node", "_line_loads", "_line_moments_on_beam",
    "_line_moments_on_plane", "_line_force_surface_list", "_surface_loads", "_thermal_loads",
    "_thermal_surface_loads", "_free_surface_loads", "_free_line_loads", "_free_point_loads", "_integration_strips",
    "_sections_on_plane")
DOCUMENT_LISTS = (
    "nodes", "beams", "cross_links", "arbitrary_profiles", "hinges_on_beam", "sections_on_beam", "planes",
    "open_slabs", "internal_edges", "rigid_arms", "point_supports", "point_supports_line", "line_supports_line",
    "line_supports_surface", "surface_supports", "hinges_on_plane", "load_cases", "load_groups",
    "load_combinations", "nonlinear_load_combinations", "result_classes", "point_loads_node", "point_loads",
    "point_moments_node", "line_loads", "line_moments_on_beam", "line_moments_on_plane", "line_force_surface_list",
    "surface_loads", "thermal_loads", "thermal_surface_loads", "free_surface_loads", "free_line_loads",
    "free_point_loads", "integration_strips", "sections_on_plane")
# The lists some factory checks membership in: each has its set of the objects (the plain classes keep the default
# hash and equality, which are identity, so the set is one of identities).
CHECKED = ("_layers", "_nodes", "_beams", "_cross_sections", "_nonlinear_functions", "_arbitrary_profile_spans",
           "_planes", "_orthotropy_objects", "_internal_edges", "_subsoils", "_load_groups", "_load_cases",
           "_load_combinations", "_nonlinear_load_combinations")

P = plain_objects
_check_text = P._check_text


class PlainModel:
    """The model as plain Python: ordered lists, and a set of identities beside each list that is checked."""

    def __init__(self, *, mesh_setup=None, solver_setup=None, project_data=None):
        self._layers = {}
        for name in LISTS:
            setattr(self, name, [])
        self._known = {name: set() for name in CHECKED}
        self._mesh_setup = mesh_setup or P.PlainMeshSetup()
        self._solver_setup = solver_setup or P.PlainSolverSetup()
        self._project_data = project_data or P.PlainProjectData()

    def create_rectangular_cross_section(self, name, material, width, height):
        items = self._cross_sections
        section = P.PlainRectangularCrossSection(len(items) + 1, name, material, width, height)
        items.append(section)
        self._known["_cross_sections"].add(section)
        return section

    def create_node(self, name, x, y, z):
        items = self._nodes
        node = P.PlainNode(len(items) + 1, name, x, y, z)
        items.append(node)
        self._known["_nodes"].add(node)
        return node

    def create_beam(self, begin_node, end_node, cross_section, *, name=None, ez=None, lcs_rotation=None,
                    layer=None):
        _check_text("name", name)
        known = self._known
        nodes = known["_nodes"]
        if begin_node not in nodes:
            raise ValueError("Begin node not defined in current model")
        if end_node not in nodes:
            raise ValueError("End node not defined in current model")
        if cross_section not in known["_cross_sections"]:
            raise ValueError("Cross-section not defined in current model")
        if layer and layer not in known["_layers"]:
            raise ValueError("Layer not defined in current model")
        items = self._beams
        object_id = len(items) + 1
        beam = P.PlainBeam(object_id, name or f"B{object_id}", begin_node, end_node, cross_section, ez, lcs_rotation,
                           layer)
        items.append(beam)
        known["_beams"].add(beam)
        return beam

    def create_load_group(self, name, load_option, relation=None, load_type=None):
        items = self._load_groups
        group = P.PlainLoadGroup(len(items) + 1, name, load_option, relation, load_type)
        items.append(group)
        self._known["_load_groups"].add(group)
        return group

    def create_permanent_load_case(self, name, description, load_group, load_type, direction=None,
                                   primary_effect=None):
        _check_text("name", name)
        _check_text("description", description)
        known = self._known
        if load_group not in known["_load_groups"]:
            raise ValueError("Load group not defined in current model")
        if primary_effect and primary_effect not in known["_load_cases"]:
            raise ValueError("Primary effect load case not defined in current model")
        items = self._load_cases
        case = P.PlainPermanentLoadCase(len(items) + 1, name, description, load_group, load_type, direction,
                                        primary_effect)
        items.append(case)
        known["_load_cases"].add(case)
        return case

    def create_line_load(self, name, load_case, beam, load_type, distribution, load_start, load_end, direction,
                         position_start, position_end, c_def, c_sys, origin, ey, ez):
        load_start, load_end, position_start, position_end, ey, ez = (
            float(load_start), float(load_end), float(position_start), float(position_end), float(ey), float(ez))
        _check_text("name", name)
        known = self._known
        if load_case not in known["_load_cases"]:
            raise ValueError("Load case not defined in current model")
        if beam not in known["_beams"]:
            raise ValueError("Beam not defined in current model")
        items = self._line_loads
        load = P.PlainLineLoad(len(items) + 1, name, load_case, beam, load_type, distribution, load_start, load_end,
                               direction, c_sys, position_start, position_end, c_def, origin, ey, ez)
        items.append(load)
        return load

    def _serialize(self):
        # The plain stack has the classes the benchmark uses: no concrete materials, no numerical cross-sections.
        mapping = {"concrete_en1992_1_1": [], "concrete_en1992_2": [], "layers": list(self._layers.values()),
                   "nonlinear_functions": self._nonlinear_functions, "subsoils": self._subsoils,
                   "orthotropy_objects": self._orthotropy_objects, "cross_sections": list(self._cross_sections),
                   "numerical_cross_sections": []}
        for key in DOCUMENT_LISTS:
            mapping[key] = getattr(self, "_" + key)
        mapping["mesh_setup"] = self._mesh_setup
        mapping["solver_setup"] = self._solver_setup
        mapping["project_data"] = self._project_data
        try:
            text = json.dumps(mapping, default=lambda value: value._serialize(), allow_nan=False)
        except ValueError:
            raise ModelError(f"The model holds a number that is not finite at {non_finite_place(mapping)}")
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


SIDES = {"compiled": (f.Model, o.Material), "plain": (PlainModel, P.PlainMaterial)}


def build(side, n):
    make_model, material_class = SIDES[side]
    model = make_model()
    material = material_class(1, "C30/37")
    section = model.create_rectangular_cross_section("R", material, 0.3, 0.5)
    group = model.create_load_group("LG", o.LoadGroup.LoadOption.PERMANENT)
    case = model.create_permanent_load_case("LC", "", group, o.LoadCase.PermanentLoadType.STANDARD)
    nodes = [model.create_node(f"K{i}", i, 0, 0) for i in range(n)]
    for i in range(n):
        beam = model.create_beam(nodes[i], nodes[(i + 1) % n], section)
        model.create_line_load(f"q{i}", case, beam, L.Type.FORCE, L.Distribution.UNIFORM, -1, -1, L.Direction.Z, 0, 1,
                               L.CDef.RELATIVE, L.CSys.GLOBAL, L.Origin.FROM_START, 0, 0)
    return model


BASE = {"nodes": 100_000 / 16}


def size(factor):
    return round(BASE["nodes"] * factor)


def building(factor):
    n = size(factor)
    return (lambda: build("compiled", n), lambda: build("plain", n),
            lambda ours, theirs: ours._serialize() == theirs._serialize())


def documenting(factor):
    n = size(factor)
    ours, theirs = build("compiled", n), build("plain", n)
    return ours._serialize, theirs._serialize, lambda mine, other: mine == other


def both(factor):
    n = size(factor)
    return (lambda: build("compiled", n)._serialize(), lambda: build("plain", n)._serialize(),
            lambda ours, theirs: ours == theirs)


CASES = {"build": building, "document": documenting, "build and document": both}


def per_call(n, repeat):
    """The cost of one call of each factory, on a model of n nodes that grows by each call timed."""
    print(f"\none factory call on a model of {n} nodes (20,000 calls a run); best of {repeat} runs, interleaved")
    print(f"{'call':<34}{'compiled':>11}{'plain':>11}{'ratio':>8}")
    models = {side: build(side, n) for side in SIDES}
    calls = {}
    for side, model in models.items():
        node, beam, case, section = model._nodes[0], model._beams[0], model._load_cases[0], model._cross_sections[0]
        material = SIDES[side][1](1, "C30/37")
        calls[side] = {
            "create_node": lambda model=model: model.create_node("K", 1, 0, 0),
            "create_beam": lambda model=model, node=node, section=section: model.create_beam(node, node, section),
            "create_line_load": lambda model=model, case=case, beam=beam: model.create_line_load(
                "q", case, beam, L.Type.FORCE, L.Distribution.UNIFORM, -1, -1, L.Direction.Z, 0, 1, L.CDef.RELATIVE,
                L.CSys.GLOBAL, L.Origin.FROM_START, 0, 0),
            "Node()": lambda cls=type(node): cls(1, "K", 1, 0, 0),
            "Beam()": lambda cls=type(beam), node=node, section=section: cls(1, None, node, node, section),
            "LineLoad()": lambda cls=type(models[side]._line_loads[0]), case=case, beam=beam: cls(
                1, "q", case, beam, L.Type.FORCE, L.Distribution.UNIFORM, -1, -1, L.Direction.Z, L.CSys.GLOBAL, 0, 1,
                L.CDef.RELATIVE, L.Origin.FROM_START, 0, 0),
            "Material()": lambda cls=type(material): cls(1, "C30/37"),
        }
    count = 20_000
    for name in calls["compiled"]:
        ours, theirs = calls["compiled"][name](), calls["plain"][name]()
        assert ours._serialize() == theirs._serialize(), f"{name}: the two sides differ"
        compiled, plain = best_times([calls["compiled"][name], calls["plain"][name]], repeat, count)
        print(f"{name:<34}{unit(compiled):>11}{unit(plain):>11}{plain / compiled:>7.2f}x", flush=True)


def warm_up(name):
    """Both sides of a case once on a small input, so that a fresh process has every class and path in use (its
    code read in) before the baseline of the rise."""
    compiled, plain, _ = CASES[name](1 / 64)
    compiled()
    plain()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--nodes", type=int, default=100_000)
    parser.add_argument("--factors", type=float, nargs="+", default=(1, 2, 4, 8, 16))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--fresh", nargs=3)
    options = parser.parse_args()
    BASE["nodes"] = options.nodes / options.factors[-1]
    if options.fresh:
        warm_up(options.fresh[0])
        return serve_fresh(CASES, ["--fresh", *options.fresh])
    assert build("compiled", 500)._serialize() == build("plain", 500)._serialize(), "the two sides disagree"
    print(f"n nodes, n beams, n line loads; Python {sys.version.split()[0]}; both sides interleaved")
    growth(CASES, Path(__file__), options.factors, options.repeat, base=f"of {size(1)} nodes",
           extra=["--nodes", str(options.nodes), "--factors", *map(str, options.factors)])
    per_call(options.nodes, options.repeat)


if __name__ == "__main__":
    main()
