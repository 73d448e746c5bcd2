"""Polygons of a glTF scene: triangles that cover exactly the ring's area, fast on big rings."""
import io
import math
import random
import time

import numpy as np
import pytest
import trimesh

from tessam.geometry import Point, Polygon, _GLTF


def triangles(*objects):
    """The vertices, faces and vertex normals of the one mesh the objects become (or None)."""
    file = _GLTF.to_gltf(*objects)
    scene = trimesh.load(io.BytesIO(file.getvalue_binary()), file_type="glb", process=False)
    meshes = [g for g in scene.geometry.values() if isinstance(g, trimesh.Trimesh)]
    if not meshes:
        return None
    (mesh,) = meshes
    return mesh


def newell(points):
    """The ring's Newell normal: as long as twice its area, for a flat ring."""
    p = np.asarray(points, dtype=float)
    if p.shape[1] == 2:
        p = np.column_stack([p, np.zeros(len(p))])
    return np.cross(p, np.roll(p, -1, axis=0)).sum(axis=0)


def area_3d(points):
    return np.linalg.norm(newell(points)) / 2


def polygon(points):
    return Polygon([Point(*p) for p in points])


def check_cover(points, mesh):
    """Triangles of the ring's own vertices, turned alike about the normal, with the ring's area."""
    expected = area_3d(points)
    assert len(mesh.faces) <= len(points) - 2
    assert mesh.area == pytest.approx(expected, rel=1e-6, abs=1e-9)
    # Every face turns counter-clockwise about the ring's normal (slivers, whose direction
    # single-precision corners do not keep, aside).
    normal = newell(points) / np.linalg.norm(newell(points))
    facing = mesh.face_normals @ normal
    assert (facing[mesh.area_faces > 1e-6 * mesh.area] > 0.99).all()


def square_with(inner):
    return [(0, 0), (4, 0), (4, 4)] + inner + [(0, 4)]


def comb_of(teeth):
    points = [(0, 0), (2 * teeth + 1, 0), (2 * teeth + 1, 10)]
    for i in range(teeth, 0, -1):
        points += [(2 * i, 10), (2 * i, 1), (2 * i - 1, 1), (2 * i - 1, 10)]
    return points + [(0, 10)]


spiral = [(0, 0), (6, 0), (6, 6), (1, 6), (1, 2), (4, 2), (4, 4), (3, 4), (3, 3), (2, 3), (2, 5), (5, 5), (5, 1), (0, 1)]
keyhole = [(0, 0), (6, 0), (6, 6), (0, 6), (0, 3), (2, 3), (2, 4), (4, 4), (4, 2), (2, 2), (2, 3), (0, 3)]

RINGS = {
    "triangle": [(0, 0), (1, 0), (0, 1)],
    "convex": [(math.cos(t), math.sin(t)) for t in np.linspace(0, 2 * math.pi, 12, endpoint=False)],
    "concave": [(0, 0), (4, 0), (4, 3), (2, 1), (0, 3)],
    "L": [(0, 0), (3, 0), (3, 1), (1, 1), (1, 3), (0, 3)],
    "comb": comb_of(4),
    "spiral": spiral,
    "collinear": [(0, 0), (1, 0), (2, 0), (3, 0), (3, 1), (3, 2), (2, 2), (1, 2), (0, 2), (0, 1)],
    "repeated points": [(0, 0), (0, 0), (2, 0), (2, 0), (2, 0), (2, 2), (0, 2), (0, 0)],
    "staircase": [(0, 0), (4, 0), (4, 1), (3, 1), (3, 2), (2, 2), (2, 3), (1, 3), (1, 4), (0, 4)],
    "in the xz plane": [(0, 0, 0), (2, 0, 0), (2, 0, 1), (1, 0, 0.5), (0, 0, 1)],
    "tilted": [(0, 0, 0), (2, 0, 2), (2, 2, 2), (1, 1, 1), (0, 2, 0)],
    # Rings that touch themselves without crossing: each point of the area covered once.
    "spike of no width": square_with([(2, 4), (2, 7), (2, 4)]),
    "keyhole": keyhole,
    "touching corners": [(0, 0), (2, 0), (2, 2), (4, 2), (4, 4), (2, 4), (2, 2), (0, 2)],
}


@pytest.mark.parametrize("points", RINGS.values(), ids=RINGS.keys())
@pytest.mark.parametrize("direction", [1, -1], ids=["counter-clockwise", "clockwise"])
def test_triangles_cover_the_ring(points, direction):
    points = points[::direction]
    check_cover(points, triangles(polygon(points)))


@pytest.mark.parametrize("points", [[(0, 0), (1, 1), (2, 2)], [(1, 1)] * 4, [(0, 0), (1, 0), (0, 0), (1, 0)]],
                         ids=["collinear", "one point", "back and forth"])
def test_ring_without_area_is_refused_and_left_out_when_made_so_later(points):
    with pytest.raises(ValueError, match="encloses an area"):
        polygon(points)
    made = polygon([(0, 0), (1, 0), (0, 1)])
    made.points = [Point(*p) for p in points]
    assert triangles(made) is None


def ring(n, turns=1, radius=lambda i: 1.0):
    return [(radius(i) * math.cos(2 * math.pi * turns * i / n), radius(i) * math.sin(2 * math.pi * turns * i / n))
            for i in range(n)]


@pytest.mark.parametrize("points, simple", [
    (ring(100_000), True),
    (comb_of(25_000), True),  # 50,000 corners turning right
    (ring(100_000, radius=lambda i: 1 + 0.5 * (i % 2)), True),  # a star
    (ring(20_000, turns=2), False),  # winds twice around
    (ring(20_000, turns=7001), False),  # a star polygon: every edge crosses thousands of others
], ids=["convex", "comb", "star", "twice around", "star polygon"])
def test_big_rings_take_little_time(points, simple):
    shape = polygon(points)
    started = time.perf_counter()
    mesh = triangles(shape)
    assert time.perf_counter() - started < 10  # seconds; a few hundredths here
    if simple:
        check_cover(points, mesh)
    else:
        assert 0 < len(mesh.faces) <= len(points) - 2 and np.isfinite(mesh.area)


# --- Seeded fuzz: random simple rings with straight runs, repeats and touching corners, and random rings.

def grid_ring(rng, cells):
    """The boundary of a random polyomino without holes, through every grid point on it."""
    inside = {(0, 0)}
    while len(inside) < cells:
        x, y = rng.choice(sorted(inside))
        dx, dy = rng.choice([(1, 0), (-1, 0), (0, 1), (0, -1)])
        inside.add((x + dx, y + dy))
    xs, ys = [c[0] for c in inside], [c[1] for c in inside]
    box = {(x, y) for x in range(min(xs) - 1, max(xs) + 2) for y in range(min(ys) - 1, max(ys) + 2)}
    outside, todo = set(), [(min(xs) - 1, min(ys) - 1)]
    while todo:  # the outside, so that holes are filled
        c = todo.pop()
        if c in outside or c in inside or c not in box:
            continue
        outside.add(c)
        todo += [(c[0] + 1, c[1]), (c[0] - 1, c[1]), (c[0], c[1] + 1), (c[0], c[1] - 1)]
    inside = box - outside
    edges = {}  # unit edges with the inside on their left
    for x, y in inside:
        for (a, b), nb in [(((x, y), (x + 1, y)), (x, y - 1)), (((x + 1, y), (x + 1, y + 1)), (x + 1, y)),
                           (((x + 1, y + 1), (x, y + 1)), (x, y + 1)), (((x, y + 1), (x, y)), (x - 1, y))]:
            if nb not in inside:
                edges.setdefault(a, []).append(b)
    start = min(edges)
    points, at, heading = [start], start, None
    for _ in range(sum(map(len, edges.values()))):
        options = edges[at]
        if heading is None:
            nxt = options[0]
        else:  # at a corner where two cells touch, turn so that they stay apart
            nxt = min(options, key=lambda b: -((heading[0] * (b[1] - at[1]) - heading[1] * (b[0] - at[0]))))
        options.remove(nxt)
        heading = (nxt[0] - at[0], nxt[1] - at[1])
        at = nxt
        points.append(at)
    assert at == start and not any(edges.values())
    return points[:-1]


def embed(rng, points):
    """The ring in a random plane, in a random direction, with some points repeated."""
    out = []
    for p in points:
        out.append(p)
        if rng.random() < 0.1:
            out.append(p)
    if rng.random() < 0.5:
        out.reverse()
    plane = rng.choice([lambda x, y: (x, y, 0), lambda x, y: (x, 0, y), lambda x, y: (0, y, x),
                        lambda x, y: (x, y, 0.5 * x - 0.25 * y)])
    scale = rng.choice([1, 0.001, 1000])
    return [plane(scale * x, scale * y) for x, y in out]


def star_ring(rng, n):
    angles = [2 * math.pi * (i + 0.5 * rng.random()) / n for i in range(n)]  # no gap as wide as pi
    return [(r * math.cos(t), r * math.sin(t)) for t in angles for r in [rng.uniform(0.05, 1)]]


def test_fuzz_simple_rings():
    rng = random.Random(20261216)
    for case in range(1000):
        points = embed(rng, grid_ring(rng, rng.randint(1, 40)) if case % 2 else star_ring(rng, rng.randint(4, 80)))
        check_cover(points, triangles(polygon(points)))


def test_fuzz_rings_that_cross_themselves():
    """Any ring, also with coordinates that are no finite numbers: a sane cover or a clear error."""
    rng = random.Random(14)
    for _ in range(1000):
        n = rng.randint(3, 60)
        grid = rng.choice([None, 2, 4])
        points = []
        for _ in range(n):
            x, y = rng.uniform(-1, 1), rng.uniform(-1, 1)
            points.append((round(x * grid) / grid, round(y * grid) / grid) if grid else (x, y))
        bad = rng.random() < 0.1
        if bad:
            points[rng.randrange(n)] = (rng.choice([math.nan, math.inf, -math.inf, 1e39]), 0)
        try:
            made = polygon(points)
        except ValueError as refusal:  # a ring without area is no polygon
            assert "encloses an area" in str(refusal) and (bad or area_3d(points) < 1e-9)
            continue
        if bad:
            with pytest.raises(ValueError, match="finite numbers"):
                triangles(made)
            continue
        mesh = triangles(made)
        if mesh is not None:
            assert len(mesh.faces) <= n - 2 and np.isfinite(mesh.vertices).all()
