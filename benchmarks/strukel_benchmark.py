"""Instruction list: a long continuous beam built call by call and its payload written, beside plain Python.

Run by hand, after installing the package:

    python benchmarks/strukel_benchmark.py [--count 1250] [--factors 1 2 4 8 16] [--repeat 5]

A row of `count` nodes joined by beams (one catalogue material, one named rectangular cross-section), the two end
nodes supported, the self-weight of every beam in one load case and the displacements of every node requested; then
the model payload and the results request, written as JSON. The compiled tessam.external.strukel stands beside the
same rules written plainly in Python below, as a good Python developer would write them: the same argument checks
(float conversion, exact texts, unique names, objects of the model only), the same records in the same order;
names kept in a set per family and the members that end at a node in a dict, where the rules would scan; the
records of zero points written as literals. The plain side has no `__slots__`, since an app may set attributes of
its own on the module's objects; the build also runs beside the same plain classes with `__slots__`, the strongest
plain side. The JSON row writes the compiled side's payload as the analysis job sends it, with the support
library's JSON writer (reached through the support probe of the test build; without the probe, with json.dumps as
the plain side does). Beside it, the plain side's payload written by orjson (its bytes read back equal to the
compiled side's text). The
script checks that both sides send the same JSON, then prints the best time of a few runs, the ratio (plain over
compiled: above 1 means the compiled side is faster) at `count` times each factor (1x to 16x by default), the
growth of each side's time from the first size and the peak resident rise of a fresh process per side.
"""
import argparse
import json
import sys
from pathlib import Path

from measure import FACTORS, growth, peer, serve_fresh

from tessam.errors import ModelError
from tessam.external import strukel

try:
    from tessam._probe import write_json  # the writer the job stand-in sends the job's content with
except ImportError:
    write_json = None

def text_or_none(argument, value):
    if value is not None and type(value) is not str:
        raise TypeError(f"Argument '{argument}' has incorrect type (expected str, got {type(value).__name__})")


def plain_side(slots):
    """The plain classes; with `slots`, each with its `__slots__`."""

    class Thing:
        """An object of the model that carries its id alone (a support, a load)."""
        if slots:
            __slots__ = ("id",)

        def __init__(self, id_):
            self.id = id_

    class Named:
        if slots:
            __slots__ = ("id", "name")

        def __init__(self, id_, name):
            self.id = id_
            self.name = name

    class Node:
        if slots:
            __slots__ = ("id", "x", "y", "z")

        def __init__(self, id_, x, y, z):
            self.id = id_
            self.x = x
            self.y = y
            self.z = z

    class Line:
        if slots:
            __slots__ = ("id", "node1", "node2")

        def __init__(self, id_, node1, node2):
            self.id = id_
            self.node1 = node1
            self.node2 = node2

    class Member:
        if slots:
            __slots__ = ("id", "line")

        def __init__(self, id_, line):
            self.id = id_
            self.line = line

    class Family:
        if slots:
            __slots__ = ("model", "functions", "properties", "objects", "names")

        def __init__(self, model):
            self.model, self.functions, self.properties, self.objects = model, [], [], []
            self.names = set()

        def record(self):
            return {"Functions": self.functions, "Properties": self.properties}

        def __len__(self):
            return len(self.objects)

        def __iter__(self):
            return iter(self.objects)

        def owned(self, item, what):
            i = item.id
            objects = self.objects
            if not (type(i) is int and 0 < i <= len(objects) and objects[i - 1] is item):
                raise ModelError(f"{what} is not part of this model")
            return i

        def named(self, name, id_, opening):
            chosen = name if name else str(id_)
            if chosen in self.names:
                raise ModelError(f"{opening}{chosen}' already exists")
            self.names.add(chosen)
            return chosen

        def keep(self, item):
            self.objects.append(item)
            return item

    class PlainModel:
        if slots:
            __slots__ = ("materials", "nodes", "cross_sections", "lines", "node_supports", "load_cases", "loads",
                         "members", "displacements", "ends")


        def __init__(self):
            self.materials, self.nodes, self.cross_sections, self.lines = (Family(self) for _ in range(4))
            self.node_supports, self.load_cases, self.loads = (Family(self) for _ in range(3))
            self.members, self.displacements = {}, []
            self.ends = {}  # node -> the ids of the members that end at it, an id twice for both ends

        def add_from_catalog(self, name, code):
            text_or_none("name", name)
            self.materials.functions.append(("AddFromCatalog", {"NationalDesignCode": code.value,
                                                                "MaterialName": name}))
            return self.materials.keep(Named(len(self.materials) + 1, name))

        def create_rectangular(self, width, height, *, process=strukel.CrossSection.Process.OTHER, name=None):
            width, height = float(width), float(height)
            text_or_none("name", name)
            family = self.cross_sections
            id_ = len(family) + 1
            name = family.named(name, id_, "Cross-section with name '")
            family.functions.append(("AddRectangular", {"Name": name, "b": width, "h": height,
                                                        "Process": process.value}))
            return family.keep(Named(id_, name))

        def create_node(self, x, y, z):
            x, y, z = float(x), float(y), float(z)
            self.nodes.functions.append(("Add", {"x": x, "y": y, "z": z}))
            return self.nodes.keep(Node(len(self.nodes) + 1, x, y, z))

        def create_line(self, start, end):
            record = {"StartNode": self.nodes.owned(start, "node"), "EndNode": self.nodes.owned(end, "node"),
                      "GeomType": 0,
                      "GeomData": {"CircleArc": {"Center": {"x": 0.0, "y": 0.0, "z": 0.0},
                                                 "NormalVector": {"x": 0.0, "y": 0.0, "z": 0.0}, "Alfa": 0.0},
                                   "EllipseArc": {"Center": {"x": 0.0, "y": 0.0, "z": 0.0},
                                                  "NormalVector": {"x": 0.0, "y": 0.0, "z": 0.0}, "Alfa": 0.0,
                                                  "Ratio": 0.0, "StartAlfa": 0.0, "EndAlfa": 0.0}}}
            self.lines.functions.append(("Add", record))
            return self.lines.keep(Line(len(self.lines) + 1, start, end))

        def define_as_beam(self, line, material, css_start, css_end=None):
            record = {"MaterialIndex": self.materials.owned(material, "material"),
                      "StartCrossSectionIndex": self.cross_sections.owned(css_start, "cross-section"),
                      "EndCrossSectionIndex": self.cross_sections.owned(css_end or css_start, "cross-section"),
                      "StartEccentricity": {"x": 0.0, "y": 0.0, "z": 0.0},
                      "EndEccentricity": {"x": 0.0, "y": 0.0, "z": 0.0},
                      "LineIndex": self.lines.owned(line, "line")}
            self.lines.functions.append(("DefineAsBeam", record))
            member = Member(line.id, line)
            if line.id not in self.members:  # a line defined again keeps its nodes
                ends = self.ends
                for end in (line.node1, line.node2):
                    if end in ends:
                        ends[end].append(line.id)
                    else:
                        ends[end] = [line.id]
            self.members[line.id] = member
            return member

        def support(self, node, **stiffness):
            ends = self.ends.get(node, ())
            if len(ends) != 1:
                raise ModelError("node is not part of a member (line)" if not ends else
                                 "cannot create a nodal support on a node that is part of 2 or more members")
            member = self.members[ends[0]]
            keys = ("x", "y", "z", "xx", "yy", "zz")
            self.node_supports.functions.append(("AddNodalBeamRelative", {
                "Stiffnesses": {k: float(stiffness.get("stiffness_" + k, 0.0)) for k in keys},
                "NonLinearity": dict.fromkeys(keys, 0), "Resistances": dict.fromkeys(keys, 0.0),
                "NodeId": node.id, "BeamId": member.id}))
            return self.node_supports.keep(Thing(len(self.node_supports) + 1))

        def create_load_case(self, name=None):
            text_or_none("name", name)
            id_ = len(self.load_cases) + 1
            name = self.load_cases.named(name, id_, "Load case with name '")
            self.load_cases.functions.append(("Add", {"Name": name, "LoadCaseType": 0}))
            return self.load_cases.keep(Named(id_, name))

        def beam_self_weight(self, case, member):
            line = getattr(member, "line", None)
            if line is None or not (0 < member.id <= len(self.lines) and self.lines.objects[member.id - 1] is line):
                raise ModelError("member is not part of this model")
            self.loads.functions.append(("AddBeamSelfWeight", {"LineId": member.id,
                                                               "LoadCaseId": self.load_cases.owned(case, "load case")}))
            return self.loads.keep(Thing(len(self.loads) + 1))

        def nodal_displacements(self, nodes=None):
            for node in list(self.nodes) if nodes is None else nodes:
                self.displacements.append(("NodalDisplacementByLoadCaseId", {"NodeId": self.nodes.owned(node, "node")}))

        def payload(self):
            empty = {"Functions": [], "Properties": []}
            return {"References": empty, "Materials": self.materials.record(), "Nodes": self.nodes.record(),
                    "CrossSections": self.cross_sections.record(), "Lines": self.lines.record(), "Domains": empty,
                    "NodesSupports": self.node_supports.record(), "LineSupports": empty,
                    "LoadCases": self.load_cases.record(), "Loads": self.loads.record(), "LoadCombinations": empty,
                    "Calculation": {"Functions": [("LinearAnalysis", {"UserInteraction": 1})], "Properties": []}}

        def results(self):
            empty = {"Functions": [], "Properties": []}
            return {"Forces": empty, "Displacements": {"Functions": self.displacements, "Properties": []},
                    "Sections": empty}

    return PlainModel


PlainModel, SlottedModel = plain_side(False), plain_side(True)


def build_compiled(count):
    model = strukel.Model()
    material = model.materials.add_from_catalog("C30/37", strukel.Material.DesignCode.EURO_CODE)
    section = model.cross_sections.create_rectangular(0.3, 0.6, name="Girder")
    nodes = [model.nodes.create(i, 0, 0) for i in range(count)]
    members = [model.lines.create(a, b).define_as_beam(material, section) for a, b in zip(nodes, nodes[1:])]
    for end in (nodes[0], nodes[-1]):
        model.node_supports.create_relative_to_member(end, stiffness_x=1e10, stiffness_y=1e10, stiffness_z=1e10)
    case = model.load_cases.create("Dead")
    for member in members:
        model.loads.create_beam_self_weight(case, member)
    model.results.nodal_displacements()
    return model


def build_plain(count, side=PlainModel):
    model = side()
    material = model.add_from_catalog("C30/37", strukel.Material.DesignCode.EURO_CODE)
    section = model.create_rectangular(0.3, 0.6, name="Girder")
    nodes = [model.create_node(i, 0, 0) for i in range(count)]
    members = [model.define_as_beam(model.create_line(a, b), material, section) for a, b in zip(nodes, nodes[1:])]
    for end in (nodes[0], nodes[-1]):
        model.support(end, stiffness_x=1e10, stiffness_y=1e10, stiffness_z=1e10)
    case = model.create_load_case("Dead")
    for member in members:
        model.beam_self_weight(case, member)
    model.nodal_displacements()
    return model


def written_compiled(model):
    payload = [model._serialize(), model.results._serialize()]
    return json.dumps(payload) if write_json is None else write_json(payload, {}, False)


def written_plain(model):
    return json.dumps([model.payload(), model.results()])


BASE = {"count": 1250}


def build_case(factor):
    count = round(BASE["count"] * factor)
    return (lambda: build_compiled(count), lambda: build_plain(count),
            lambda a, b: written_compiled(a) == written_plain(b),
            {"plain with __slots__": lambda: build_plain(count, SlottedModel)})


def json_case(factor):
    count = round(BASE["count"] * factor)
    compiled, plain = build_compiled(count), build_plain(count)
    return (lambda: written_compiled(compiled), lambda: written_plain(plain),
            lambda a, b: a == b if isinstance(b, str) else json.loads(a) == json.loads(b),
            peer("orjson", lambda orjson: lambda: orjson.dumps([plain.payload(), plain.results()])))


CASES = {"build": build_case, "payload and results as JSON": json_case}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=BASE["count"])
    parser.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--fresh", nargs=3)
    options = parser.parse_args(argv)
    BASE["count"] = options.count
    if options.fresh:
        return serve_fresh(CASES, ["--fresh", *options.fresh])

    assert written_compiled(build_compiled(500)) == written_plain(build_plain(500))
    print(f"a beam of count nodes (count - 1 members, self-weight, displacements), count = {options.count} times "
          f"the size; Python {sys.version.split()[0]}")
    growth(CASES, Path(__file__), options.factors, options.repeat, base=f"of {options.count} nodes",
           extra=["--count", str(options.count)])


if __name__ == "__main__":
    main()
