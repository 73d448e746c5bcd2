"""The Dynamo geometry conversion beside the same rules written with numpy, and the output reader beside iterparse.

Run by hand, after installing the package:

    python benchmarks/dynamo_benchmark.py [--scale 16] [--repeat 3] [--whole-repeat 1] [--cases surface,entries,...]

Every case runs at sizes 1x, 2x, 4x, ... up to `--scale`. The sides of a size are timed in one fresh process, which
reads the input from a file once and runs them on it in turn, the order reversed every other round (measure.py's
`interleaved`), so that a change of the machine's load slows every side alike; the best run of each counts. Each side
then runs once more in a fresh process of its own, which reports the rise of its peak resident size over what it
held before the run (measure.py's `rise_kb`; resident size sees what C++ and numpy allocate, which tracemalloc does
not). Every run hands back a digest of what it made; the digests of all sides must be equal at every size.

The plain side is written as a strong Python developer writes it: the base64 decoded by the same strict rule (ASCII
whitespace skipped, then the interpreter's decoder with validate=True), the packed arrays read with np.frombuffer on
the whole decoded buffer, the face colours as the integer mean of each triangle's corners, the faces grouped by colour
with one stable argsort (groups in the order of first appearance, as the module makes them), each group's corners
gathered with one fancy index, the same refusals (counts, numbers that are not finite), and trimesh's constructors,
scene and exporter as the module calls them.

Cases:
- surface, whole: a rolling surface of 2,000,000 faces at 16x (three corners of their own to every triangle, as
  Dynamo writes meshes, in patches of 20 colours), description to GLB bytes. Digest: the GLB bytes.
- surface, numeric: the same with json, base64 and trimesh replaced by stand-ins (the JSON parsed and the base64
  decoded ahead, constructors that keep their arguments): decoding, face colours, grouping and renumbering alone.
  Digest: every array handed to trimesh, as float64 / int64.
- points, decoding: the surface's corners and colours as one point cloud, with the same stand-ins: decoding alone.
- entries, whole: 100,000 small node entries at 16x (a quad in two colours, a segment and a point each), to GLB.
  Beside it the floor: the same trimesh calls alone, on the arrays the module hands over (recorded ahead), which
  neither side can go below; the table shows what each side costs per entry above it.
- entries, numeric: the same with the stand-ins.
- reader: the output XML reader, the node asked for the last one, beside the same scan with iterparse, and beside
  the same scan with lxml's iterparse (end events of nodes only) where lxml is installed.
"""
import argparse
import base64
import gc
import hashlib
import io
import json
import math
import struct
import subprocess
import sys
import tempfile
import time
import types
import xml.etree.ElementTree as ET
from pathlib import Path

import numpy as np
import trimesh

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "benchmarks"))
sys.path.insert(0, str(ROOT))
from measure import interleaved, rise_kb, unit  # noqa: E402

from tessam.core import File  # noqa: E402
from tessam.external import dynamo  # noqa: E402
from testkit.samples.dynamo_descriptions import small_entries, surface  # noqa: E402
from local_platform.base64_text import without_spaces  # noqa: E402


# --- The plain side: numpy on whole buffers, trimesh called as the module calls it.

def _decoded(text):
    data = base64.b64decode(without_spaces(text), validate=True)
    if len(data) % 4:
        raise struct.error("unpack requires a buffer of 4 bytes")
    return data


def _vertices(text):
    values = np.frombuffer(_decoded(text), np.float32)
    return values[: len(values) // 3 * 3].reshape(-1, 3)


def _colours(text):
    return np.frombuffer(_decoded(text), np.uint8).reshape(-1, 4)


def _refuse(text):
    raise ValueError(text)


def _check_colours(colours, count, name, of):
    if len(colours) != count:
        _refuse(f"'{name}' holds {len(colours)} colours for the {count} vertices of '{of}': one a vertex is needed")


def _check_finite(array, name):
    if not np.isfinite(array).all():
        _refuse(f"'{name}' holds a number that is not finite")


def plain_add_mesh(scene, mesh_):
    vertices = _vertices(mesh_["TriangleVertices"])
    if not len(vertices):
        return
    normals = _vertices(mesh_["TriangleNormals"])
    colours = _colours(mesh_["TriangleVertexColors"])
    if len(normals) < len(vertices):
        _refuse(f"'TriangleNormals' holds {len(normals)} normals for the {len(vertices)} vertices of "
                f"'TriangleVertices': one a vertex is needed")
    _check_colours(colours, len(vertices), "TriangleVertexColors", "TriangleVertices")
    faces = len(vertices) // 3
    corners = 3 * faces
    # trimesh's vertex_to_face_color is the mean of the three corners with the fraction dropped.
    face_colours = (colours[:corners].reshape(faces, 3, 4).sum(axis=1, dtype=np.uint16) // 3).astype(np.uint8)
    keys = face_colours.view(np.uint32).ravel()
    order = np.argsort(keys, kind="stable")
    ordered = keys[order]
    starts = np.flatnonzero(np.r_[True, ordered[1:] != ordered[:-1]]) if faces else np.zeros(0, int)
    ends = np.r_[starts[1:], faces]
    by_face_vertices = vertices[:corners].reshape(faces, 9)
    by_face_normals = normals[:corners].reshape(faces, 9)
    # One test of the whole arrays. Only where it fails are the groups tested in turn, to name the member of the
    # first group that fails, as the conversion names it.
    seek = not (np.isfinite(by_face_vertices).all() and np.isfinite(by_face_normals).all())
    for g in np.argsort(order[starts]):  # groups in the order of their first face
        group = order[starts[g]:ends[g]]
        mesh_vertices = by_face_vertices[group].reshape(-1, 3)
        mesh_normals = by_face_normals[group].reshape(-1, 3)
        if seek:
            _check_finite(mesh_vertices, "TriangleVertices")
            _check_finite(mesh_normals, "TriangleNormals")
        colour = face_colours[group[0]].tolist()
        material = trimesh.visual.material.PBRMaterial(
            alphaMode="BLEND" if colour[3] < 255 else "OPAQUE", doubleSided=True,
            baseColorFactor=[channel / 255 for channel in colour])
        scene.add_geometry(trimesh.Trimesh(vertices=mesh_vertices, faces=np.arange(3 * len(group)).reshape(-1, 3),
                                           vertex_normals=mesh_normals,
                                           visual=trimesh.visual.TextureVisuals(material=material)))


def plain_add_path(scene, mesh_):
    vertices = _vertices(mesh_["LineStripVertices"])
    if not len(vertices):
        return
    if len(vertices) % 2:
        _refuse(f"'LineStripVertices' holds {len(vertices)} vertices, an odd number: a segment has two end points")
    colours = _colours(mesh_["LineStripColors"])
    _check_colours(colours, len(vertices), "LineStripColors", "LineStripVertices")
    entities = [trimesh.path.entities.Line(points=[i, i + 1]) for i in range(0, len(vertices), 2)]
    _check_finite(vertices, "LineStripVertices")
    scene.add_geometry(trimesh.path.Path3D(entities=entities, vertices=vertices, colors=colours[::2]))


def plain_add_points(scene, mesh_):
    vertices = _vertices(mesh_["PointVertices"])
    if not len(vertices):
        return
    colours = _colours(mesh_["PointVertexColors"])
    _check_colours(colours, len(vertices), "PointVertexColors", "PointVertices")
    _check_finite(vertices, "PointVertices")
    scene.add_geometry(trimesh.points.PointCloud(vertices=vertices, colors=colours))


def plain_convert(file, filter=None):
    """The GLB of a geometry description (a File) as a new File, as the module makes it."""
    scene = trimesh.Scene()
    nodes = json.loads(file.getvalue_binary())
    if not isinstance(nodes, list):
        raise TypeError(f"Expected list, got {type(nodes).__name__}")
    wanted = set(filter) if filter else None
    for node in nodes:
        if wanted and node["Id"].replace("-", "") not in wanted:
            continue
        for entry in node["GeometryEntries"]:
            if entry is not None and type(entry) is not dict:
                raise TypeError(f"Argument 'mesh_' has incorrect type (expected dict, got {type(entry).__name__})")
            plain_add_mesh(scene, entry)
            plain_add_path(scene, entry)
            plain_add_points(scene, entry)
    result = File()
    with result.open_binary() as stream:
        stream.write(trimesh.exchange.gltf.export_glb(scene))
    return result


# --- Stand-ins: trimesh's constructors keep their arguments; json and base64 hand out what was parsed ahead.

class Kept:
    def __init__(self, kind, **arguments):
        self.kind, self.arguments = kind, arguments


class KeptScene:
    def __init__(self):
        self.geometry = []

    def add_geometry(self, node):
        self.geometry.append(node)


def stand_in_trimesh(scenes):
    def scene():
        scenes[:] = [KeptScene()]  # only the last scene is kept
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
    document = json.loads(data)
    decoded = {id(text): base64.b64decode(text) for node in document for entry in node["GeometryEntries"]
               for text in entry.values()}
    return (types.SimpleNamespace(loads=lambda content: document),
            types.SimpleNamespace(b64decode=lambda text, validate=False: decoded[id(text)]))


def patched(namespace, **names):
    """`namespace` (a module or this script's globals) with some names replaced while a call runs."""
    get = namespace.get if isinstance(namespace, dict) else lambda name: getattr(namespace, name)
    put = namespace.__setitem__ if isinstance(namespace, dict) else lambda name, v: setattr(namespace, name, v)

    def run(call):
        kept = {name: get(name) for name in names}
        for name, value in names.items():
            put(name, value)
        try:
            return call()
        finally:
            for name, value in kept.items():
                put(name, value)
    return run


def handed_digest(scene):
    """What a side handed trimesh, node by node: numbers as float64, indices as int64."""
    digest = hashlib.sha256()
    for node in scene.geometry:
        arguments = dict(node.arguments)
        digest.update(node.kind.encode())
        if node.kind == "mesh":
            material = arguments.pop("visual").arguments["material"].arguments
            digest.update(repr(sorted(material.items())).encode())
        if node.kind == "path":
            digest.update(repr([line.arguments["points"] for line in arguments.pop("entities")]).encode())
        for name in sorted(arguments):
            array = np.asarray(arguments[name])
            digest.update(name.encode() + repr(array.shape).encode())
            digest.update(array.astype(np.int64 if array.dtype.kind in "iu" else np.float64).tobytes())
    return digest.hexdigest()


# --- The output reader's plain side.

def node_value(stream, id_, events):
    """The output value of the `Node` whose guid (without dashes) is `id_`, from the end events of a parse of the
    stream (`events(stream)`), each node passed over cleared; the stream's position kept."""
    position = stream.tell()
    stream.seek(0)
    for _, element in events(stream):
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


def plain_result(stream, id_):
    return node_value(stream, id_, lambda source: ET.iterparse(source, events=("end",)))


def lxml_result(stream, id_):
    """The same scan over lxml's iterparse: end events of `Node` elements only; no entities resolved, nothing
    fetched."""
    from lxml import etree
    return node_value(stream, id_, lambda source: etree.iterparse(source, events=("end",), tag="Node",
                                                                  resolve_entities=False, no_network=True))


def has_lxml():
    try:
        import lxml.etree  # noqa: F401
    except ImportError:
        return False
    return True


def guid(i):
    return f"{i:08x}-0000-4000-8000-{i:012x}"


def output_xml(nodes):
    body = "".join(f'  <Node guid="{guid(i)}" name="n{i}">\n    <output0 value="{i * 0.5}" />\n'
                   f'    <output1 value="x" />\n  </Node>\n' for i in range(nodes))
    return f'<?xml version="1.0" encoding="utf-8"?>\n<evaluation>\n{body}</evaluation>\n'.encode()


# --- One side of one case, in a process of its own.

def points_of(data):
    """The surface's corners and colours as one point cloud."""
    entry = json.loads(data)[0]["GeometryEntries"][0]
    points = dict.fromkeys(entry, "")
    points.update(PointVertices=entry["TriangleVertices"], PointVertexColors=entry["TriangleVertexColors"])
    return json.dumps([{"Id": "points", "GeometryEntries": [points]}]).encode()


def recorded(data):
    """The trimesh calls the module makes for `data`, with the arrays it hands over, as (kind, arguments)."""
    scenes = []
    patched(dynamo, trimesh=stand_in_trimesh(scenes))(lambda: dynamo.convert_geometry_to_glb(File.from_data(data)))
    return scenes[-1].geometry


def floor_plan(calls):
    """The recorded calls as one closure a node, its arguments laid out ahead: running them costs trimesh's own
    work and one call each, so that the floor holds nothing of a side's own."""
    tm = trimesh

    def mesh(vertices, faces, vertex_normals, visual):
        material = visual.arguments["material"].arguments
        return lambda: tm.Trimesh(vertices=vertices, faces=faces, vertex_normals=vertex_normals,
                                  visual=tm.visual.TextureVisuals(material=tm.visual.material.PBRMaterial(**material)))

    def path(entities, vertices, colors):
        points = [line.arguments["points"] for line in entities]
        return lambda: tm.path.Path3D(entities=[tm.path.entities.Line(points=each) for each in points],
                                      vertices=vertices, colors=colors)

    def points(vertices, colors):
        return lambda: tm.points.PointCloud(vertices=vertices, colors=colors)

    made = {"mesh": mesh, "path": path, "points": points}
    return [made[node.kind](**node.arguments) for node in calls]


def floor_convert(plan):
    """The trimesh calls alone: the planned nodes built and exported, trimesh's logger off as in the conversion."""
    dynamo.trimesh_logger.disabled = True
    try:
        scene = trimesh.Scene()
        add = scene.add_geometry
        for node in plan:
            add(node())
        result = File()
        with result.open_binary() as stream:
            stream.write(trimesh.exchange.gltf.export_glb(scene))
        return result
    finally:
        dynamo.trimesh_logger.disabled = False


def side_work(kind, side, data):
    """The work of one side on `data`, and the digest of what it made."""
    if kind == "reader":
        stream = io.BytesIO(data)
        last = guid(data.count(b"<Node ") - 1).replace("-", "")
        read = {"ours": dynamo.get_dynamo_result, "plain": plain_result, "lxml": lxml_result}[side]
        return (lambda: read(stream, last)), lambda result: result
    file = File.from_data(data)
    if kind == "whole":
        if side == "floor":
            plan = floor_plan(recorded(data))
            work = lambda: floor_convert(plan)  # noqa: E731
        else:
            convert = dynamo.convert_geometry_to_glb if side == "ours" else plain_convert
            work = lambda: convert(file)  # noqa: E731
        return work, lambda glb: hashlib.sha256(glb.getvalue_binary()).hexdigest()
    # numeric: json, base64 and trimesh replaced
    scenes = []
    loads, b64 = parsed_ahead(data)
    stand_ins = dict(json=loads, base64=b64, trimesh=stand_in_trimesh(scenes))
    if side == "ours":
        run = patched(dynamo, **stand_ins)
        work = lambda: run(lambda: dynamo.convert_geometry_to_glb(file))  # noqa: E731
    else:
        run = patched(globals(), **stand_ins)
        work = lambda: run(lambda: plain_convert(file))  # noqa: E731
    return work, lambda _: handed_digest(scenes[-1])


def warm_up(kind, side):
    """One run on a small input first: what trimesh and numpy import or build on first use is not the work's."""
    data = output_xml(10) if kind == "reader" else small_entries(2)[:-1] + b", " + surface(4, 2)[0][1:]
    side_work(kind, side, data)[0]()


def sides_of(kind):
    if kind == "whole":
        return ("ours", "plain", "floor")
    return ("ours", "plain", "lxml") if kind == "reader" and has_lxml() else ("ours", "plain")


def settled():
    """What the sides hold as their input (the floor's recorded calls, the stand-ins' parsed documents) kept out of
    the collector's passes, which would otherwise walk it on every full collection."""
    gc.collect()
    gc.freeze()


def time_sides(kind, path, repeat):
    """Times every side on the input in `path`, their runs interleaved in this one process; prints the best time
    and the digest of what each made as JSON."""
    sides = sides_of(kind)
    for side in sides:
        warm_up(kind, side)
    data = Path(path).read_bytes()
    works = {side: side_work(kind, side, data) for side in sides}
    del data
    settled()
    digests = {}

    def timed(side):
        work, digest = works[side]

        def run():
            start = time.process_time()
            result = work()
            elapsed = time.process_time() - start
            digests.setdefault(side, digest(result))
            return elapsed
        return run
    times = interleaved([timed(side) for side in sides], repeat)
    print(json.dumps({"times": dict(zip(sides, times)), "digests": digests}))


def measure_side(kind, side, path):
    """One run of one side on the input in `path`; prints the rise of the peak resident size and its digest."""
    warm_up(kind, side)
    work, digest = side_work(kind, side, Path(path).read_bytes())
    settled()
    made = []
    peak = rise_kb(lambda: made.append(work()))
    print(json.dumps({"peak_kb": peak, "digest": digest(made.pop())}))


def in_fresh_process(*arguments):
    out = subprocess.check_output([sys.executable, __file__, *map(str, arguments)])
    return json.loads(out)


# --- The cases and their table.

def sizes(scale):
    return [1 << k for k in range(int(math.log2(scale)) + 1)]


def surface_at(factor):
    side = 1 + round(250 * math.sqrt(factor))  # 2 (side - 1)^2 faces: 125,000 at 1x, 2,000,000 at 16x
    return surface(side, 20)


def surface_of(factor):
    data, faces = surface_at(factor)
    return data, f"{faces:,} faces"


def entries_of(factor):
    return small_entries(6250 * factor), f"{6250 * factor:,} entries"


def points_input(factor):
    data, faces = surface_at(factor)
    return points_of(data), f"{3 * faces:,} points"


def reader_of(factor):
    return output_xml(12_500 * factor), f"{12_500 * factor:,} nodes"


CASES = {  # name: (how the sides run, the input at a size, what the time above the floor is counted per)
    "surface": ("whole", surface_of, None),
    "surface-numeric": ("numeric", surface_of, None),
    "points": ("numeric", points_input, None),
    "entries": ("whole", entries_of, 6250),
    "entries-numeric": ("numeric", entries_of, None),
    "reader": ("reader", reader_of, None),
}


def run_case(name, scale, repeat, whole_repeat, directory):
    kind, make, per_entry = CASES[name]
    runs = whole_repeat if kind == "whole" else repeat
    print(f"\n{name} ({kind}; best of {runs}, the sides interleaved in one process; memory: peak resident rise "
          "of a fresh process per side)")
    header = (f"{'size':>20}{'ours':>11}{'numpy':>11}{'ratio':>8}{'ours x':>8}{'numpy x':>8}"
              f"{'ours MB':>9}{'numpy MB':>9}")
    if kind == "whole":
        header += f"{'floor':>11}{'ours-floor':>12}{'numpy-floor':>12}"
    print(header)
    first = None
    for factor in sizes(scale):
        data, described = make(factor)
        path = Path(directory) / f"{name}-{factor}.input"
        path.write_bytes(data)
        del data
        timing = in_fresh_process("--time", kind, path, runs)
        peers = [side for side in sides_of(kind) if side == "lxml"]
        memory = {side: in_fresh_process("--memory", kind, side, path) for side in ("ours", "plain", *peers)}
        digests = {*timing["digests"].values(), *(side["digest"] for side in memory.values())}
        assert len(digests) == 1, f"{name} at {factor}x: the sides made different results"
        ours, plain = ({"time": timing["times"][side], **memory[side]} for side in ("ours", "plain"))
        first = first or (ours["time"], plain["time"], *(timing["times"][side] for side in peers))
        line = (f"{described:>20}{unit(ours['time']):>11}{unit(plain['time']):>11}"
                f"{plain['time'] / ours['time']:>7.2f}x{ours['time'] / first[0]:>7.1f}x{plain['time'] / first[1]:>7.1f}x"
                f"{ours['peak_kb'] / 1e3:>9.1f}{plain['peak_kb'] / 1e3:>9.1f}")
        if kind == "whole":
            floor = {"time": timing["times"]["floor"]}
            count, per = (per_entry * factor, "/e") if per_entry else (1, "")
            above = [(side["time"] - floor["time"]) / count for side in (ours, plain)]
            line += f"{unit(floor['time']):>11}" + "".join(
                f"{('-' if t < 0 else '') + unit(abs(t)) + per:>12}" for t in above)
        print(line, flush=True)
        for i, side in enumerate(peers, 2):
            t = timing["times"][side]
            print(f"{'  beside ' + side:>20}{'':>11}{unit(t):>11}{t / ours['time']:>7.2f}x{'':>8}{t / first[i]:>7.1f}x"
                  f"{'':>9}{memory[side]['peak_kb'] / 1e3:>9.1f}", flush=True)
        path.unlink()


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--time":
        kind, path, repeat = sys.argv[2:5]
        return time_sides(kind, path, int(repeat))
    if len(sys.argv) > 1 and sys.argv[1] == "--memory":
        return measure_side(*sys.argv[2:5])
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scale", type=int, default=16, help="the largest size, a power of two (default 16)")
    parser.add_argument("--repeat", type=int, default=3, help="runs of the stand-in cases and the reader")
    parser.add_argument("--whole-repeat", type=int, default=1, help="runs of the whole conversions")
    parser.add_argument("--cases", default=",".join(CASES), help="of " + ", ".join(CASES))
    options = parser.parse_args()
    print("ratio: numpy time over ours (above 1: ours is faster); ours x, numpy x: time against the 1x size; the "
          "digests of both sides are equal at every size")
    with tempfile.TemporaryDirectory() as directory:
        for name in options.cases.split(","):
            run_case(name, options.scale, options.repeat, options.whole_repeat, directory)


if __name__ == "__main__":
    main()
