"""The Dynamo geometry conversion beside the same rules in plain Python.

Run by hand, after installing the package:

    python benchmarks/dynamo_benchmark.py [--side 1001] [--colours 20] [--repeat 1]

The description is a rolling surface of side x side vertices (1001 x 1001: about 1,000,000), two triangles a grid
cell (2,000,000 faces), coloured in patches of `--colours` colours, written as Dynamo writes meshes: three corners
of their own to every triangle, with a normal and a colour at each (6,000,000 corners, 224 MB of JSON). The plain
side is local_platform/reference/dynamo_geometry.py: the packed values unpacked into lists (struct), the face colours
from trimesh's vertex_to_face_color, one pass over the face colours for each colour, the corners renumbered through
a mapping, trimesh's nodes and exporter.

1. The whole conversion, description to GLB, with trimesh on both sides. Both scenes hold equal meshes.
2. The numeric work alone: decoding the packed arrays, the face colours, grouping by colour and renumbering. The
   JSON is parsed and the base64 decoded ahead, and trimesh's constructors, scene and exporter are stand-ins that
   keep their arguments, on both sides; the meshes each side hands over are checked equal.
3. Decoding alone: the same corner positions and colours as one point cloud, with the same stand-ins.
4. The output reader on an output XML of 200,000 nodes, the node asked for the last one, beside the same scan with
   the element tree's iterparse (tests/external/dynamo/test_fuzz.py has its pull-parser twin).

Peak memory is what tracemalloc sees: numpy's arrays and the interpreter's objects. The compiled side's own scratch
of the grouping (12 bytes a face) is plain C++ memory that tracemalloc does not see; it is printed beside.
"""
import argparse
import base64
import io
import json
import xml.etree.ElementTree as ET
import sys
import types
from pathlib import Path

import numpy as np
import trimesh

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "benchmarks"))
sys.path.insert(0, str(ROOT))
from measure import report  # noqa: E402

from tessam.core import File  # noqa: E402
from tessam.external import dynamo  # noqa: E402
from local_platform.reference import dynamo_geometry as plain_geometry  # noqa: E402
from local_platform.samples.dynamo_descriptions import surface  # noqa: E402


class Kept:
    """A stand-in of a trimesh constructor: it keeps what it is given."""

    def __init__(self, kind, **arguments):
        self.kind, self.arguments = kind, arguments


class KeptScene:
    def __init__(self):
        self.geometry = []

    def add_geometry(self, node):
        self.geometry.append(node)


def stand_in_trimesh(scenes):
    def scene():  # only the last scene is kept: a large one holds gigabytes on the plain side
        scenes[:] = [KeptScene()]
        return scenes[-1]

    def kept(kind):
        return lambda **arguments: Kept(kind, **arguments)

    return types.SimpleNamespace(
        Scene=scene, Trimesh=kept("mesh"),
        visual=types.SimpleNamespace(TextureVisuals=kept("visual"), color=trimesh.visual.color,
                                     material=types.SimpleNamespace(PBRMaterial=kept("material"))),
        path=types.SimpleNamespace(Path3D=kept("path"), entities=types.SimpleNamespace(Line=kept("line"))),
        points=types.SimpleNamespace(PointCloud=kept("points")),
        exchange=types.SimpleNamespace(gltf=types.SimpleNamespace(export_glb=lambda scene: b"")))


def parsed_ahead(data):
    """json and base64 stand-ins that hand out the description parsed and decoded once, ahead."""
    document = json.loads(data)
    decoded = {id(text): base64.b64decode(text) for node in document for entry in node["GeometryEntries"]
               for text in entry.values()}
    return (types.SimpleNamespace(loads=lambda content: document),
            types.SimpleNamespace(b64decode=lambda text, validate=False: decoded[id(text)]))


def patched(module, **names):
    """Runs calls with some of a module's globals replaced."""
    def run(call):
        kept = {name: getattr(module, name) for name in names}
        for name, value in names.items():
            setattr(module, name, value)
        try:
            return call()
        finally:
            for name, value in kept.items():
                setattr(module, name, value)
    return run


def whole(data):
    file = File.from_data(data)
    exported = []

    def export_glb(scene):
        exported[:] = [scene]
        return trimesh.exchange.gltf.export_glb(scene)

    keeping = types.SimpleNamespace(**{name: getattr(trimesh, name) for name in ("Scene", "Trimesh", "visual",
                                                                               "path", "points")},
                                    exchange=types.SimpleNamespace(gltf=types.SimpleNamespace(export_glb=export_glb)))
    patched(dynamo, trimesh=keeping)(lambda: dynamo.convert_geometry_to_glb(file))
    plain_scene = plain_geometry.fill_scene(data)
    assert plain_geometry.canonical(exported[-1]) == plain_geometry.canonical(plain_scene)
    meshes = list(plain_scene.geometry.values())
    print(f"both sides give equal meshes: {len(meshes)} meshes, {sum(len(m.faces) for m in meshes):,} faces, "
          f"{sum(len(m.vertices) for m in meshes):,} vertices after trimesh's merging")
    return ("whole conversion to GLB", lambda: dynamo.convert_geometry_to_glb(file), lambda: plain_geometry.convert(data))



def with_stand_ins(name, data, key_of, arrays_of):
    """The case of both sides converting `data` with json, base64 and trimesh stand-ins, after checking that they
    hand over equal nodes: the arrays of each, by its key."""
    file = File.from_data(data)
    ours_scenes, plain_scenes = [], []
    loads, b64 = parsed_ahead(data)
    ours = patched(dynamo, json=loads, base64=b64, trimesh=stand_in_trimesh(ours_scenes))
    plain = patched(plain_geometry, json=loads, base64=b64, trimesh=stand_in_trimesh(plain_scenes))

    def compiled():
        ours(lambda: dynamo.convert_geometry_to_glb(file))

    def plainly():
        plain(lambda: plain_geometry.fill_scene(data))

    compiled()
    plainly()
    handed = [{key_of(node): [np.asarray(a) for a in arrays_of(node)] for node in scenes[-1].geometry}
              for scenes in (ours_scenes, plain_scenes)]
    assert handed[0].keys() == handed[1].keys(), "the two sides found other nodes"
    for key, arrays in handed[0].items():
        assert all(np.array_equal(a, b) for a, b in zip(arrays, handed[1][key])), key
    print(f"{name}: both sides hand trimesh equal arrays ({len(handed[0])} nodes)")
    return name, compiled, plainly


def numeric(data):
    def colour(node):
        return tuple(node.arguments["visual"].arguments["material"].arguments["baseColorFactor"])

    return with_stand_ins("decode, colour, group, renumber", data, colour,
                          lambda node: [node.arguments[name] for name in ("vertices", "faces", "vertex_normals")])


def decoding(data):
    entry = json.loads(data)[0]["GeometryEntries"][0]
    points = dict.fromkeys(entry, "")
    points.update(PointVertices=entry["TriangleVertices"], PointVertexColors=entry["TriangleVertexColors"])
    count = len(base64.b64decode(points["PointVertices"])) // 12
    data = json.dumps([{"Id": "points", "GeometryEntries": [points]}]).encode()
    return with_stand_ins(f"decode {count:,} points", data, lambda node: "points",
                          lambda node: [node.arguments["vertices"], node.arguments["colors"]])


def plain_result(stream, id_):
    position = stream.tell()
    stream.seek(0)
    for _, element in ET.iterparse(stream, events=("end",)):
        if element.tag != "Node":
            continue
        if element.get("guid").replace("-", "") == id_:
            value = element.find("output0").get("value")
            break
        element.clear()
    else:
        value = None
    if value is None:
        raise ValueError(f"Could not find output Node with id '{id_}'")
    stream.seek(position)
    return value


def reader(nodes=200_000):
    def guid(i):
        return f"{i:08x}-0000-4000-8000-{i:012x}"

    body = "".join(f'  <Node guid="{guid(i)}" name="n{i}">\n    <output0 value="{i * 0.5}" />\n'
                   f'    <output1 value="x" />\n  </Node>\n' for i in range(nodes))
    stream = io.BytesIO(f'<?xml version="1.0" encoding="utf-8"?>\n<evaluation>\n{body}</evaluation>\n'.encode())
    last = guid(nodes - 1).replace("-", "")
    assert dynamo.get_dynamo_result(stream, last) == plain_result(stream, last) == str((nodes - 1) * 0.5)
    print(f"output XML: {len(stream.getvalue()) / 1e6:.0f} MB, {nodes:,} nodes; both sides read the same value")
    return (f"output reader, last of {nodes:,}", lambda: dynamo.get_dynamo_result(stream, last),
            lambda: plain_result(stream, last))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--side", type=int, default=1001)
    parser.add_argument("--colours", type=int, default=20)
    parser.add_argument("--repeat", type=int, default=1)
    options = parser.parse_args()
    data, faces = surface(options.side, options.colours)
    print(f"description: {options.side ** 2:,} vertices, {faces:,} faces, {3 * faces:,} corners, "
          f"{options.colours} colours, {len(data) / 1e6:.0f} MB; compiled scratch not traced: "
          f"{12 * faces / 1e3:,.0f} KB")
    cases = [whole(data), numeric(data), decoding(data), reader()]
    report(cases, repeat=options.repeat)


if __name__ == "__main__":
    main()
