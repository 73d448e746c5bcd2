"""The profile operations of Polyline that soil cross-sections are built with."""
import math
import random
import time

import pytest

from tessam.geometry import Point, Polygon, Polyline


def pl(*points):
    return Polyline([Point(*p) for p in points])


def xy(value):
    points = value.points if isinstance(value, Polyline) else value
    return [(p.x, p.y) for p in points]


V = pl((0, 5), (5, 0), (10, 5))
FLAT = pl((0, 2), (10, 2))
STEP = pl((0, 0), (4, 0), (4, 3), (10, 3))


@pytest.mark.parametrize("call, expected", [
    (lambda: xy(V.intersections_with_polyline(FLAT)), [(3, 2), (7, 2)]),
    (lambda: xy(FLAT.intersections_with_x_location(4)), [(4, 2)]),
    (lambda: xy(STEP.intersections_with_x_location(4)), [(4, 0), (4, 3)]),  # a vertical section gives both ends
    (lambda: xy(STEP.intersections_with_x_location(11)), []),
    (lambda: xy(pl((0, 0), (10, 0)).intersections_with_polyline(pl((2, 0), (6, 0), (8, 1)))), [(2, 0), (6, 0)]),
    (lambda: [xy(s) for s in pl((0, 0), (5, 0), (10, 0)).find_overlaps(pl((8, 0), (3, 0)))], [[(3, 0), (5, 0), (8, 0)]]),
    (lambda: [xy(s) for s in pl((0, 0), (10, 0)).find_overlaps(pl((1, 0), (2, 0), (2, 1), (3, 1), (3, 0), (4, 0)))],
     [[(1, 0), (2, 0)], [(3, 0), (4, 0)]]),
    (lambda: pl((0, 0), (10, 0)).find_overlaps(pl((5, 0), (5, 5))), []),  # one point in common is no stretch
    (lambda: xy(Polyline.get_lowest_or_highest_profile_x(V, FLAT, lowest=True)), [(0, 2), (3, 2), (5, 0), (7, 2), (10, 2)]),
    (lambda: xy(Polyline.get_lowest_or_highest_profile_x(STEP, FLAT, lowest=False)), [(0, 2), (4, 2), (4, 3), (10, 3)]),
    (lambda: xy(Polyline.get_lowest_or_highest_profile_x(pl((2, 9), (20, 9)), FLAT, lowest=False)), [(2, 9), (10, 9)]),
    (lambda: xy(V.get_polyline_between(Point(2.5, 2.5), Point(10, 5), True)), [(2.5, 2.5), (5, 0), (10, 5)]),
    (lambda: xy(V.get_polyline_between(Point(2.5, 2.5), Point(10, 5))), [(5, 0)]),
    (lambda: [xy(part) for part in V.split(Point(5, 0))], [[(0, 5), (5, 0)], [(5, 0), (10, 5)]]),
    (lambda: [xy(part) for part in FLAT.split(Point(4, 2))], [[(0, 2), (4, 2)], [(4, 2), (10, 2)]]),
    (lambda: xy(pl((0, 0), (1, 1)).combine_with(pl((1, 1), (2, 0)))), [(0, 0), (1, 1), (2, 0)]),
    (lambda: xy(Polyline([]).combine_with(FLAT)), [(0, 2), (10, 2)]),
    (lambda: xy(FLAT.combine_with(pl((3, 2), (10, 2)))), [(0, 2), (10, 2)]),  # a stretch along it
    (lambda: xy(Polyline._concatenate(pl((0, 0), (1, 0)), pl((1, 0), (1, 4)))), [(0, 0), (1, 0), (1, 4)]),
    (lambda: xy(V.get_reversed_polyline()), [(10, 5), (5, 0), (0, 5)]),
    (lambda: (V.point_is_on_polyline(Point(2.5, 2.5)), V.point_is_on_polyline(Point(2.5, 2.6))), (True, False)),
    (lambda: (pl((0, 0), (5, 0), (10, 0)).is_equal_to(pl((0, 0), (10, 0))), FLAT.is_equal_to(V)), (True, False)),
    (lambda: (STEP.is_monotonic_ascending_x(False), STEP.is_monotonic_ascending_x(True),
              pl((0, 0), (-1, 0)).is_monotonic_ascending_x(False)), (True, False, False)),
    (lambda: Polygon([Point(0, 0), Point(4, 0), Point(4, 2), Point(0, 2)]).centroid, (2, 1, 0)),
])
def test_profile_operations(call, expected):
    assert call() == expected


def test_results_reuse_the_polylines_own_points():
    a, b = Point(0, 0), Point(10, 0)
    line = Polyline([a, b])
    first, second = line.split(Point(4, 0))
    assert first.points[0] is a and second.points[-1] is b
    assert line.intersections_with_x_location(10)[0] is b
    assert Polyline._deserialize is not None and Polyline._deserialize(line.serialize()).points == [a, b]


@pytest.mark.parametrize("call, text", [
    (lambda: V.split(Point(5, 3)), "does not lie on the polyline"),
    (lambda: V.get_polyline_between(Point(5, 3), Point(10, 5), True), "does not lie on the polyline"),
    (lambda: pl((0, 0), (1, 0)).combine_with(pl((5, 5), (6, 6))), "do not touch"),
    (lambda: Polyline.get_lowest_or_highest_profile_x(pl((0, 0), (1, 0)), pl((5, 0), (6, 0))), "no x range in common"),
    (lambda: Polyline.get_lowest_or_highest_profile_x(pl((0, 0), (5, 0), (3, 0)), FLAT), "run back in x"),
    (lambda: V.intersections_with_polyline(pl((0, math.nan), (1, 1))), "finite coordinates"),
    (lambda: Polygon([Point(0, 0), Point(1, 1), Point(2, 2)]), "encloses an area"),
])
def test_profile_refusals(call, text):
    with pytest.raises(ValueError, match=text):
        call()


def random_polyline(rng, monotonic):
    n = rng.choice([0, 1, 2, 3, rng.randint(4, 40)])
    points, x = [], rng.uniform(-5, 5)
    for _ in range(n):
        kind = rng.random()
        if kind < 0.1 and points:
            points.append(points[-1])  # a repeated point
            continue
        x = x + (0 if kind < 0.25 else rng.uniform(0, 3)) if monotonic else rng.uniform(-10, 10)  # vertical steps
        y = rng.choice([0.0, 1.0, 2.0]) if rng.random() < 0.3 else rng.uniform(-5, 5)
        points.append((x, y))
    if points and rng.random() < 0.03:
        points[rng.randrange(len(points))] = (rng.choice([math.nan, math.inf]), 0.0)
    return pl(*points)


def test_fuzz_profile_operations():
    """Random polylines, degenerate, vertical, repeated and not finite ones among them: every operation gives a
    sane result or a clear error, never a crash or a hang."""
    rng = random.Random(1207)
    started = time.monotonic()
    results = 0
    for _ in range(1500):
        a, b = random_polyline(rng, rng.random() < 0.8), random_polyline(rng, rng.random() < 0.8)
        probe = Point(rng.uniform(-5, 40), rng.uniform(-5, 5))
        calls = [lambda: a.intersections_with_polyline(b), lambda: a.find_overlaps(b), lambda: a.is_equal_to(b),
                 lambda: a.combine_with(b), lambda: Polyline._concatenate(a, b), lambda: a.point_is_on_polyline(probe),
                 lambda: a.intersections_with_x_location(probe.x), lambda: a.is_monotonic_ascending_x(False),
                 lambda: Polyline.get_lowest_or_highest_profile_x(a, b, lowest=rng.random() < 0.5),
                 lambda: a.split(a.points[rng.randrange(len(a.points))] if a.points else probe),
                 lambda: a.get_polyline_between(a.points[0], a.points[-1], True) if a.points else None]
        for call in calls:
            try:
                result = call()
            except (ValueError, IndexError) as error:
                assert str(error)  # a clear error says what is wrong
                continue
            results += 1
            for line in result if isinstance(result, (list, tuple)) else [result]:
                if isinstance(line, Polyline):
                    assert all(math.isfinite(p.x) and math.isfinite(p.y) for p in line.points)
        envelope = None
        try:
            envelope = Polyline.get_lowest_or_highest_profile_x(a, b, lowest=True)
        except ValueError:
            pass
        if envelope is not None and envelope.points:
            # The lower envelope never lies above either profile (at a vertical section, above its top end).
            for p in envelope.points[:: max(1, len(envelope.points) // 5)]:
                for profile in (a, b):
                    ys = [q.y for q in profile.intersections_with_x_location(p.x)]
                    assert ys and max(ys) >= p.y - 1e-6
    assert results > 5000 and time.monotonic() - started < 20
