"""Structural objects: 100,000 mixed nodes, beams, cross-sections and planes, then 100,000 hinges, supports and
loads, made and written as pieces.

Run by hand, after installing the package:

    python benchmarks/framix_object_benchmark.py [--count 100000] [--repeat 5]

The compiled classes of tessam.external.framix.object stand beside the same classes written plainly in Python
below, as a good Python developer would write them: the same float conversions and text checks, the same base
constructor call, the same attributes and the same pieces. The script checks that both sides give equal pieces,
then prints the best time of a few runs and the ratio (plain over compiled: above 1 means the compiled side is
faster), and for making and writing, each side's time per object at the full count over that at a sixteenth
(1.0 is linear) and the peak resident memory it adds to a fresh process of that side.
"""
import argparse
import gc
import json
import pathlib
import subprocess
import sys

from measure import best_time, report

from tessam.external.framix import object as fo


def _check_text(argument, value):
    if value is not None and type(value) is not str:
        raise TypeError(f"Argument '{argument}' has incorrect type (expected str, got {type(value).__name__})")


class PlainFramixObject:
    def __init__(self, object_id, name):
        _check_text("name", name)
        self._object_id = object_id
        self._name = name

    @property
    def object_id(self):
        return self._object_id

    @property
    def name(self):
        return self._name


class PlainMaterial(PlainFramixObject):
    def _serialize(self):
        return {"id": self._object_id, "name": self._name}


class PlainNode(PlainFramixObject):
    def __init__(self, object_id, name, x, y, z):
        x, y, z = float(x), float(y), float(z)
        _check_text("name", name)
        super().__init__(object_id, name)
        self.x = x
        self.y = y
        self.z = z

    def _serialize(self):
        return {"Node": {"object_id": self._object_id, "name": self._name, "x": self.x, "y": self.y, "z": self.z}}


class PlainCrossSection(PlainFramixObject):
    def __init__(self, object_id, name, material):
        _check_text("name", name)
        super().__init__(object_id, name)
        self.material = material


class PlainRectangularCrossSection(PlainCrossSection):
    def __init__(self, object_id, name, material, width, height):
        width, height = float(width), float(height)
        _check_text("name", name)
        super().__init__(object_id, name, material)
        self.width = width
        self.height = height

    def _serialize(self):
        return {"RectangularCrossSection": {"object_id": self._object_id, "name": self._name,
                                            "material": self.material, "width": self.width, "height": self.height}}


class PlainBeam(PlainFramixObject):
    def __init__(self, object_id, name, begin_node, end_node, cross_section, ez=None, lcs_rotation=None,
                 layer=None):
        _check_text("name", name)
        super().__init__(object_id, name)
        self._begin_node = begin_node
        self._end_node = end_node
        self._cross_section = cross_section
        self._ez = ez
        self.lcs_rotation = lcs_rotation
        self._layer = layer

    def _serialize(self):
        entries = {"object_id": self._object_id, "name": self._name, "begin_node": self._begin_node.object_id,
                   "end_node": self._end_node.object_id, "cross_section": self._cross_section.object_id}
        if self._ez is not None:
            entries["ez"] = self._ez
        if self.lcs_rotation is not None:
            entries["lcs_rotation"] = self.lcs_rotation
        if self._layer is not None:
            entries["layer"] = self._layer.object_id
        return {"Beam": entries}


class PlainPlane(PlainFramixObject):
    class FEMModel:  # stands for the enumeration: only ORTHOTROPIC is compared
        ORTHOTROPIC = fo.Plane.FEMModel.ORTHOTROPIC

    def __init__(self, object_id, name, thickness, material, *, plane_type=None, layer=None, corner_nodes=None,
                 internal_nodes=None, swap_orientation=None, lcs_rotation=None, fem_model=None, orthotropy=None,
                 center_node=None, vertex_node=None, axis=None):
        thickness = float(thickness)
        _check_text("name", name)
        super().__init__(object_id, name)
        if orthotropy is None and fem_model == self.FEMModel.ORTHOTROPIC:
            raise ValueError(f"orthotropy must be defined when fem_model = {fem_model}")
        self._layer = layer
        self.material = material
        self.plane_type = plane_type
        self.thickness = thickness
        self._corner_nodes = corner_nodes if corner_nodes else []
        self._internal_nodes = internal_nodes if internal_nodes else []
        self._swap_orientation = swap_orientation
        self._lcs_rotation = lcs_rotation
        self._fem_model = fem_model
        self._orthotropy = orthotropy
        self._center_node = center_node
        self._vertex_node = vertex_node
        self._axis = axis

    def _serialize(self):
        entries = {"object_id": self._object_id, "name": self._name, "material": self.material,
                   "thickness": self.thickness,
                   "corner_nodes": [node.object_id for node in self._corner_nodes],
                   "internal_nodes": [node.object_id for node in self._internal_nodes]}
        if self._layer is not None:
            entries["layer"] = self._layer.object_id
        if self.plane_type is not None:
            entries["plane_type"] = self.plane_type.value
        if self._swap_orientation is not None:
            entries["swap_orientation"] = self._swap_orientation
        if self._lcs_rotation is not None:
            entries["lcs_rotation"] = self._lcs_rotation
        if self._fem_model is not None:
            entries["fem_model"] = self._fem_model.value
        if self._orthotropy is not None:
            entries["orthotropy"] = self._orthotropy.object_id
        if self._center_node is not None:
            entries["center_node"] = self._center_node.object_id
        if self._vertex_node is not None:
            entries["vertex_node"] = self._vertex_node.object_id
        if self._axis is not None:
            entries["axis"] = list(self._axis)
        return {"Plane": entries}


COMPILED = {"Material": fo.Material, "Node": fo.Node, "Rectangular": fo.RectangularCrossSection, "Beam": fo.Beam,
            "Plane": fo.Plane}
PLAIN = {"Material": PlainMaterial, "Node": PlainNode, "Rectangular": PlainRectangularCrossSection,
         "Beam": PlainBeam, "Plane": PlainPlane}


def build(classes, count):
    """`count` objects of a small frame: per bay two nodes, a cross-section, a beam and a plane."""
    material = classes["Material"](1, "C30/37")
    node, section, beam, plane = classes["Node"], classes["Rectangular"], classes["Beam"], classes["Plane"]
    plate = fo.Plane.Type.PLATE
    objects = [material]
    previous = node(1, "K1", 0, 0, 0)
    objects.append(previous)
    i = 1
    while len(objects) < count:
        current = node(i + 1, f"K{i + 1}", i * 1.5, 0.0, 3)
        rectangle = section(i, "R", material, 0.2, 0.4)
        member = beam(i, None, previous, current, rectangle, ez=0.1)
        slab = plane(i, "P", 0.25, material, plane_type=plate, corner_nodes=[previous, current],
                     lcs_rotation=0.0)
        objects += (current, rectangle, member, slab)
        previous = current
        i += 1
    return objects


def build_and_write(classes, count):
    return [obj._serialize() for obj in build(classes, count)]


def document(pieces):
    """The pieces as the document writer writes them: every object in a piece replaced by its own piece."""
    return json.dumps(pieces, default=lambda value: value._serialize())


class PlainHingeOnBeam(PlainFramixObject):
    Freedom = fo.HingeOnBeam.Freedom

    def __init__(self, object_id, name, beam, position, freedom_ux=Freedom.FREE, freedom_uy=Freedom.FREE,
                 freedom_uz=Freedom.FREE, freedom_fix=Freedom.FREE, freedom_fiy=Freedom.FREE,
                 freedom_fiz=Freedom.FREE, stiffness_ux=0.0, stiffness_uy=0.0, stiffness_uz=0.0, stiffness_fix=0.0,
                 stiffness_fiy=0.0, stiffness_fiz=0.0):
        stiffness = [float(stiffness_ux), float(stiffness_uy), float(stiffness_uz), float(stiffness_fix),
                     float(stiffness_fiy), float(stiffness_fiz)]
        _check_text("name", name)
        super().__init__(object_id, name)
        self._beam = beam
        self.position = position
        self._freedom = [freedom_ux, freedom_uy, freedom_uz, freedom_fix, freedom_fiy, freedom_fiz]
        self._stiffness = stiffness

    def _serialize(self):
        return {"HingeOnBeam": {"object_id": self._object_id, "name": self._name, "beam": self._beam.object_id,
                                "position": self.position.value, "freedom": [f.value for f in self._freedom],
                                "stiffness": list(self._stiffness)}}


class PlainLineLoad(PlainFramixObject):
    def __init__(self, object_id, name, load_case, beam, load_type, distribution, load_start, load_end, direction,
                 c_sys, position_start, position_end, c_def, origin, ey, ez):
        load_start, load_end, position_start, position_end, ey, ez = (
            float(load_start), float(load_end), float(position_start), float(position_end), float(ey), float(ez))
        _check_text("name", name)
        super().__init__(object_id, name)
        self._load_case = load_case
        self._beam = beam
        self.load_type = load_type
        self.distribution = distribution
        self.load_start = load_start
        self.load_end = load_end
        self.direction = direction
        self.c_sys = c_sys
        self.position_start = position_start
        self.position_end = position_end
        self.c_def = c_def
        self.origin = origin
        self.ey = ey
        self.ez = ez

    def _serialize(self):
        return {"LineLoad": {"object_id": self._object_id, "name": self._name, "beam": self._beam.object_id,
                             "load_type": self.load_type.value, "load_case": self._load_case.object_id,
                             "direction": self.direction.value, "distribution": self.distribution.value,
                             "load_start": self.load_start, "load_end": self.load_end, "c_sys": self.c_sys.value,
                             "position_start": self.position_start, "position_end": self.position_end,
                             "c_def": self.c_def.value, "origin": self.origin.value, "ey": self.ey, "ez": self.ez}}


class PlainPointLoadNode(PlainFramixObject):
    def __init__(self, object_id, name, node, load_case, load, direction=None, c_sys=None, angle=None):
        load = float(load)
        _check_text("name", name)
        super().__init__(object_id, name)
        self._node = node
        self._load_case = load_case
        self.load = load
        self.direction = direction
        self.c_sys = c_sys
        self.angle = angle

    def _serialize(self):
        entries = {"object_id": self._object_id, "name": self._name, "node": self._node.object_id,
                   "load_case": self._load_case.object_id, "load": self.load}
        if self.direction is not None:
            entries["direction"] = self.direction.value
        if self.c_sys is not None:
            entries["c_sys"] = self.c_sys.value
        if self.angle is not None:
            entries["angle"] = list(self.angle) if isinstance(self.angle, list) else self.angle
        return {"PointLoadNode": entries}


class PlainPointSupportLine(PlainFramixObject):
    Freedom = fo.PointSupportLine.Freedom
    DIRECTIONS = ("x", "y", "z", "rx", "ry", "rz")

    def __init__(self, object_id, name, beam, x=None, stiffness_x=None, y=None, stiffness_y=None, z=None,
                 stiffness_z=None, rx=None, stiffness_rx=None, ry=None, stiffness_ry=None, rz=None,
                 stiffness_rz=None, default_size=None, c_sys=None, c_def=None, position_x=None, origin=None,
                 repeat=None, delta_x=None):
        _check_text("name", name)
        super().__init__(object_id, name)
        kinds = (x, y, z, rx, ry, rz)
        stiffnesses = (stiffness_x, stiffness_y, stiffness_z, stiffness_rx, stiffness_ry, stiffness_rz)
        for direction, kind, stiffness in zip(self.DIRECTIONS, kinds, stiffnesses):
            if stiffness is None and kind == self.Freedom.FLEXIBLE:
                raise ValueError(f"stiffness_{direction} must be defined when {direction} = {kind}")
        if repeat is not None:
            if repeat < 1:
                raise ValueError("repeat must be higher than 0")
            if repeat > 1 and delta_x is None:
                raise ValueError("delta_x must be defined when repeat is higher than 1")
        self._beam = beam
        self._x, self._y, self._z, self._rx, self._ry, self._rz = kinds
        (self._stiffness_x, self._stiffness_y, self._stiffness_z, self._stiffness_rx, self._stiffness_ry,
         self._stiffness_rz) = stiffnesses
        self._default_size = default_size
        self._c_sys = c_sys
        self._c_def = c_def
        self._position_x = position_x
        self._origin = origin
        self._repeat = repeat
        self._delta_x = delta_x

    def _serialize(self):
        entries = {"object_id": self._object_id, "name": self._name, "beam": self._beam.object_id}
        kinds = [self._x, self._y, self._z, self._rx, self._ry, self._rz]
        if any(kind is not None for kind in kinds):
            entries["freedom"] = [None if kind is None else kind.value for kind in kinds]
        stiffness = [self._stiffness_x, self._stiffness_y, self._stiffness_z, self._stiffness_rx, self._stiffness_ry,
                     self._stiffness_rz]
        if any(value is not None for value in stiffness):
            entries["stiffness"] = stiffness
        for key, value in (("default_size", self._default_size), ("c_sys", self._c_sys), ("c_def", self._c_def),
                           ("position_x", self._position_x), ("origin", self._origin), ("repeat", self._repeat),
                           ("delta_x", self._delta_x)):
            if value is not None:
                entries[key] = value.value if key in ("c_sys", "c_def", "origin") else value
        return {"PointSupportLine": entries}


LOADS_COMPILED = {**COMPILED, "Hinge": fo.HingeOnBeam, "LineLoad": fo.LineLoad, "NodeLoad": fo.PointLoadNode,
                  "Support": fo.PointSupportLine}
LOADS_PLAIN = {**PLAIN, "Hinge": PlainHingeOnBeam, "LineLoad": PlainLineLoad, "NodeLoad": PlainPointLoadNode,
               "Support": PlainPointSupportLine}


def build_loads(classes, count):
    """`count` supports, hinges and loads on a frame of beams: per beam a hinge, a support, a line load and a
    node load."""
    material = classes["Material"](1, "C30/37")
    case = fo.PermanentLoadCase(1, "LC1", None, fo.LoadGroup(1, "LG", fo.LoadGroup.LoadOption.PERMANENT),
                                fo.LoadCase.PermanentLoadType.SELF_WEIGHT, fo.LoadCase.Direction.NEG_Z)
    section = classes["Rectangular"](1, "R", material, 0.2, 0.4)
    node, beam = classes["Node"], classes["Beam"]
    H, L, F = fo.HingeOnBeam, fo.LineLoad, fo.PointSupportLine.Freedom
    hinge, line_load, node_load, support = (classes["Hinge"], classes["LineLoad"], classes["NodeLoad"],
                                            classes["Support"])
    objects = []
    previous = node(1, "K1", 0, 0, 0)
    i = 1
    while len(objects) < count:
        current = node(i + 1, f"K{i + 1}", i * 1.5, 0.0, 3)
        member = beam(i, None, previous, current, section)
        objects += (
            hinge(i, "H", member, H.Position.BOTH, freedom_fiy=H.Freedom.FLEXIBLE, stiffness_fiy=1e6),
            support(i, "S", member, z=F.RIGID, rx=F.FLEXIBLE, stiffness_rx=2e5, position_x=0.5, repeat=2,
                    delta_x=0.25),
            line_load(i, "L", case, member, L.Type.FORCE, L.Distribution.UNIFORM, -5, -5, L.Direction.Z,
                      L.CSys.GLOBAL, 0, 1, L.CDef.RELATIVE, L.Origin.FROM_START, 0, 0),
            node_load(i, "N", current, case, -10, fo.PointLoadNode.Direction.Z, angle=(0.0, 0.0, 15.0)))
        previous = current
        i += 1
    return objects


def build_and_write_loads(classes, count):
    return [obj._serialize() for obj in build_loads(classes, count)]


GROUPS = {"structural": (build_and_write, COMPILED, PLAIN), "loads": (build_and_write_loads, LOADS_COMPILED, LOADS_PLAIN)}


def status_kb(field):
    """A memory figure of this process in kB: "VmRSS" now, "VmHWM" its peak (its own, not inherited from the
    process that started it, as the peak of getrusage is across exec)."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise LookupError(field)


def fresh_process(group, side, count):
    make, compiled, plain = GROUPS[group]
    classes = compiled if side == "compiled" else plain
    make(classes, 100)  # every class and path warmed up before the baseline
    gc.collect()
    before = status_kb("VmRSS")
    pieces = make(classes, count)
    print(status_kb("VmHWM") - before)
    del pieces


def peak_growth(group, side, count):
    """Kilobytes that making and writing `count` objects adds to the peak resident memory of a fresh process."""
    here = pathlib.Path(__file__).resolve()
    script = (f"import sys; sys.path.insert(0, {str(here.parent)!r}); import {here.stem} as b; "
              f"b.fresh_process({group!r}, {side!r}, {count})")
    return int(subprocess.run([sys.executable, "-c", script], check=True, capture_output=True, text=True).stdout)


def growth_and_memory(group, count, repeat):
    """Per side: the time per object of making and writing `count` objects over that of count / 16 (1.0 is
    linear), and the peak resident memory it adds to a fresh process."""
    make, compiled, plain = GROUPS[group]
    print(f"{'side':<10}{'growth 1x to 16x':>18}{'peak MB':>10}")
    for side, classes in (("compiled", compiled), ("plain", plain)):
        small = best_time(lambda: make(classes, count // 16), repeat) / (count // 16)
        large = best_time(lambda: make(classes, count), repeat) / count
        print(f"{side:<10}{large / small:>18.2f}{peak_growth(group, side, count) / 1024:>10.1f}", flush=True)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=100_000)
    parser.add_argument("--repeat", type=int, default=5)
    options = parser.parse_args(argv)

    compiled, plain = build_and_write(COMPILED, 2_000), build_and_write(PLAIN, 2_000)
    assert document(compiled) == document(plain)
    compiled, plain = build_and_write_loads(LOADS_COMPILED, 2_000), build_and_write_loads(LOADS_PLAIN, 2_000)
    assert document(compiled) == document(plain)

    count = options.count
    compiled_objects, plain_objects = build(COMPILED, count), build(PLAIN, count)
    cases = [
        ("make", lambda: build(COMPILED, count), lambda: build(PLAIN, count)),
        ("_serialize", lambda: [o._serialize() for o in compiled_objects],
         lambda: [o._serialize() for o in plain_objects]),
        ("make and _serialize", lambda: build_and_write(COMPILED, count), lambda: build_and_write(PLAIN, count)),
    ]
    print(f"{count} structural objects (nodes, cross-sections, beams, planes); best of {options.repeat} runs; "
          f"Python {sys.version.split()[0]}")
    report(cases, options.repeat, memory=False)
    growth_and_memory("structural", count, options.repeat)

    compiled_loads, plain_loads = build_loads(LOADS_COMPILED, count), build_loads(LOADS_PLAIN, count)
    cases = [
        ("make", lambda: build_loads(LOADS_COMPILED, count), lambda: build_loads(LOADS_PLAIN, count)),
        ("_serialize", lambda: [o._serialize() for o in compiled_loads],
         lambda: [o._serialize() for o in plain_loads]),
        ("make and _serialize", lambda: build_and_write_loads(LOADS_COMPILED, count),
         lambda: build_and_write_loads(LOADS_PLAIN, count)),
    ]
    print(f"\n{count} hinges, point supports on beams, line loads and node loads on a frame; best of "
          f"{options.repeat} runs")
    report(cases, options.repeat, memory=False)
    growth_and_memory("loads", count, options.repeat)


if __name__ == "__main__":
    main()
