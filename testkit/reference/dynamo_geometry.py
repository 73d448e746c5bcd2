"""The geometry conversion written plainly in Python, rule by rule: packed values unpacked into lists, numpy and
trimesh where the rules use them. The tests and the benchmark put the module beside it.

With `checked`, the builders also refuse what the module refuses (ValueError): fewer normals or colours than
triangle corners, an odd number of line-strip vertices, line-strip colours that are not one a vertex (the last one
may be left out: a segment takes the colour of its first end point), point colours that are not one a point, numbers
that are not finite; and a triangle list too short for one triangle gives no mesh.
"""
import base64
import json
import math
import struct
import sys

import numpy as np
import trimesh

from local_platform.base64_text import without_spaces

# With the host's byte order little-endian, a colour's four bytes are its red, green, blue and alpha.
_LITTLE = sys.byteorder == "little"


def b64decode(text):
    """A member's bytes: the interpreter's strict decoder, once the text's ASCII whitespace (its line breaks) is gone."""
    return base64.b64decode(without_spaces(text), validate=True)


def unpack_vertices(array_):
    if len(array_) % 4:
        raise struct.error("unpack requires a buffer of 4 bytes")
    whole = len(array_) // 12 * 12
    return [list(vertex) for vertex in struct.iter_unpack("3f", memoryview(array_)[:whole])]


def unpack_colors(array_):
    if len(array_) % 4:
        raise struct.error("unpack requires a buffer of 4 bytes")
    if _LITTLE:
        return list(struct.iter_unpack("4B", array_))
    return [(v & 0xFF, (v & 0xFF00) >> 8, (v & 0xFF0000) >> 16, (v & 0xFF000000) >> 24)
            for (v,) in struct.iter_unpack("I", array_)]


def _refuse_unless(condition, what):
    if not condition:
        raise ValueError(what)


def _finite(vertices):
    return all(math.isfinite(c) for vertex in vertices for c in vertex)


def add_mesh_to_scene(scene, mesh_, checked=False):
    vertices = unpack_vertices(b64decode(mesh_["TriangleVertices"]))
    if not vertices:
        return
    normals = unpack_vertices(b64decode(mesh_["TriangleNormals"]))
    vertex_colors = unpack_colors(b64decode(mesh_["TriangleVertexColors"]))
    faces = [[i, i + 1, i + 2] for i in range(0, len(vertices) - 2, 3)]
    if checked:
        _refuse_unless(len(normals) >= len(vertices), "normals")
        _refuse_unless(len(vertex_colors) >= len(vertices), "colours")
        if not faces:
            return
        corners = 3 * len(faces)
        _refuse_unless(_finite(vertices[:corners]) and _finite(normals[:corners]), "not finite")
    face_colors = list(map(tuple, trimesh.visual.color.vertex_to_face_color(vertex_colors, np.array(faces)).tolist()))
    for face_color in set(face_colors):
        face_indices = [i for i, color in enumerate(face_colors) if color == face_color]
        vertex_mapping, mesh_vertices, mesh_normals = {}, [], []
        for f in face_indices:
            for corner in faces[f]:
                vertex_mapping[corner] = len(mesh_vertices)
                mesh_vertices.append(vertices[corner])
                mesh_normals.append(normals[corner])
        mesh_faces = [[vertex_mapping[corner] for corner in faces[f]] for f in face_indices]
        material = trimesh.visual.material.PBRMaterial(
            alphaMode="BLEND" if face_color[3] < 255 else "OPAQUE", doubleSided=True,
            baseColorFactor=[channel / 255 for channel in face_color])
        scene.add_geometry(trimesh.Trimesh(vertices=mesh_vertices, faces=mesh_faces, vertex_normals=mesh_normals,
                                           visual=trimesh.visual.TextureVisuals(material=material)))


def add_path_to_scene(scene, mesh_, checked=False):
    vertices = unpack_vertices(b64decode(mesh_["LineStripVertices"]))
    if not vertices:
        return
    if checked:
        _refuse_unless(len(vertices) % 2 == 0, "odd")
    entities = [trimesh.path.entities.Line(points=[i, i + 1]) for i in range(0, len(vertices), 2)]
    line_colors = unpack_colors(b64decode(mesh_["LineStripColors"]))
    if checked:
        _refuse_unless(len(line_colors) in (len(vertices), len(vertices) - 1) and _finite(vertices),
                       "colours or not finite")
    scene.add_geometry(trimesh.path.Path3D(entities=entities, vertices=vertices, colors=line_colors[::2]))


def add_point_to_scene(scene, mesh_, checked=False):
    vertices = unpack_vertices(b64decode(mesh_["PointVertices"]))
    if not vertices:
        return
    vertex_colors = unpack_colors(b64decode(mesh_["PointVertexColors"]))
    if checked:
        _refuse_unless(len(vertex_colors) == len(vertices) and _finite(vertices), "colours or not finite")
    scene.add_geometry(trimesh.points.PointCloud(vertices=vertices, colors=vertex_colors))


def fill_scene(data, filter=None, checked=False):
    """The scene of a geometry description (bytes), as the conversion fills it."""
    scene = trimesh.Scene()
    nodes = json.loads(data)
    if not isinstance(nodes, list):
        raise TypeError(f"Expected list, got {type(nodes).__name__}")
    wanted = None if filter is None else set(filter)
    for node in nodes:
        if wanted and node["Id"].replace("-", "") not in wanted:
            continue
        for entry in node["GeometryEntries"]:
            if entry is not None and type(entry) is not dict:
                raise TypeError(f"Argument 'mesh_' has incorrect type (expected dict, got {type(entry).__name__})")
            add_mesh_to_scene(scene, entry, checked)
            add_path_to_scene(scene, entry, checked)
            add_point_to_scene(scene, entry, checked)
    return scene


def convert(data, filter=None):
    """The GLB bytes of a geometry description."""
    return trimesh.exchange.gltf.export_glb(fill_scene(data, filter))


def canonical(scene):
    """The scene's nodes in order, the meshes of one entry (consecutive) in an order of their own."""
    described = []
    for node in scene.geometry.values():
        if isinstance(node, trimesh.Trimesh):
            material = node.visual.material
            described.append(("mesh", str(material.alphaMode), tuple(material.baseColorFactor.tolist()),
                              node.vertices.tobytes(), node.faces.tobytes(), node.vertex_normals.tobytes()))
        elif isinstance(node, trimesh.path.Path3D):
            colours = node.colors  # None once trimesh's merging has left no entity
            described.append(("path", node.vertices.tobytes(), [e.points.tolist() for e in node.entities],
                              None if colours is None else colours.tolist()))
        else:
            described.append(("points", node.vertices.tobytes(), node.colors.tobytes()))
    ordered, run = [], []
    for item in described + [None]:
        if item is not None and item[0] == "mesh":
            run.append(item)
            continue
        ordered += sorted(run)
        run = []
        if item is not None:
            ordered.append(item)
    return ordered
