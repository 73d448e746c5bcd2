"""A scene of many small polygons as a GLB file: the compiled writer beside trimesh and a plain numpy writer.

Run by hand, after installing the package:

    python benchmarks/glb_benchmark.py [--hexagons 625] [--factors 1 2 4 8 16] [--repeat 3]

The scene holds flat hexagons of two materials, with a few lines and tubes. Each side starts from the same
scene objects and writes one GLB file: the compiled `_GLTF.to_gltf`; trimesh, given one mesh per material (the
points read into numpy arrays, the hexagons fanned from their first corner, which is right for convex rings
only and so favours the plain sides); and a plain writer in Python and numpy that does the same and packs the
GLB itself. The script loads the three files back with trimesh, checks that they agree (vertices, triangles and
area per material), and prints, at `hexagons` times each factor (1x to 16x by default), the best time of a few
runs, the ratios, the growth of each side's time from the first size and the rise of the peak resident size of a
fresh process per side; then the file sizes at the largest size.
"""
import argparse
import io
import json
import math
import struct
import sys
from pathlib import Path

import numpy as np
import trimesh

from measure import FACTORS, growth, serve_fresh
from tessam.core import Color
from tessam.geometry import CircularExtrusion, Line, Material, Point, Polygon, _GLTF

MATERIALS = [Material("steel", Color(120, 120, 140)), Material("glass", Color(200, 230, 255), threejs_opacity=0.4)]


def scene(hexagons):
    objects = []
    side = int(math.ceil(math.sqrt(hexagons)))
    for k in range(hexagons):
        cx, cy = 2.0 * (k % side), 2.0 * (k // side)
        ring = [Point(cx + math.cos(math.pi * i / 3), cy + math.sin(math.pi * i / 3), 0.5 * (k % 3)) for i in range(6)]
        objects.append(Polygon(ring, material=MATERIALS[k % 2]))
    for k in range(10):
        objects.append(Line(Point(0, k, 0), Point(10, k, 0)))
        objects.append(CircularExtrusion(0.2, Line(Point(k, 0, 0), Point(k, 0, 3))))
    return objects


# --- The plain sides: the points into numpy, a fan per hexagon, one mesh per material.

def hexagon_arrays(objects):
    """Per material: vertices, faces and vertex normals of its polygons (fanned), in the order given."""
    by_material = {}
    for shape in objects:
        if type(shape) is Polygon:
            by_material.setdefault(shape.material.name, []).append([(p.x, p.y, p.z) for p in shape.points])
    arrays = {}
    for name, rings in by_material.items():
        rings = np.asarray(rings, dtype=np.float64)  # (polygons, 6, 3)
        count, corners = rings.shape[:2]
        fan = np.stack([np.zeros(corners - 2, int), np.arange(1, corners - 1), np.arange(2, corners)], axis=1)
        faces = (fan[None, :, :] + corners * np.arange(count)[:, None, None]).reshape(-1, 3)
        normal = np.cross(rings - rings.mean(axis=1, keepdims=True), np.roll(rings, -1, axis=1) - rings.mean(axis=1, keepdims=True)).sum(axis=1)
        normal /= np.linalg.norm(normal, axis=1, keepdims=True)
        normals = np.repeat(normal, corners, axis=0)
        arrays[name] = (rings.reshape(-1, 3), faces, normals)
    return arrays


def with_trimesh(objects):
    meshes = trimesh.Scene()
    for name, (vertices, faces, normals) in hexagon_arrays(objects).items():
        meshes.add_geometry(trimesh.Trimesh(vertices, faces, vertex_normals=normals, process=False), geom_name=name)
    return meshes.export(file_type="glb")


def plain_glb(objects):
    binary, views, accessors, meshes = bytearray(), [], [], []

    def accessor(data, component, kind, target, bounds=False):
        views.append({"buffer": 0, "byteOffset": len(binary), "byteLength": data.nbytes, "target": target})
        binary.extend(data.tobytes())
        entry = {"bufferView": len(views) - 1, "componentType": component, "count": len(data), "type": kind}
        if bounds:
            entry["min"], entry["max"] = data.min(axis=0).tolist(), data.max(axis=0).tolist()
        accessors.append(entry)
        return len(accessors) - 1

    for name, (vertices, faces, _) in hexagon_arrays(objects).items():
        # Flat faces need no normals: a viewer takes them from the triangles' turn.
        position = accessor(vertices.astype(np.float32), 5126, "VEC3", 34962, bounds=True)
        indices = accessor(faces.astype(np.uint32).reshape(-1), 5125, "SCALAR", 34963)
        meshes.append({"name": name, "primitives": [{"attributes": {"POSITION": position}, "indices": indices, "mode": 4}]})
    document = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": list(range(len(meshes)))}],
                "nodes": [{"mesh": i} for i in range(len(meshes))], "meshes": meshes,
                "buffers": [{"byteLength": len(binary)}], "bufferViews": views, "accessors": accessors}
    text = json.dumps(document, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    binary.extend(b"\0" * (-len(binary) % 4))
    total = 12 + 8 + len(text) + 8 + len(binary)
    return (struct.pack("<4sII", b"glTF", 2, total) + struct.pack("<II", len(text), 0x4E4F534A) + text
            + struct.pack("<II", len(binary), 0x004E4942) + bytes(binary))


def ours(objects):
    return _GLTF.to_gltf(*objects).getvalue_binary()


def only_polygons(objects):
    return [shape for shape in objects if type(shape) is Polygon]


SIDES = {"compiled": lambda objects: ours(only_polygons(objects)), "trimesh": with_trimesh, "plain numpy": plain_glb}


def triangle_totals(data):
    """Vertices, triangles and area of the triangle meshes of a GLB file, by the material's colour."""
    loaded = trimesh.load(io.BytesIO(data), file_type="glb", process=False)
    totals = []
    for mesh in loaded.geometry.values():
        if isinstance(mesh, trimesh.Trimesh):
            totals.append((len(mesh.vertices), len(mesh.faces), round(float(mesh.area), 3)))
    return sorted(totals)


BASE = {"hexagons": 625}


def against(plain):
    def make(factor):
        objects = scene(round(BASE["hexagons"] * factor))
        return (lambda: SIDES["compiled"](objects), lambda: plain(objects),
                lambda a, b: triangle_totals(a) == triangle_totals(b))
    return make


CASES = {"GLB: compiled vs trimesh": against(with_trimesh), "GLB: compiled vs plain numpy": against(plain_glb)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--hexagons", type=int, default=BASE["hexagons"])
    parser.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--fresh", nargs=3)
    args = parser.parse_args()
    BASE["hexagons"] = args.hexagons
    if args.fresh:
        return serve_fresh(CASES, ["--fresh", *args.fresh])

    growth(CASES, Path(__file__), args.factors, args.repeat, base=f"of {args.hexagons} hexagons",
           extra=["--hexagons", str(args.hexagons)])

    hexagons = round(args.hexagons * args.factors[-1])
    objects = scene(hexagons)
    files = {name: side(objects) for name, side in SIDES.items()}
    totals = {name: triangle_totals(data) for name, data in files.items()}
    assert totals["compiled"] == totals["trimesh"] == totals["plain numpy"], totals
    whole = _GLTF.to_gltf(*objects).getvalue_binary()  # with the lines and tubes, for the record
    print(f"\n{hexagons} hexagons, two materials; the three files agree: {totals['compiled']}")
    print(f"(the whole scene, with 10 lines and 10 tubes, is {len(whole) / 1e6:.3f} MB as the compiled side writes it)")
    print(f"{'side':<14}{'file MB':>10}{'JSON KB':>9}")
    for name, data in files.items():
        print(f"{name:<14}{len(data) / 1e6:>10.3f}{struct.unpack_from('<I', data, 12)[0] / 1e3:>9.1f}")


if __name__ == "__main__":
    main()
