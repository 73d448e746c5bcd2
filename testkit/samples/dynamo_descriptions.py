"""Dynamo geometry descriptions made for the tests and the benchmark: packed arrays as base64, node entries, and a
large coloured surface."""
import base64
import json

import numpy as np


def floats(*values):
    """Base64 of single-precision floats in the host's byte order."""
    return base64.b64encode(np.asarray(values, dtype=np.float32).tobytes()).decode()


def colors(*rgba):
    """Base64 of (red, green, blue, alpha) colours as packed unsigned integers."""
    return base64.b64encode(np.asarray(rgba, dtype=np.uint8).reshape(-1, 4).tobytes()).decode()


def entry(triangles=(), normals=None, triangle_colors=(), lines=(), line_colors=(), points=(), point_colors=()):
    """A geometry entry of [x, y, z] vertices and colours, each kind given as lists."""
    flat = [c for v in triangles for c in v]
    return {
        "TriangleVertices": floats(*flat),
        "TriangleNormals": floats(*([0.0, 0.0, 1.0] * len(triangles) if normals is None else
                                    [c for v in normals for c in v])),
        "TriangleVertexColors": colors(*triangle_colors),
        "LineStripVertices": floats(*[c for v in lines for c in v]),
        "LineStripColors": colors(*line_colors),
        "PointVertices": floats(*[c for v in points for c in v]),
        "PointVertexColors": colors(*point_colors),
    }


def document(*nodes):
    """The description's bytes: nodes given as (id, [entries])."""
    return json.dumps([{"Id": node_id, "GeometryEntries": entries} for node_id, entries in nodes]).encode()


def surface(side, colour_count, seed=1):
    """A rolling surface of side x side vertices, two triangles a grid cell, written as Dynamo writes meshes:
    three corners of their own to every triangle, a normal and a colour to every corner. Its cells are coloured
    in patches of `colour_count` colours, each with the same colour at all three corners. Returns the description's
    bytes and the number of faces."""
    rng = np.random.default_rng(seed)
    x, y = np.meshgrid(np.arange(side, dtype=np.float64), np.arange(side, dtype=np.float64), indexing="ij")
    z = np.sin(x / 37.0) * np.cos(y / 23.0) * 5.0
    grid = np.stack([x, y, z], axis=-1).reshape(-1, 3)
    gx, gy = np.gradient(z)
    normal = np.stack([-gx, -gy, np.ones_like(z)], axis=-1).reshape(-1, 3)
    normal /= np.linalg.norm(normal, axis=1, keepdims=True)

    cell = np.arange(side - 1)
    a = (cell[:, None] * side + cell[None, :]).ravel()
    b, c, d = a + side, a + 1, a + side + 1
    faces = np.concatenate([np.stack([a, b, c], axis=1), np.stack([c, b, d], axis=1)])
    corners = faces.ravel()

    palette = rng.integers(0, 256, size=(colour_count, 4), dtype=np.uint8)
    palette[: colour_count // 2, 3] = 255  # half of them opaque
    patch = ((a // side) // 40 * 7 + (a % side) // 40) % colour_count
    face_colour = palette[np.concatenate([patch, patch])]
    corner_colours = np.repeat(face_colour, 3, axis=0)

    def packed(array, dtype):
        return base64.b64encode(np.ascontiguousarray(array, dtype=dtype).tobytes()).decode()

    geometry = {
        "TriangleVertices": packed(grid[corners], np.float32),
        "TriangleNormals": packed(normal[corners], np.float32),
        "TriangleVertexColors": packed(corner_colours, np.uint8),
        "LineStripVertices": "", "LineStripColors": "", "PointVertices": "", "PointVertexColors": "",
    }
    return json.dumps([{"Id": "surface", "GeometryEntries": [geometry]}]).encode(), len(faces)


def small_entries(count):
    """A description of `count` small node entries, as a graph of many small elements gives them: each one geometry
    entry holding a quad of two triangles in two colours (one opaque, one glass), one line segment and one point.
    Returns the description's bytes."""
    nodes = []
    for i in range(count):
        x = float(i)
        quad = [[x, 0, 0], [x + 1, 0, 0], [x, 1, 0], [x, 1, 0], [x + 1, 0, 0], [x + 1, 1, 0]]
        nodes.append((f"{i:08x}-0000-4000-8000-{i:012x}",
                      [entry(triangles=quad, triangle_colors=[(200, 10, 10, 255)] * 3 + [(10, 200, 10, 128)] * 3,
                             lines=[[x, 0, 1], [x, 1, 1]], line_colors=[(1, 2, 3, 255)] * 2,
                             points=[[x, 0, 2]], point_colors=[(9, 9, 9, 255)])]))
    return document(*nodes)
