import io
import json
import struct

import numpy as np
import pytest
import trimesh

from tessam.core import Color, File
from tessam.geometry import (CircularExtrusion, Group, Line, Material, Point, Polygon, Polyline,
                             TransformableObject, Vector, _GLTF)


def load(file):
    return trimesh.load(io.BytesIO(file.getvalue_binary()), file_type="glb")


def document(file):
    data = file.getvalue_binary()
    magic, version, length = struct.unpack_from("<4sII", data)
    json_length, kind = struct.unpack_from("<II", data, 12)
    assert (magic, version, length, kind) == (b"glTF", 2, len(data), 0x4E4F534A)
    return json.loads(data[20:20 + json_length])


def test_points_and_objects():
    p = Point(1, 2)
    assert (p.x, p.y, p.z) == (1, 2, 0) and type(p.x) is int  # kept as given
    assert (Vector(1, 2, 3).z, repr(Point(1.5, 2, 3))) == (3, "Point(1.5, 2, 3)")
    line = Line(Point(0, 0), Point(1, 1))
    for shape in [line, Polyline([p, p]), Polygon([p, Point(2, 2), Point(1, 3)]), CircularExtrusion(1, line),
                  Group([line])]:
        assert isinstance(shape, TransformableObject)
    assert Polyline([Point(0, 0), Point(1, 0), Point(2, 1)]).end_point.x == 2
    with pytest.raises(ValueError, match="at least three points"):
        Polygon([p, p])
    assert Material("m").color.rgb == (221, 221, 221)


def test_scene_as_glb_loads_back():
    red = Material("red", Color(255, 0, 0), threejs_opacity=0.5, threejs_metalness=0.2, threejs_roughness=0.7)
    corners = [Point(0, 0), Point(4, 0), Point(4, 3), Point(2, 1), Point(0, 3)]  # concave
    scene_objects = [
        Group([Polygon(corners, material=red), Line(Point(0, 0), Point(4, 3))]),
        CircularExtrusion(0.5, Line(Point(0, 0, 0), Point(0, 0, 2))),
        Polyline([Point(0, 0), Point(1, 0), Point(1, 1)]),
    ]
    file = _GLTF.to_gltf(*scene_objects)
    assert isinstance(file, File)

    scene = load(file)
    meshes = {name: g for name, g in scene.geometry.items() if isinstance(g, trimesh.Trimesh)}
    paths = [g for g in scene.geometry.values() if not isinstance(g, trimesh.Trimesh)]
    assert sorted(meshes) == ["CircularExtrusion", "Polygon"] and len(paths) == 2

    polygon = meshes["Polygon"]
    assert len(polygon.vertices) == 5 and len(polygon.faces) == 3
    assert polygon.area == pytest.approx(12 - 0.5 * 4 * 2)  # the notch at (2, 1) is cut out
    tube = meshes["CircularExtrusion"]
    # Outward faces: the signed volume is the prism's of 24 sides, radius 0.25, length 2.
    assert tube.volume == pytest.approx(12 * 0.25 ** 2 * np.sin(2 * np.pi / 24) * 2, rel=1e-6)
    assert trimesh.Trimesh(tube.vertices, tube.faces).is_watertight
    assert np.ptp(tube.bounds, axis=0).max() == pytest.approx(2.0, rel=1e-6)

    gltf = document(file)
    red_material = next(m for m in gltf["materials"] if m["name"] == "red")
    assert red_material["pbrMetallicRoughness"] == {
        "baseColorFactor": [1, 0, 0, 0.5], "metallicFactor": 0.2, "roughnessFactor": 0.7}
    assert red_material["alphaMode"] == "BLEND"
    assert [m["name"] for m in gltf["materials"]] == ["red", "default"]  # shared default for the rest


def test_empty_scene_and_bad_objects():
    gltf = document(_GLTF.to_gltf())
    # Nothing to draw: the one node has no "children", as an empty list of them is no valid glTF.
    assert gltf["nodes"] == [{"name": "scene", "rotation": [-0.7071067811865476, 0, 0, 0.7071067811865476]}]
    assert gltf["scenes"] == [{"nodes": [0]}] and "meshes" not in gltf
    assert len(load(_GLTF.to_gltf()).geometry) == 0
    with pytest.raises(TypeError, match="Cannot convert an object of type 'str' to glTF."):
        _GLTF.to_gltf("a polygon")


@pytest.mark.parametrize("objects", [(Group([]),), (Polyline([]), Group([Group([]), Polyline([Point(1, 2)])]))])
def test_objects_with_nothing_to_draw_leave_a_scene_without_children(objects):
    assert document(_GLTF.to_gltf(*objects))["nodes"] == document(_GLTF.to_gltf())["nodes"]
    assert "children" not in document(_GLTF.to_gltf(*objects))["nodes"][0]


def test_group_that_holds_itself():
    group = Group([Line(Point(0, 0), Point(1, 0))])
    group.objects.append(group)
    with pytest.raises(RecursionError):
        _GLTF.to_gltf(group)


def test_objects_without_geometry_are_left_out():
    squeezed = Polygon([Point(0, 0), Point(1, 0), Point(0, 1)])
    squeezed.points = squeezed.points[:2]
    flattened = Polygon([Point(0, 0), Point(1, 0), Point(0, 1)])
    flattened.points = [Point(0, 0), Point(1, 1), Point(2, 2)]  # no area left
    nothing = [Polyline([]), Polyline([Point(1, 2)]), Group([Polyline([]), squeezed]), flattened]
    gltf = document(_GLTF.to_gltf(*nothing))
    assert "meshes" not in gltf and "accessors" not in gltf
    kept = document(_GLTF.to_gltf(*nothing, Polyline([Point(0, 0), Point(1, 0)])))
    assert [len(m["primitives"]) for m in kept["meshes"]] == [1]


def hexagon(cx, cy, material=None, z=0):
    return Polygon([Point(cx + np.cos(t), cy + np.sin(t), z) for t in np.arange(6) * np.pi / 3], material=material)


def test_many_objects_share_a_mesh_per_material_and_kind():
    steel, glass = Material("steel"), Material("glass", threejs_opacity=0.5)
    hexagons = [hexagon(3 * k, 0, steel if k % 2 else glass, z=k) for k in range(100)]
    lines = [Line(Point(0, k), Point(5, k)) for k in range(3)]
    file = _GLTF.to_gltf(*hexagons[:50], Group([*hexagons[50:], *lines]))

    gltf = document(file)
    assert [(m["name"], len(m["primitives"])) for m in gltf["meshes"]] == [("Polygon", 1), ("Polygon", 1), ("Line", 1)]
    assert len(gltf["accessors"]) == 6  # positions and indices of each
    scene = load(file)
    meshes = sorted(scene.geometry.values(), key=lambda g: len(getattr(g, "faces", ())))
    path, glass_mesh, steel_mesh = meshes
    one = hexagon(0, 0)
    for mesh in (glass_mesh, steel_mesh):
        assert (len(mesh.vertices), len(mesh.faces)) == (300, 200)
        assert mesh.area == pytest.approx(50 * 3 * np.sqrt(3) / 2, rel=1e-6)
    assert np.ptp(path.vertices, axis=0).tolist() == [5, 2, 0]
    (lines_primitive,) = gltf["meshes"][2]["primitives"]
    segment_ends = gltf["accessors"][lines_primitive["indices"]]["count"]
    assert (lines_primitive["mode"], segment_ends, lines_primitive["material"]) == (1, 6, 2)  # three, in grey
    # The vertices keep their places: hexagon k is centred at (3k, 0), at height k.
    assert sorted(set(np.round(steel_mesh.vertices[:, 2], 6))) == list(range(1, 100, 2))
    assert _GLTF.to_gltf(one).getvalue_binary() == _GLTF.to_gltf(Group([one])).getvalue_binary()


def test_points_of_any_kind_are_read_as_they_read_themselves():
    class Shifted(Point):
        @property
        def x(self):
            return self._x + 10

    class Plain:
        def __init__(self, x, y, z=0):
            self.x, self.y, self.z = x, y, z

    for make, low in [(Point, 0), (Shifted, 10), (Plain, 0)]:
        corners = [make(0, 0), make(2, 0), make(np.float32(2), 1.5), make(0, "1")]  # any number float() takes
        bounds = document(_GLTF.to_gltf(Polygon(corners)))["accessors"][0]
        assert (bounds["min"], bounds["max"]) == ([low, 0, 0], [low + 2, 1.5, 0])


@pytest.mark.parametrize("shape", [
    lambda bad: Polygon([Point(0, 0), Point(1, 0), Point(bad, 1)]),
    lambda bad: Polyline([Point(0, 0), Point(0, bad)]),
    lambda bad: Line(Point(0, 0, bad), Point(1, 1)),
    lambda bad: CircularExtrusion(bad, Line(Point(0, 0), Point(0, 1))),
], ids=["Polygon", "Polyline", "Line", "CircularExtrusion"])
@pytest.mark.parametrize("bad", [float("nan"), float("inf"), -1e39])
def test_coordinates_that_are_not_finite_32_bit_floats(shape, bad):
    made = shape(bad)
    with pytest.raises(ValueError, match=rf"^Cannot convert an object of type '{type(made).__name__}' to glTF: its "
                                         "coordinates must be finite numbers within the range of a 32-bit float.$"):
        _GLTF.to_gltf(Group([made]))


@pytest.mark.parametrize("make, error, message", [
    (lambda: Line(Point("a", 0), Point(1, 1)), ValueError, "could not convert string to float: 'a'"),
    (lambda: Line(Point(10**400, 0), Point(1, 1)), OverflowError, "int too large to convert to float"),
    (lambda: Line(Point(0, 0), Point(1, 1), material=Material("m", threejs_opacity="x")), ValueError,
     "could not convert string to float: 'x'"),
    (lambda: Line(Point(0, 0), Point(1, 1), material=Material("m", threejs_roughness=None)), TypeError,
     "float() argument must be a string or a real number, not 'NoneType'"),
])
def test_values_that_are_no_numbers_fail_as_float_does(make, error, message):
    with pytest.raises(error) as caught:
        _GLTF.to_gltf(make())
    assert str(caught.value) == message


def test_a_material_name_with_a_lone_surrogate_is_written_as_json_writes_it():
    file = _GLTF.to_gltf(Line(Point(0, 0), Point(1, 1), material=Material("a\ud800b")))
    assert [m["name"] for m in document(file)["materials"]] == ["a\ud800b"]
    assert b'"a\\ud800b"' in file.getvalue_binary()
