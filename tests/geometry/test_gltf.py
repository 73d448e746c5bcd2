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
    for shape in [line, Polyline([p, p]), Polygon([p, p, p]), CircularExtrusion(1, line), Group([line])]:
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
    assert gltf["nodes"][0]["children"] == [] and "meshes" not in gltf
    assert len(load(_GLTF.to_gltf()).geometry) == 0
    with pytest.raises(TypeError, match="Cannot convert an object of type 'str' to glTF."):
        _GLTF.to_gltf("a polygon")


def test_group_that_holds_itself():
    group = Group([Line(Point(0, 0), Point(1, 0))])
    group.objects.append(group)
    with pytest.raises(RecursionError):
        _GLTF.to_gltf(group)
