"""convert_geometry_to_glb: the GLB loaded back with trimesh, the scene it was exported from, and its failures."""
import base64
import binascii
import io
import json
import logging
import math
import struct
import types

import numpy as np
import pytest
import trimesh

from tessam.core import File
from tessam.external import dynamo
from tessam.external.dynamo import convert_geometry_to_glb
from tests import base64_cases
from tests.growth import LINEAR_BOUND, growth
from testkit.reference import dynamo_geometry as plain_geometry
from testkit.samples.dynamo_descriptions import colors, document, entry, floats

RED, BLUE, GLASS = (255, 0, 0, 255), (0, 0, 255, 255), (0, 0, 255, 128)
TRIANGLE = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0]]


def shifted(vertices, dx):
    return [[x + dx, y, z] for x, y, z in vertices]


def convert(data, *args, **kwargs):
    return convert_geometry_to_glb(File.from_data(data), *args, **kwargs)


def loaded(glb_file):
    return trimesh.load(io.BytesIO(glb_file.getvalue_binary()), file_type="glb")


@pytest.fixture
def scenes(monkeypatch):
    """The scenes the conversion exports: the module's trimesh seen through a stand-in whose exporter keeps them."""
    exported = []

    def export_glb(scene):
        exported.append(scene)
        return trimesh.exchange.gltf.export_glb(scene)

    stand_in = types.SimpleNamespace(Scene=trimesh.Scene, Trimesh=trimesh.Trimesh, visual=trimesh.visual,
                                     path=trimesh.path, points=trimesh.points,
                                     exchange=types.SimpleNamespace(gltf=types.SimpleNamespace(export_glb=export_glb)))
    monkeypatch.setattr(dynamo, "trimesh", stand_in)
    return exported


def nodes(data, scenes, *args):
    convert(data, *args)
    return list(scenes[-1].geometry.values())


def material(mesh):
    m = mesh.visual.material
    return m.alphaMode, [float(c) for c in m.baseColorFactor / 255.0], m.doubleSided


# --- The GLB read back


def test_the_glb_holds_one_mesh_per_colour_a_path_and_a_point_cloud():
    triangles = TRIANGLE + shifted(TRIANGLE, 2) + shifted(TRIANGLE, 4) + shifted(TRIANGLE, 6)
    geometry = entry(triangles=triangles, triangle_colors=[RED] * 3 + [GLASS] * 3 + [RED] * 6,
                     lines=[[0, 0, 1], [10, 0, 1], [10, 0, 1], [10, 5, 1]], line_colors=[BLUE] * 4,
                     points=[[-1, -2, -3], [0, 0, 9]], point_colors=[RED, BLUE])
    glb = convert(document(("a", [geometry])))
    scene = loaded(glb)
    meshes = sorted((g for g in scene.geometry.values() if isinstance(g, trimesh.Trimesh)), key=lambda m: len(m.faces))
    assert len(scene.geometry) == 4
    assert [(len(m.vertices), len(m.faces)) for m in meshes] == [(3, 1), (9, 3)]
    assert [material(m)[:2] for m in meshes] == [("BLEND", [0.0, 0.0, 1.0, 128 / 255]), ("OPAQUE", [1.0, 0.0, 0.0, 1.0])]
    assert np.allclose(meshes[1].bounds, [[0, 0, 0], [7, 1, 0]])
    path = next(g for g in scene.geometry.values() if isinstance(g, trimesh.path.Path3D))
    assert np.allclose(path.bounds, [[0, 0, 1], [10, 5, 1]])
    # Separate segments: GL lines of two positions each (trimesh reads them back as one polyline).
    content = glb.getvalue_binary()
    gltf = json.loads(content[20:20 + int.from_bytes(content[12:16], "little")])
    [lines] = [p for mesh in gltf["meshes"] for p in mesh["primitives"] if p["mode"] == 1]
    assert gltf["accessors"][lines["attributes"]["POSITION"]]["count"] == 4
    cloud = next(g for g in scene.geometry.values() if isinstance(g, trimesh.PointCloud))
    assert cloud.colors.tolist() == [list(RED), list(BLUE)] and np.allclose(cloud.bounds, [[-1, -2, -3], [0, 0, 9]])
    assert np.allclose(scene.bounds, [[-1, -2, -3], [10, 5, 9]])


def test_the_glb_is_the_one_the_plain_rules_give():
    geometry = entry(triangles=TRIANGLE * 2, normals=[[0, 0, 1], [0, 1, 0], [1, 0, 0]] * 2,
                     triangle_colors=[(9, 200, 30, 255)] * 6, lines=[[0, 0, 0], [1, 2, 3]], line_colors=[RED, BLUE],
                     points=[[5, 5, 5]], point_colors=[(1, 2, 3, 4)])
    data = document(("n-1", [geometry]), ("n-2", [entry(points=[[0.5, 0.25, 0.125]], point_colors=[GLASS])]))
    assert convert(data).getvalue_binary() == plain_geometry.convert(data)


EVERY_KIND = entry(triangles=TRIANGLE * 2, triangle_colors=[RED] * 3 + [GLASS] * 3, lines=[[0, 0, 0], [1, 2, 3]],
                   line_colors=[RED, BLUE], points=[[5, 5, 5]] * 30, point_colors=[BLUE] * 30)


@base64_cases.READ
def test_members_in_wrapped_lines_are_read(spread):
    spread_out = {name: spread(text) for name, text in EVERY_KIND.items()}
    assert len(spread_out["PointVertices"].splitlines()) > 3
    glb = convert(document(("a", [spread_out]))).getvalue_binary()
    assert glb == convert(document(("a", [EVERY_KIND]))).getvalue_binary()


@base64_cases.REFUSED
@pytest.mark.parametrize("member", ["TriangleVertices", "LineStripColors", "PointVertices"])
def test_a_stray_character_or_a_wrong_padding_in_a_member_is_the_decoders_error(text, member):
    with pytest.raises(ValueError) as raised:
        convert(document(("a", [{**EVERY_KIND, member: text}])))
    base64_cases.same_error(raised.value, text)


def test_the_result_is_a_new_file_holding_glb():
    content = convert(document(("a", [entry(points=[[0, 0, 0]], point_colors=[RED])]))).getvalue_binary()
    assert content[:4] == b"glTF" and int.from_bytes(content[8:12], "little") == len(content)


# --- Meshes


def test_every_triangle_has_corners_of_its_own_and_left_over_corners_form_none(scenes):
    triangles = TRIANGLE + shifted(TRIANGLE, 2) + [[9.0, 9.0, 9.0]]
    [mesh] = nodes(document(("a", [entry(triangles=triangles, triangle_colors=[RED] * 7)])), scenes)
    assert mesh.faces.tolist() == [[0, 1, 2], [3, 4, 5]] and mesh.vertices.tolist() == triangles[:6]


def test_faces_of_one_colour_are_one_mesh_renumbered_in_input_order(scenes):
    triangles = TRIANGLE + shifted(TRIANGLE, 1) + shifted(TRIANGLE, 2)
    normals = [[0.0, 0.0, 1.0], [0.0, 0.6, 0.8], [0.6, 0.0, 0.8]] * 3
    meshes = nodes(document(("a", [entry(triangles=triangles, normals=normals,
                                         triangle_colors=[RED] * 3 + [BLUE] * 3 + [RED] * 3)])), scenes)
    by_colour = {tuple(m.visual.material.baseColorFactor): m for m in meshes}
    red, blue = by_colour[RED], by_colour[BLUE]
    assert red.faces.tolist() == [[0, 1, 2], [3, 4, 5]] and red.vertices.tolist() == triangles[:3] + triangles[6:]
    assert blue.faces.tolist() == [[0, 1, 2]] and blue.vertices.tolist() == triangles[3:6]
    assert np.allclose(red.vertex_normals, normals[:3] * 2)


@pytest.mark.parametrize("layout", ["AAA", "AABB", "BAAB", "ABAB"])
def test_each_colour_mesh_holds_the_corners_and_normals_of_its_own_faces(scenes, layout):
    # A colour's faces in one run of the packed arrays, or apart.
    triangles = [vertex for f in range(len(layout)) for vertex in shifted(TRIANGLE, 2 * f)]
    normals = [[math.cos(k), math.sin(k), 0.0] for k in range(len(triangles))]
    colours = [RED if letter == "A" else BLUE for letter in layout for _ in range(3)]
    meshes = nodes(document(("a", [entry(triangles=triangles, normals=normals, triangle_colors=colours)])), scenes)
    by_colour = {tuple(m.visual.material.baseColorFactor): m for m in meshes}
    assert len(meshes) == len(set(layout))
    for colour, letter in ((RED, "A"), (BLUE, "B")):
        corners = [3 * f + k for f, kept in enumerate(layout) if kept == letter for k in range(3)]
        if corners:
            mesh = by_colour[colour]
            assert mesh.vertices.tolist() == [triangles[i] for i in corners]
            assert np.allclose(mesh.vertex_normals, [normals[i] for i in corners])


@pytest.mark.parametrize("color, alpha_mode, factor", [
    ((255, 128, 0, 255), "OPAQUE", [1.0, 0.5019607843137255, 0.0, 1.0]),
    ((255, 128, 0, 254), "BLEND", [1.0, 0.5019607843137255, 0.0, 254 / 255]),
    ((10, 20, 30, 0), "BLEND", [10 / 255, 20 / 255, 30 / 255, 0.0]),
])
def test_the_material_of_a_colour(scenes, color, alpha_mode, factor):
    [mesh] = nodes(document(("a", [entry(triangles=TRIANGLE, triangle_colors=[color] * 3)])), scenes)
    assert material(mesh) == (alpha_mode, factor, True)


def test_colours_that_differ_in_alpha_only_are_two_meshes(scenes):
    meshes = nodes(document(("a", [entry(triangles=TRIANGLE + shifted(TRIANGLE, 1),
                                         triangle_colors=[BLUE] * 3 + [GLASS] * 3)])), scenes)
    assert sorted(material(m)[0] for m in meshes) == ["BLEND", "OPAQUE"]


def test_a_face_takes_the_mean_of_its_corner_colours_with_the_fraction_dropped(scenes):
    corners = [(0, 10, 255, 255), (1, 11, 254, 255), (1, 12, 254, 254)]
    [mesh] = nodes(document(("a", [entry(triangles=TRIANGLE, triangle_colors=corners)])), scenes)
    expected = trimesh.visual.color.vertex_to_face_color(corners, np.array([[0, 1, 2]]))[0]
    assert tuple(mesh.visual.material.baseColorFactor) == tuple(expected) == (0, 11, 254, 254)


def test_one_or_two_corners_give_no_mesh(scenes):
    assert nodes(document(("a", [entry(triangles=TRIANGLE[:2], triangle_colors=[RED] * 2)])), scenes) == []


# --- Paths and points


def test_segments_join_pairs_of_positions_coloured_as_their_first_end(scenes):
    lines = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [2.0, 0.0, 0.0], [3.0, 1.0, 0.0]]
    [path] = nodes(document(("a", [entry(lines=lines, line_colors=[RED, BLUE, GLASS, BLUE])])), scenes)
    assert [e.points.tolist() for e in path.entities] == [[0, 1], [2, 3]]
    assert path.colors.tolist() == [list(RED), list(GLASS)]


def test_points_keep_their_colours(scenes):
    [cloud] = nodes(document(("a", [entry(points=[[1, 2, 3], [4, 5, 6]], point_colors=[RED, GLASS])])), scenes)
    assert cloud.vertices.tolist() == [[1, 2, 3], [4, 5, 6]] and cloud.colors.tolist() == [list(RED), list(GLASS)]


def test_an_entry_adds_its_meshes_then_its_path_then_its_points(scenes):
    geometry = entry(triangles=TRIANGLE + shifted(TRIANGLE, 1), triangle_colors=[RED] * 3 + [BLUE] * 3,
                     lines=[[0, 0, 0], [1, 1, 1]], line_colors=[RED] * 2, points=[[0, 0, 0]], point_colors=[RED])
    kinds = [type(node).__name__ for node in nodes(document(("a", [geometry, entry(points=[[1, 1, 1]],
                                                                                   point_colors=[BLUE])])), scenes)]
    assert kinds == ["Trimesh", "Trimesh", "Path3D", "PointCloud", "PointCloud"]


def test_trimesh_is_called_with_the_keywords_and_values_of_the_rules(monkeypatch):
    # Each constructor records its keywords as (name, type, value); add_geometry records what it was given.
    calls = []

    def recording(kind):
        def made(*args, **keywords):
            assert not args, f"{kind} given positional arguments"
            calls.append((kind, [(name, type(value).__name__, np.asarray(value).tolist())
                                 for name, value in keywords.items()]))
            return kind
        return made

    class Scene:
        def add_geometry(self, *args, **keywords):
            calls.append(("add_geometry", args, keywords))

    monkeypatch.setattr(dynamo, "trimesh", types.SimpleNamespace(
        Scene=Scene, Trimesh=recording("Trimesh"), visual=types.SimpleNamespace(
            TextureVisuals=recording("TextureVisuals"),
            material=types.SimpleNamespace(PBRMaterial=recording("PBRMaterial"))),
        path=types.SimpleNamespace(Path3D=recording("Path3D"), entities=types.SimpleNamespace(Line=recording("Line"))),
        points=types.SimpleNamespace(PointCloud=recording("PointCloud")),
        exchange=types.SimpleNamespace(gltf=types.SimpleNamespace(export_glb=lambda scene: b""))))
    geometry = entry(triangles=TRIANGLE + shifted(TRIANGLE, 1), triangle_colors=[GLASS] * 3 + [RED] * 3,
                     lines=[[0, 0, 0], [1, 1, 1]], line_colors=[BLUE] * 2, points=[[5, 6, 7]], point_colors=[RED])
    convert(document(("a", [geometry])))
    normals = [[0.0, 0.0, 1.0]] * 3

    def mesh(vertices, factor, mode):
        return [("PBRMaterial", [("alphaMode", "str", mode), ("doubleSided", "bool", True),
                                 ("baseColorFactor", "list", factor)]),
                ("TextureVisuals", [("material", "str", "PBRMaterial")]),
                ("Trimesh", [("vertices", "ndarray", vertices), ("faces", "ndarray", [[0, 1, 2]]),
                             ("vertex_normals", "ndarray", normals), ("visual", "str", "TextureVisuals")]),
                ("add_geometry", ("Trimesh",), {})]

    assert calls == [
        *mesh(TRIANGLE, [0.0, 0.0, 1.0, 128 / 255], "BLEND"),
        *mesh(shifted(TRIANGLE, 1), [1.0, 0.0, 0.0, 1.0], "OPAQUE"),
        ("Line", [("points", "list", [0, 1])]),
        ("Path3D", [("entities", "list", ["Line"]), ("vertices", "ndarray", [[0, 0, 0], [1, 1, 1]]),
                    ("colors", "ndarray", [list(BLUE)])]),
        ("add_geometry", ("Path3D",), {}),
        ("PointCloud", [("vertices", "ndarray", [[5, 6, 7]]), ("colors", "ndarray", [list(RED)])]),
        ("add_geometry", ("PointCloud",), {}),
    ]


def test_empty_members_add_nothing_and_the_rest_is_not_read(scenes):
    empty = {"TriangleVertices": "", "LineStripVertices": "", "PointVertices": ""}
    assert nodes(document(("a", [empty, empty])), scenes) == []


# --- Node entries and the filter


FILTERED = document(("ab-cd", [entry(points=[[1, 0, 0]], point_colors=[RED])]),
                    ("x", [entry(points=[[2, 0, 0]], point_colors=[RED])]),
                    ("y", [entry(points=[[3, 0, 0]], point_colors=[RED])]))


@pytest.mark.parametrize("filter, kept", [
    (None, [1, 2, 3]), ([], [1, 2, 3]), (["abcd"], [1]), (["ab-cd"], []), (["y", "abcd", "y"], [1, 3]),
    ("xy", [2, 3]),  # a text is taken as the set of its characters
    (["X"], []),
])
def test_the_filter_keeps_node_entries_by_id_without_hyphens(scenes, filter, kept):
    assert [int(node.vertices[0][0]) for node in nodes(FILTERED, scenes, filter)] == kept


def test_ids_are_read_only_to_filter(scenes):
    data = json.dumps([{"GeometryEntries": [entry(points=[[1, 0, 0]], point_colors=[RED])]}]).encode()
    assert len(nodes(data, scenes)) == 1
    with pytest.raises(KeyError, match="'Id'"):
        convert(data, ["a"])


@pytest.mark.parametrize("data", [b"[]", FILTERED])
def test_no_node_kept_gives_the_glb_of_an_empty_scene(data):
    assert len(loaded(convert(data, ["none"])).geometry) == 0


# --- Packed arrays


@pytest.mark.parametrize("size, vertices", [(0, 0), (12, 1), (24, 2), (32, 2), (36, 3)])
def test_floats_form_vertices_of_three_and_a_short_last_vertex_is_dropped(scenes, size, vertices):
    points = base64.b64encode(np.arange(size // 4, dtype=np.float32).tobytes()).decode()
    geometry = {"TriangleVertices": "", "LineStripVertices": "", "PointVertices": points,
                "PointVertexColors": colors(*[RED] * vertices)}
    found = nodes(document(("a", [geometry])), scenes)
    assert [len(n.vertices) for n in found] == ([vertices] if vertices else [])
    if vertices:
        assert found[0].vertices.ravel().tolist() == list(range(3 * vertices))


@pytest.mark.parametrize("member", ["TriangleVertices", "PointVertices", "PointVertexColors"])
def test_a_byte_count_that_is_not_a_multiple_of_four_is_the_unpacking_error(member):
    geometry = entry(triangles=TRIANGLE, triangle_colors=[RED] * 3, points=[[0, 0, 0]] * 3, point_colors=[RED] * 3)
    geometry[member] = base64.b64encode(base64.b64decode(geometry[member])[:-2]).decode()
    with pytest.raises(struct.error, match="^unpack requires a buffer of 4 bytes$"):
        convert(document(("a", [geometry])))


def test_colour_bytes_are_red_green_blue_alpha(scenes):
    geometry = entry(points=[[0, 0, 0]])
    geometry["PointVertexColors"] = base64.b64encode(bytes([0x11, 0x22, 0x33, 0x44])).decode()
    [cloud] = nodes(document(("a", [geometry])), scenes)
    assert cloud.colors.tolist() == [[17, 34, 51, 68]]


# --- Failures


def valid():
    return entry(triangles=TRIANGLE, triangle_colors=[RED] * 3, lines=TRIANGLE[:2], line_colors=[RED] * 2,
                 points=TRIANGLE, point_colors=[RED] * 3)


def changed(**members):
    geometry = valid()
    geometry.update(members)
    return document(("a", [geometry]))


@pytest.mark.parametrize("data, text", [
    (changed(LineStripVertices=floats(*range(9)), LineStripColors=colors(*[RED] * 3)),
     "'LineStripVertices' holds 3 vertices, an odd number: a segment has two end points"),
    (changed(TriangleVertexColors=colors(RED, RED)),
     "'TriangleVertexColors' holds 2 colours for the 3 vertices of 'TriangleVertices': one a vertex is needed"),
    (changed(TriangleNormals=floats(0, 0, 1, 0, 0, 1)),
     "'TriangleNormals' holds 2 normals for the 3 vertices of 'TriangleVertices': one a vertex is needed"),
    (changed(LineStripColors=""),
     "'LineStripColors' holds 0 colours for the 2 vertices of 'LineStripVertices': one a vertex is needed, the last "
     "one may be left out"),
    (changed(LineStripVertices=floats(*range(12)), LineStripColors=colors(RED, RED)),
     "'LineStripColors' holds 2 colours for the 4 vertices of 'LineStripVertices': one a vertex is needed, the last "
     "one may be left out"),
    (changed(LineStripVertices=floats(*range(12)), LineStripColors=colors(*[RED] * 5)),
     "'LineStripColors' holds 5 colours for the 4 vertices of 'LineStripVertices': one a vertex is needed, the last "
     "one may be left out"),
    (changed(PointVertexColors=colors(*[RED] * 4)),
     "'PointVertexColors' holds 4 colours for the 3 vertices of 'PointVertices': one a vertex is needed"),
    (changed(PointVertexColors=colors(*[RED] * 2)),
     "'PointVertexColors' holds 2 colours for the 3 vertices of 'PointVertices': one a vertex is needed"),
    (changed(TriangleVertices=floats(0, 0, 0, 1, 0, float("nan"), 0, 1, 0)),
     "'TriangleVertices' holds a number that is not finite"),
    (changed(TriangleNormals=floats(0, 0, 1, 0, 0, float("inf"), 0, 0, 1)),
     "'TriangleNormals' holds a number that is not finite"),
    (changed(LineStripVertices=floats(0, 0, 0, float("-inf"), 0, 0)),
     "'LineStripVertices' holds a number that is not finite"),
    (changed(PointVertices=floats(0, 0, 0, float("nan"), 0, 0, 1, 1, 1)), "'PointVertices' holds a number that is not finite"),
])
def test_invalid_geometry_is_a_value_error_that_says_what_is_wrong(data, text):
    with pytest.raises(ValueError) as raised:
        convert(data)
    assert str(raised.value) == text


LINES = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [2.0, 0.0, 0.0], [3.0, 1.0, 0.0]]


@pytest.mark.parametrize("geometry", [
    entry(triangles=TRIANGLE, normals=[[0, 0, 1]] * 5, triangle_colors=[RED] * 3),
    entry(triangles=TRIANGLE, triangle_colors=[RED] * 3 + [BLUE]),
    entry(triangles=TRIANGLE * 2 + [[9, 9, 9]], normals=[[0, 1, 0]] * 9, triangle_colors=[BLUE] * 3 + [RED] * 6),
    entry(lines=LINES, line_colors=[RED, BLUE, GLASS]),
    entry(lines=LINES[:2], line_colors=[GLASS]),
], ids=["surplus normals", "surplus colours", "surplus of both beyond a left-over corner",
        "three line colours for four vertices", "one line colour for two vertices"])
def test_counts_the_rules_read_give_the_glb_of_the_plain_rules(geometry, scenes):
    # Surplus normals and colours are ignored; a segment takes the colour of its first end point.
    data = document(("a", [geometry]))
    assert convert(data).getvalue_binary() == plain_geometry.convert(data)
    [node, *_] = nodes(data, scenes)
    if isinstance(node, trimesh.Trimesh):
        assert len(node.vertices) == len(node.vertex_normals) == 3 * len(node.faces)
    else:
        assert node.colors.tolist() == ([list(GLASS)] if len(node.entities) == 1 else [list(RED), list(GLASS)])


@pytest.mark.parametrize("data, error, text", [
    (b"{", json.JSONDecodeError, None),
    (b'{"a": 1}', TypeError, "Expected list, got dict"),
    (b"null", TypeError, "'NoneType' object is not iterable"),
    (b"[5]", TypeError, "'int' object is not subscriptable"),
    (b'[{"Id": "a"}]', KeyError, "'GeometryEntries'"),
    (b'[{"GeometryEntries": null}]', TypeError, "'NoneType' object is not iterable"),
    (b'[{"GeometryEntries": {"TriangleVertices": ""}}]', TypeError,
     "Argument 'mesh_' has incorrect type (expected dict, got str)"),
    (b'[{"GeometryEntries": [[]]}]', TypeError, "Argument 'mesh_' has incorrect type (expected dict, got list)"),
    (b'[{"GeometryEntries": [null]}]', TypeError, "'NoneType' object is not subscriptable"),
    (b'[{"GeometryEntries": [{}]}]', KeyError, "'TriangleVertices'"),
    (b'[{"GeometryEntries": [{"TriangleVertices": ""}]}]', KeyError, "'LineStripVertices'"),
    (b'[{"GeometryEntries": [{"TriangleVertices": 5}]}]', TypeError,
     "argument should be a bytes-like object or ASCII string, not 'int'"),
    (b'[{"GeometryEntries": [{"TriangleVertices": "abcde"}]}]', binascii.Error, None),
])
def test_descriptions_that_are_not_as_dynamo_writes_them(data, error, text):
    with pytest.raises(error) as raised:
        convert(data)
    if text:
        assert str(raised.value).strip("'") == text.strip("'")


def test_an_id_that_is_not_text_fails_the_filter():
    with pytest.raises(AttributeError):
        convert(b'[{"Id": 5, "GeometryEntries": []}]', ["5"])


def test_a_missing_member_fails_the_conversion_after_the_nodes_before_it(scenes):
    geometry = valid()
    del geometry["PointVertices"]
    with pytest.raises(KeyError, match="'PointVertices'"):
        convert(document(("a", [geometry])))
    assert scenes == []  # nothing was exported


# --- The trimesh logger


@pytest.mark.parametrize("data", [document(("a", [valid()])), b"{"])
@pytest.mark.parametrize("before", [True, False])
def test_the_trimesh_logger_is_off_while_converting_and_enabled_afterwards(monkeypatch, data, before):
    logger = logging.getLogger("trimesh")
    assert dynamo.trimesh_logger is logger
    seen = []
    real_loads = json.loads
    monkeypatch.setattr(dynamo, "json", types.SimpleNamespace(
        loads=lambda content: seen.append(logger.disabled) or real_loads(content)))
    monkeypatch.setattr(logger, "disabled", before)
    try:
        convert(data)
    except json.JSONDecodeError:
        pass
    assert seen == [True] and logger.disabled is False


# --- Growth


def many_entries(count):
    return document(*[(f"n-{i}", [entry(triangles=shifted(TRIANGLE, i) * 2, triangle_colors=[RED] * 3 + [BLUE] * 3,
                                        lines=TRIANGLE[:2], line_colors=[RED] * 2, points=[[i, 0, 0]],
                                        point_colors=[RED])]) for i in range(count)])


def many_colours(count):
    # Every triangle a colour of its own: as many meshes as triangles.
    palette = [(i % 256, i // 256 % 256, 7, 255) for i in range(count)]
    triangles = [vertex for i in range(count) for vertex in shifted(TRIANGLE, i)]
    return document(("a", [entry(triangles=triangles, triangle_colors=[c for c in palette for _ in range(3)])]))


# Large enough that a pass over all triangles for each colour, even in C++, outweighs what a mesh costs.
@pytest.mark.parametrize("make, nodes_of, size", [(many_entries, lambda count: 4 * count, 500),
                                                  (many_colours, lambda count: count, 2000)],
                         ids=["node entries", "colours"])
def test_the_conversion_time_grows_linearly(monkeypatch, make, nodes_of, size):
    # trimesh's own work is replaced by constructors that keep nothing, so that the time is the conversion's.
    added = []
    scene = types.SimpleNamespace(add_geometry=added.append)
    made = lambda **arguments: arguments  # noqa: E731
    monkeypatch.setattr(dynamo, "trimesh", types.SimpleNamespace(
        Scene=lambda: scene, Trimesh=made, visual=types.SimpleNamespace(
            TextureVisuals=made, material=types.SimpleNamespace(PBRMaterial=made)),
        path=types.SimpleNamespace(Path3D=made, entities=types.SimpleNamespace(Line=made)),
        points=types.SimpleNamespace(PointCloud=made),
        exchange=types.SimpleNamespace(gltf=types.SimpleNamespace(export_glb=lambda scene: b""))))

    def run(file):
        added.clear()
        convert_geometry_to_glb(file)

    run(File.from_data(make(10)))
    assert len(added) == nodes_of(10)
    assert growth(run, lambda count: File.from_data(make(count)), size) < LINEAR_BOUND
