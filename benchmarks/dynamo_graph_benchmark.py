"""A large Dynamo graph read and written again, and Dynamo geometry with one colour a face as GLB: the compiled
module beside the same rules in plain Python, both sides interleaved in one process.

Run by hand, after installing the package:

    python benchmarks/dynamo_graph_benchmark.py [--keys 62500] [--faces 125] [--factors 1 2 4 8 16] [--repeat 3]
        [--instructions]

- `DynamoFile`: a graph whose JSON object holds `keys` keys at 1x (10^6 at 16x by default), each with a float, a
  node list and its views beside them; `DynamoFile(file)`, an `update` of one node and `generate()`, and
  `generate()` alone on a graph read beforehand. The plain side is the class written plainly: `json.loads` of the
  file's bytes, the node found by a loop, `json.dumps` with an indent of two. Both must write the same bytes; so
  must the plain class with orjson's OPT_INDENT_2 in place of json.dumps, timed beside them where orjson is
  installed (the graph is ASCII).
- GLB, one colour a face: a surface of `faces` triangles at 1x (2,000 at 16x), every triangle in a colour of its
  own, so that each colour is a mesh of one triangle; `convert_geometry_to_glb` beside the numpy side of
  dynamo_benchmark.py. Both must write the same GLB bytes. Nearly all of both sides is trimesh's work for each mesh
  (its constructor, its vertex merge, its exporter): the script prints that floor, the same trimesh calls on the
  arrays the module hands over, beside each side, and with `--instructions` the instructions of one run of each
  (callgrind), which the machine's load does not change.

Per case and factor: the best time of each side (their runs interleaved), the ratio, the growth of each side's time
from the first size and the rise of the peak resident size of a fresh process per side that holds the input and
does the work once.
"""
import argparse
import base64
import gc
import json
import re
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

from measure import FACTORS, best_times, growth, peer, serve_fresh, unit

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import dynamo_benchmark as geometry  # noqa: E402

from tessam.core import File  # noqa: E402
from tessam.external import dynamo  # noqa: E402


class DynamoFile:
    """The graph class written plainly."""

    def __init__(self, file):
        self._data = json.loads(file.getvalue_binary())

    def generate(self):
        return File.from_data(json.dumps(self._data, indent=2).encode("utf-8"))

    def update(self, name, value):
        node_id = self.get_node_id(name)
        for node in self._data["Nodes"]:
            if node["Id"] == node_id:
                node["InputValue"] = value
                return
        raise ValueError(f"Could not find Node with name '{name}'")

    def get_node_id(self, name):
        for view in self._data["View"]["NodeViews"]:
            if view["Name"] == name:
                return view["Id"]
        raise ValueError(f"Could not find Node with name '{name}'")


def graph(keys):
    """A graph's bytes: `keys` keys with numbers, nodes and views of their own, as Dynamo writes it (indented)."""
    document = {f"Parameter {i}": i * 0.25 for i in range(keys)}
    nodes = max(1, keys // 100)
    document["Nodes"] = [{"Id": f"{i:032x}", "InputValue": i, "Replication": "Auto"} for i in range(nodes)]
    document["View"] = {"NodeViews": [{"Name": f"node {i}", "Id": f"{i:032x}", "X": i * 1.5, "Y": -i * 2.5,
                                       "ShowGeometry": i % 2 == 0} for i in range(nodes)]}
    return json.dumps(document, indent=2).encode()


def with_orjson(orjson):
    """The plain class with orjson writing the graph: OPT_INDENT_2 gives json's bytes for an ASCII graph."""
    class OrjsonDynamoFile(DynamoFile):
        def generate(self):
            return File.from_data(orjson.dumps(self._data, option=orjson.OPT_INDENT_2))
    return OrjsonDynamoFile


def graph_side(cls, data):
    def run():
        graph_file = cls(File.from_data(data))
        graph_file.update("node 0", 42.5)
        return graph_file.generate()
    return run


def one_colour_a_face(faces, seed=5):
    """A description of `faces` triangles, each in a colour of its own (every corner of it that colour)."""
    rng = np.random.default_rng(seed)
    vertices = rng.random((3 * faces, 3), dtype=np.float32) * 10
    normals = np.tile(np.array([0, 0, 1], np.float32), (3 * faces, 1))
    keys = rng.permutation(1 << 24)[:faces].astype(np.uint32) | np.uint32(255 << 24)
    colours = np.repeat(keys.view(np.uint8).reshape(-1, 4), 3, axis=0)

    def packed(array):
        return base64.b64encode(np.ascontiguousarray(array).tobytes()).decode()

    entry = {"TriangleVertices": packed(vertices), "TriangleNormals": packed(normals),
             "TriangleVertexColors": packed(colours), "LineStripVertices": "", "LineStripColors": "",
             "PointVertices": "", "PointVertexColors": ""}
    return json.dumps([{"Id": "surface", "GeometryEntries": [entry]}]).encode()


BASE = {"keys": 62_500, "faces": 125}


def graph_case(factor):
    data = graph(round(BASE["keys"] * factor))
    return (graph_side(dynamo.DynamoFile, data), graph_side(DynamoFile, data),
            lambda a, b: a.getvalue_binary() == b.getvalue_binary(),
            peer("orjson", lambda orjson: graph_side(with_orjson(orjson), data)))


def write_case(factor):
    """`generate()` alone, on a graph read and updated beforehand: the part that is not json.loads on both sides."""
    data = graph(round(BASE["keys"] * factor))
    classes = [dynamo.DynamoFile, DynamoFile, *peer("orjson", with_orjson).values()]
    graphs = [cls(File.from_data(data)) for cls in classes]
    for each in graphs:
        each.update("node 0", 42.5)
    peers = {"orjson": graphs[2].generate} if len(graphs) > 2 else {}
    return graphs[0].generate, graphs[1].generate, lambda a, b: a.getvalue_binary() == b.getvalue_binary(), peers


def colours_case(factor):
    data = one_colour_a_face(round(BASE["faces"] * factor))
    geometry.warm_up("whole", "ours")
    geometry.warm_up("whole", "plain")
    return (lambda: dynamo.convert_geometry_to_glb(File.from_data(data)),
            lambda: geometry.plain_convert(File.from_data(data)),
            lambda a, b: a.getvalue_binary() == b.getvalue_binary())


CASES = {"DynamoFile: read, update, write": graph_case, "DynamoFile: write": write_case,
         "GLB: one colour a face": colours_case}


def floor(factors, repeat):
    """The colours case beside trimesh's calls alone on the arrays the module hands over: each side's time above
    them, in all and per colour."""
    print("\nGLB, one colour a face: each side beside the floor of trimesh's calls alone (interleaved; above: the "
          "side's time over the floor's, in all and per colour)")
    print(f"{'colours':>8}{'compiled':>11}{'plain':>11}{'floor':>11}{'compiled above':>16}{'plain above':>13}"
          f"{'per colour':>12}{'per colour':>12}")
    for factor in factors:
        faces = round(BASE["faces"] * factor)
        plan = geometry.floor_plan(geometry.recorded(one_colour_a_face(faces)))
        compiled, plain, _ = colours_case(factor)
        times = best_times([compiled, plain, lambda: geometry.floor_convert(plan)], repeat)
        above = [t - times[2] for t in times[:2]]
        print(f"{faces:>8}" + "".join(f"{unit(t):>11}" for t in times)
              + "".join(f"{signed(t):>{w}}" for t, w in zip(above, (16, 13)))
              + "".join(f"{signed(t / faces):>12}" for t in above), flush=True)


def signed(seconds):
    return ("-" if seconds < 0 else "") + unit(abs(seconds))


# --- Instructions: one run of each side counted by callgrind, which the machine's load does not change.

def count_one(side, faces):
    """In a child under callgrind: warms the side up, then runs it once inside eval, the one call counted."""
    data = one_colour_a_face(faces)
    geometry.warm_up("whole", "ours")
    geometry.warm_up("whole", "plain")
    plan = geometry.floor_plan(geometry.recorded(data))
    work = {"compiled": lambda: dynamo.convert_geometry_to_glb(File.from_data(data)),
            "plain": lambda: geometry.plain_convert(File.from_data(data)),
            "floor": lambda: geometry.floor_convert(plan)}[side]
    work()
    gc.collect()
    eval("work()")  # noqa: S307 - callgrind counts builtin_eval alone


def instructions(factors):
    """Instructions of one run of each side and of the floor, and each side's instructions above the floor per
    colour (valgrind's callgrind, counting inside builtin_eval only)."""
    print("\nGLB, one colour a face: instructions of one run (callgrind); above: over the floor, per colour")
    print(f"{'colours':>8}{'compiled':>15}{'plain':>15}{'floor':>15}{'ratio':>8}{'compiled above':>16}"
          f"{'plain above':>13}")
    for factor in factors:
        faces = round(BASE["faces"] * factor)
        counts = {}
        for side in ("compiled", "plain", "floor"):
            with tempfile.TemporaryDirectory() as directory:
                out = subprocess.run(
                    ["valgrind", "--tool=callgrind", "--collect-atstart=no", "--toggle-collect=builtin_eval",
                     f"--callgrind-out-file={directory}/out", sys.executable, __file__, "--count", side, str(faces)],
                    check=True, capture_output=True, text=True).stderr
            counts[side] = int(re.search(r"Collected : ([\d,]+)", out).group(1).replace(",", ""))
        c, p, f = counts["compiled"], counts["plain"], counts["floor"]
        print(f"{faces:>8}{c:>15,}{p:>15,}{f:>15,}{p / c:>7.3f}x{(c - f) // faces:>16,}{(p - f) // faces:>13,}",
              flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--keys", type=int, default=BASE["keys"], help="keys of the graph at 1x")
    parser.add_argument("--faces", type=int, default=BASE["faces"], help="faces (and colours) at 1x")
    parser.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--instructions", action="store_true",
                        help="also count the instructions of the GLB case's sides under callgrind (slow)")
    parser.add_argument("--fresh", nargs=3, help=argparse.SUPPRESS)
    parser.add_argument("--count", nargs=2, help=argparse.SUPPRESS)
    args = parser.parse_args()
    BASE.update(keys=args.keys, faces=args.faces)
    if args.fresh:
        return serve_fresh(CASES, ["--fresh", *args.fresh])
    if args.count:
        return count_one(args.count[0], int(args.count[1]))
    growth(CASES, Path(__file__), args.factors, args.repeat, base=f"of {args.keys} keys, {args.faces} faces",
           extra=["--keys", str(args.keys), "--faces", str(args.faces)])
    floor(args.factors, args.repeat)
    if args.instructions:
        instructions(args.factors)


if __name__ == "__main__":
    main()
