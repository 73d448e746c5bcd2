"""A large Dynamo graph read and written again, and Dynamo geometry with one colour a face as GLB: the compiled
module beside the same rules in plain Python, both sides interleaved in one process.

Run by hand, after installing the package:

    python benchmarks/dynamo_graph_benchmark.py [--keys 62500] [--faces 125] [--factors 1 2 4 8 16] [--repeat 3]

- `DynamoFile`: a graph whose JSON object holds `keys` keys at 1x (10^6 at 16x by default), each with a float, a
  node list and its views beside them; `DynamoFile(file)`, an `update` of one node and `generate()`. The plain side
  is the class written plainly: `json.loads` of the file's bytes, the node found by a loop, `json.dumps` with an
  indent of two. Both must write the same bytes.
- GLB, one colour a face: a surface of `faces` triangles at 1x (2,000 at 16x), every triangle in a colour of its
  own, so that each colour is a mesh of one triangle; `convert_geometry_to_glb` beside the numpy side of
  dynamo_benchmark.py. Both must write the same GLB bytes. Nearly all of both sides is trimesh's work for each mesh
  (its constructor, its vertex merge, its exporter): the script prints that floor, the same trimesh calls on the
  arrays the module hands over, beside each side.

Per case and factor: the best time of each side (their runs interleaved), the ratio, the growth of each side's time
from the first size and the rise of the peak resident size of a fresh process per side that holds the input and
does the work once.
"""
import argparse
import base64
import json
import sys
from pathlib import Path

import numpy as np

from measure import FACTORS, best_times, growth, serve_fresh, unit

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
            lambda a, b: a.getvalue_binary() == b.getvalue_binary())


def colours_case(factor):
    data = one_colour_a_face(round(BASE["faces"] * factor))
    geometry.warm_up("whole", "ours")
    geometry.warm_up("whole", "plain")
    return (lambda: dynamo.convert_geometry_to_glb(File.from_data(data)),
            lambda: geometry.plain_convert(File.from_data(data)),
            lambda a, b: a.getvalue_binary() == b.getvalue_binary())


CASES = {"DynamoFile: read, update, write": graph_case, "GLB: one colour a face": colours_case}


def floor(factors, repeat):
    """The colours case beside trimesh's calls alone on the arrays the module hands over."""
    print("\nGLB, one colour a face: each side beside the floor of trimesh's calls alone (interleaved)")
    print(f"{'colours':>8}{'compiled':>11}{'plain':>11}{'floor':>11}{'compiled-floor':>16}{'plain-floor':>13}")
    for factor in factors:
        faces = round(BASE["faces"] * factor)
        data = one_colour_a_face(faces)
        calls = geometry.recorded(data)
        compiled, plain, _ = colours_case(factor)
        times = best_times([compiled, plain, lambda: geometry.floor_convert(calls)], repeat)
        above = [unit(t - times[2]) if t >= times[2] else "-" + unit(times[2] - t) for t in times[:2]]
        print(f"{faces:>8}" + "".join(f"{unit(t):>11}" for t in times) + f"{above[0]:>16}{above[1]:>13}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--keys", type=int, default=BASE["keys"], help="keys of the graph at 1x")
    parser.add_argument("--faces", type=int, default=BASE["faces"], help="faces (and colours) at 1x")
    parser.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--fresh", nargs=3, help=argparse.SUPPRESS)
    args = parser.parse_args()
    BASE.update(keys=args.keys, faces=args.faces)
    if args.fresh:
        return serve_fresh(CASES, ["--fresh", *args.fresh])
    growth(CASES, Path(__file__), args.factors, args.repeat, base=f"of {args.keys} keys, {args.faces} faces",
           extra=["--keys", str(args.keys), "--faces", str(args.faces)])
    floor(args.factors, args.repeat)


if __name__ == "__main__":
    main()
