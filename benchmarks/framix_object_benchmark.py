"""Structural objects: 100,000 mixed nodes, beams, cross-sections and planes made and written as pieces.

Run by hand, after installing the package:

    python benchmarks/framix_object_benchmark.py [--count 100000] [--repeat 5]

The compiled classes of tessam.external.framix.object stand beside the same classes written plainly in Python
below, as a good Python developer would write them: the same float conversions and text checks, the same base
constructor call, the same attributes and the same pieces. The script checks that both sides give equal pieces,
then prints the best time of a few runs, the ratio (plain over compiled: above 1 means the compiled side is
faster) and the peak memory of each side.
"""
import argparse
import json
import sys

from measure import report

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


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=100_000)
    parser.add_argument("--repeat", type=int, default=5)
    options = parser.parse_args(argv)

    compiled, plain = build_and_write(COMPILED, 2_000), build_and_write(PLAIN, 2_000)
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
    report(cases, options.repeat)


if __name__ == "__main__":
    main()
