"""Structural objects: 100,000 mixed nodes, beams, cross-sections and planes, then 100,000 hinges, supports and
loads, made and written as pieces.

Run by hand, after installing the package:

    python benchmarks/framix_object_benchmark.py [--count 100000] [--factors 1 2 4 8 16] [--repeat 5]

The compiled classes of tessam.external.framix.object stand beside the same classes written plainly in Python
below, as a good Python developer would write them from the same rules: the same float conversions and text
checks, each argument checked once, the attributes assigned in the constructor itself (no chain of base
constructor calls), the same pieces, and no `__slots__` (an app may set attributes of its own on the module's
objects, so the plain ones keep their `__dict__`; the same classes with `__slots__` stand beside them, for an
app that sets none). Their nested enumerations are the module's, which the interpreter's enum machinery makes as it makes
any. The plain load groups, load cases and settings here also serve the plain model of
framix_model_benchmark.py.

Both sides run in this one process on the same input, their runs interleaved by measure.best_times (round after
round, each side once, the order reversed every other round), with the collector as an app has it; their pieces
are compared first. Printed per case and size, from a sixteenth of --count to the whole: the best time of each
side, the ratio (plain over compiled: above 1 means the compiled side is faster), each side's time over its time at
the smallest size, and the peak resident rise of a fresh process per side that makes (and writes) the objects
once.
"""
import argparse
import json
import sys
from abc import ABC, abstractmethod
from pathlib import Path

from measure import growth, serve_fresh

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
        self._object_id = object_id
        self._name = name
        self.x = x
        self.y = y
        self.z = z

    def _serialize(self):
        return {"Node": {"object_id": self._object_id, "name": self._name, "x": self.x, "y": self.y, "z": self.z}}


class PlainCrossSection(PlainFramixObject):
    def __init__(self, object_id, name, material):
        _check_text("name", name)
        self._object_id = object_id
        self._name = name
        self.material = material


class PlainRectangularCrossSection(PlainCrossSection):
    def __init__(self, object_id, name, material, width, height):
        width, height = float(width), float(height)
        _check_text("name", name)
        self._object_id = object_id
        self._name = name
        self.material = material
        self.width = width
        self.height = height

    def _serialize(self):
        return {"RectangularCrossSection": {"object_id": self._object_id, "name": self._name,
                                            "material": self.material, "width": self.width, "height": self.height}}


class PlainBeam(PlainFramixObject):
    def __init__(self, object_id, name, begin_node, end_node, cross_section, ez=None, lcs_rotation=None,
                 layer=None):
        _check_text("name", name)
        self._object_id = object_id
        self._name = name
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
        self._object_id = object_id
        self._name = name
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


class PlainLoadGroup(PlainFramixObject):
    LoadOption, RelationOption, LoadTypeOption = (fo.LoadGroup.LoadOption, fo.LoadGroup.RelationOption,
                                                  fo.LoadGroup.LoadTypeOption)

    def __init__(self, object_id, name, load_option, relation=None, load_type=None):
        _check_text("name", name)
        self._object_id = object_id
        self._name = name
        self.load_option = load_option
        if load_option == self.LoadOption.PERMANENT:
            self._relation, self._load_type = None, None
        elif load_option == self.LoadOption.VARIABLE:
            if not isinstance(relation, self.RelationOption):
                raise ValueError(f"Relation type '{relation}' is not a valid option'")
            if not isinstance(load_type, self.LoadTypeOption):
                raise ValueError(f"Load type '{load_type}' is not a valid option'")
            self._relation, self._load_type = relation, load_type
        elif load_option == self.LoadOption.ACCIDENTAL:
            self._relation, self._load_type = self.RelationOption.EXCLUSIVE, None
        elif load_option == self.LoadOption.SEISMIC:
            if relation not in (self.RelationOption.EXCLUSIVE, self.RelationOption.TOGETHER):
                raise ValueError(f"Relation type '{relation}' is not valid in combination with load type 'seismic'")
            self._relation, self._load_type = relation, None
        else:
            raise ValueError(f"Load option '{load_option}' is currently not implemented")

    @property
    def relation(self):
        return self._relation

    @property
    def load_type(self):
        return self._load_type

    def _serialize(self):
        return {"LoadGroup": {"object_id": self._object_id, "name": self._name,
                              "relation": None if self._relation is None else self._relation.value,
                              "load_option": self.load_option.value,
                              "load_type": None if self._load_type is None else self._load_type.value}}


class PlainLoadCase(ABC, PlainFramixObject):
    ActionType, PermanentLoadType, Direction = (fo.LoadCase.ActionType, fo.LoadCase.PermanentLoadType,
                                                fo.LoadCase.Direction)

    @abstractmethod
    def __init__(self, object_id, name, description, action_type, load_group):
        _check_text("name", name)
        _check_text("description", description)
        self._object_id = object_id
        self._name = name
        self.description = description
        self._load_group = load_group
        self.action_type = action_type

    @property
    def load_group(self):
        return self._load_group

    @property
    @abstractmethod
    def load_type(self):
        return None

    @property
    @abstractmethod
    def direction(self):
        return None

    @property
    @abstractmethod
    def primary_effect(self):
        return None

    @abstractmethod
    def _serialize(self):
        return None


class PlainPermanentLoadCase(PlainLoadCase):
    def __init__(self, object_id, name, description, load_group, load_type, direction=None, primary_effect=None):
        _check_text("name", name)
        _check_text("description", description)
        self._object_id = object_id
        self._name = name
        self.description = description
        self._load_group = load_group
        self.action_type = self.ActionType.PERMANENT
        self._load_type = load_type
        if load_type == self.PermanentLoadType.SELF_WEIGHT:
            self._direction, self._primary_effect = direction, None
        elif load_type == self.PermanentLoadType.PRIMARY_EFFECT:
            if primary_effect is None:
                raise ValueError("Primary effect must be a valid load case'")
            self._direction, self._primary_effect = None, primary_effect
        else:
            self._direction, self._primary_effect = None, None

    @property
    def load_type(self):
        return self._load_type

    @property
    def direction(self):
        return self._direction

    @property
    def primary_effect(self):
        return self._primary_effect

    def _serialize(self):
        entries = {"object_id": self._object_id, "name": self._name, "action_type": self.action_type.value,
                   "description": self.description, "load_group": self._load_group.object_id,
                   "load_type": self.load_type.value}
        if self.direction is not None:
            entries["direction"] = self.direction.value
        if self.primary_effect is not None:
            entries["primary_effect"] = self.primary_effect.object_id
        return {"PermanentLoadCase": entries}


class PlainProjectData(PlainFramixObject):
    def __init__(self, *, name=None, part=None, description=None, author=None, date=None):
        for argument, value in (("name", name), ("part", part), ("description", description), ("author", author),
                                ("date", date)):
            _check_text(argument, value)
        self._object_id = 1
        self._name = ""
        self.name_, self.part, self.description, self.author, self.date = name, part, description, author, date

    def _serialize(self):
        entries = {}
        for key, value in (("name", self.name_), ("part", self.part), ("description", self.description),
                           ("author", self.author), ("date", self.date)):
            if value is not None:
                entries[key] = value
        return {"ProjectData": entries}


class PlainMeshSetup(PlainFramixObject):
    def __init__(self, *, average_1d=1.0, average_2d=1.0, division_2d_1d=50):
        average_1d, average_2d = float(average_1d), float(average_2d)
        self._object_id = 1
        self._name = ""
        self.average_1d, self.average_2d, self.division_2d_1d = average_1d, average_2d, division_2d_1d

    def _serialize(self):
        return {"MeshSetup": {"object_id": self._object_id, "division_2d_1d": self.division_2d_1d,
                              "average_2d": self.average_2d, "average_1d": self.average_1d}}


class PlainSolverSetup(PlainFramixObject):
    def __init__(self, *, neglect_shear_force_deformation=None, bending_theory=None, solver_type=None,
                 number_of_sections=None, reinforcement_coefficient=None):
        _check_text("bending_theory", bending_theory)
        _check_text("solver_type", solver_type)
        self._object_id = 1
        self._name = ""
        if bending_theory and bending_theory not in ("mindlin", "kirchhoff"):
            raise ValueError("'bending_theory' should be one of 'mindlin' | 'kirchhoff'")
        if solver_type and solver_type not in ("direct", "iterative"):
            raise ValueError("'solver_type' should be one of 'direct' | 'iterative'")
        self.neglect_shear_force_deformation = neglect_shear_force_deformation
        self.bending_theory = bending_theory
        self.solver_type = solver_type
        self.number_of_sections = number_of_sections
        self.reinforcement_coefficient = reinforcement_coefficient

    def _serialize(self):
        entries = {}
        for key in ("neglect_shear_force_deformation", "bending_theory", "solver_type", "number_of_sections",
                    "reinforcement_coefficient"):
            value = getattr(self, key)
            if value is not None:
                entries[key] = value
        return {"SolverSetup": entries}


COMPILED = {"Material": fo.Material, "Node": fo.Node, "Rectangular": fo.RectangularCrossSection, "Beam": fo.Beam,
            "Plane": fo.Plane, "LoadGroup": fo.LoadGroup, "PermanentLoadCase": fo.PermanentLoadCase}
PLAIN = {"Material": PlainMaterial, "Node": PlainNode, "Rectangular": PlainRectangularCrossSection,
         "Beam": PlainBeam, "Plane": PlainPlane, "LoadGroup": PlainLoadGroup,
         "PermanentLoadCase": PlainPermanentLoadCase}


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
        self._object_id = object_id
        self._name = name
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
        self._object_id = object_id
        self._name = name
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
        self._object_id = object_id
        self._name = name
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
        self._object_id = object_id
        self._name = name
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
    case = classes["PermanentLoadCase"](1, "LC1", None,
                                        classes["LoadGroup"](1, "LG", fo.LoadGroup.LoadOption.PERMANENT),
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


def slotted(classes):
    """The plain classes (of both builds) again with `__slots__`, the stronger plain side where no app sets attributes of its own:
    each class holds the attributes its own instances are given (found by building a small frame) that its
    bases do not hold already; methods, properties and class attributes are the plain classes' own."""
    seen = {}
    waiting = build(classes, 200) + build_loads(classes, 200)
    while waiting:
        obj = waiting.pop()
        if isinstance(obj, list):
            waiting += obj
        elif hasattr(obj, "__dict__") and type(obj).__name__.startswith("Plain") and type(obj) not in seen:
            seen[type(obj)] = set(vars(obj))
            waiting += vars(obj).values()
    made = {}

    def copy(cls):
        if cls in (object, ABC):
            return cls
        if cls not in made:
            bases = tuple(copy(base) for base in cls.__bases__)
            held = {name for base in bases for k in base.__mro__ for name in getattr(k, "__slots__", ())}
            namespace = {key: value for key, value in vars(cls).items() if key not in ("__dict__", "__weakref__")}
            namespace["__slots__"] = tuple(sorted(seen.get(cls, set()) - held))
            made[cls] = type(cls)(cls.__name__.replace("Plain", "Slotted"), bases, namespace)
        return made[cls]

    return {key: copy(cls) for key, cls in classes.items()}


def written(objects):
    return [obj._serialize() for obj in objects]


def case(make):
    """A case of make(classes, count) at a factor of the base count: both sides, and the test that they agree;
    the plain classes with `__slots__` beside them."""
    def at(factor):
        count = round(BASE["count"] * factor)
        slots = SLOTTED[id(PLAIN_SIDE[make])]
        return (lambda: make(COMPILED_SIDE[make], count), lambda: make(PLAIN_SIDE[make], count),
                lambda ours, theirs: document(ours) == document(theirs),
                {"plain, __slots__": lambda: make(slots, count)})
    return at


def serializing(build_objects, compiled, plain):
    """_serialize of every object made beforehand, both sides on the same frame."""
    def at(factor):
        count = round(BASE["count"] * factor)
        ours, theirs = build_objects(compiled, count), build_objects(plain, count)
        slots = build_objects(SLOTTED[id(plain)], count)
        return (lambda: written(ours), lambda: written(theirs),
                lambda mine, other: document(mine) == document(other), {"plain, __slots__": lambda: written(slots)})
    return at


def making(build_objects, compiled, plain):
    def at(factor):
        count = round(BASE["count"] * factor)
        slots = SLOTTED[id(plain)]
        return (lambda: build_objects(compiled, count), lambda: build_objects(plain, count),
                lambda ours, theirs: document(written(ours)) == document(written(theirs)),
                {"plain, __slots__": lambda: build_objects(slots, count)})
    return at


BASE = {"count": 100_000 / 16}
COMPILED_SIDE = {build_and_write: COMPILED, build_and_write_loads: LOADS_COMPILED}
PLAIN_SIDE = {build_and_write: PLAIN, build_and_write_loads: LOADS_PLAIN}
SLOTTED = {id(LOADS_PLAIN): slotted(LOADS_PLAIN)}
SLOTTED[id(PLAIN)] = {key: SLOTTED[id(LOADS_PLAIN)][key] for key in PLAIN}
CASES = {
    "structural make": making(build, COMPILED, PLAIN),
    "structural _serialize": serializing(build, COMPILED, PLAIN),
    "structural make and _serialize": case(build_and_write),
    "loads make": making(build_loads, LOADS_COMPILED, LOADS_PLAIN),
    "loads _serialize": serializing(build_loads, LOADS_COMPILED, LOADS_PLAIN),
    "loads make and _serialize": case(build_and_write_loads),
}


def warm_up(name):
    """Both sides of a case once on a small input, so that a fresh process has every class and path in use (its
    code read in) before the baseline of the rise."""
    compiled, plain, _, peers = CASES[name](1 / 64)
    for run in (compiled, plain, *peers.values()):
        run()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=100_000)
    parser.add_argument("--factors", type=float, nargs="+", default=(1, 2, 4, 8, 16))
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--fresh", nargs=3)
    options = parser.parse_args(argv)
    BASE["count"] = options.count / options.factors[-1]
    if options.fresh:
        warm_up(options.fresh[0])
        return serve_fresh(CASES, ["--fresh", *options.fresh])
    print(f"structural objects (nodes, cross-sections, beams, planes) and loads (hinges, point supports on beams, "
          f"line loads, node loads); Python {sys.version.split()[0]}; both sides interleaved")
    growth(CASES, Path(__file__), options.factors, options.repeat, base=f"of {round(BASE['count'])} objects",
           extra=["--count", str(options.count), "--factors", *map(str, options.factors)])


if __name__ == "__main__":
    main()
