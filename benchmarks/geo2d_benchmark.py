"""Two-dimensional soil cross-sections: the compiled layouts beside the same rules in plain Python over tuples.

Run by hand, after installing the package:

    python benchmarks/geo2d_benchmark.py [--layers 50] [--points 64] [--factors 1 2 4 8 16] [--repeat 3]

The cross-section has `layers` layers whose boundaries have `points` points each. Three pieces of work are timed:

- build: `SoilLayout2D.from_positional_soil_layouts` of `points` positional layouts of `layers` layers under a
  ground profile of `points` points;
- combine: `combine_soil_layouts_2d` of a lower and an upper layout of half the layers each, the upper one
  standing on the whole top of the lower one;
- split: `split` of the combined layout along a wavy polyline that crosses it from the left to the right boundary.

The plain side keeps profiles as lists of (x, y) tuples and layers and layouts as small plain classes, and
follows the same rules: the same checks, envelopes, crossings, shared stretches and joins, each a single pass
with an x-sorted index of segments where a search is needed. Both sides must give the same layers (soil and
profile coordinates, rounded to 1e-9). With `points` times each factor (1x to 16x by default), the script prints
the best time of a few runs, the ratio, the growth of each side's time from the first size, and the rise of the
peak resident size of a fresh process per side that holds the input and does the work once.
"""
import argparse
import bisect
import math
from functools import lru_cache
from pathlib import Path

from tessam.core import ISCLOSE_ATOL, ISCLOSE_RTOL, Color
from tessam.geo import PositionalSoilLayout, Soil, SoilLayer, SoilLayout2D
from tessam.geometry import Point, Polyline

from measure import FACTORS, growth, serve_fresh

# --- The plain side: profile rules over tuples


def tolerance(*lines):
    most = 0.0
    for line in lines:
        for x, y in line:
            most = max(most, abs(x), abs(y))
    return 1e-9 * max(1.0, most)


def close(a, b, eps):
    return abs(a[0] - b[0]) <= eps and abs(a[1] - b[1]) <= eps


def parameter(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    squared = dx * dx + dy * dy
    if squared == 0.0:
        return 0.0
    return min(1.0, max(0.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / squared))


def on_segment(p, a, b, eps):
    if (p[0] < min(a[0], b[0]) - eps or p[0] > max(a[0], b[0]) + eps or p[1] < min(a[1], b[1]) - eps
            or p[1] > max(a[1], b[1]) + eps):
        return False
    t = parameter(p, a, b)
    return math.hypot(p[0] - (a[0] + t * (b[0] - a[0])), p[1] - (a[1] + t * (b[1] - a[1]))) <= eps


class SegmentIndex:
    """Segments sorted by their smallest x, with a running maximum of their largest x."""

    def __init__(self, line):
        self.line = line
        segments = [(min(line[k][0], line[k + 1][0]), max(line[k][0], line[k + 1][0]), k) for k in range(len(line) - 1)]
        segments.sort()
        self.lows = [s[0] for s in segments]
        self.segments = segments
        reach, most = [], -math.inf
        for s in segments:
            most = max(most, s[1])
            reach.append(most)
        self.reach = reach

    def each(self, lo, hi):
        for k in range(bisect.bisect_right(self.lows, hi) - 1, -1, -1):
            if self.reach[k] < lo:
                break
            if self.segments[k][1] >= lo:
                yield self.segments[k][2]


def on_line(line, p, eps, index=None):
    if len(line) < 2:
        return bool(line) and close(line[0], p, eps)
    index = index or SegmentIndex(line)
    return any(on_segment(p, line[k], line[k + 1], eps) for k in index.each(p[0] - eps, p[0] + eps))


def push(points, p, eps):
    if not points or not close(points[-1], p, eps):
        points.append(p)


def at_x(line, x, eps):
    out = []
    pairs = zip(line, line[1:]) if len(line) > 1 else [(line[0], line[0])] if line else []
    for a, b in pairs:
        at_a, at_b = abs(a[0] - x) <= eps, abs(b[0] - x) <= eps
        if at_a:
            push(out, a, eps)
        if not at_a and not at_b and (a[0] - x) * (b[0] - x) < 0:
            t = (x - a[0]) / (b[0] - a[0])
            push(out, (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])), eps)
        if at_b:
            push(out, b, eps)
    return out


def meet(a, b, c, d, eps):
    d1x, d1y, d2x, d2y = b[0] - a[0], b[1] - a[1], d[0] - c[0], d[1] - c[1]
    len1, len2 = math.hypot(d1x, d1y), math.hypot(d2x, d2y)
    if len1 <= eps:
        return [(0.0, a)] if on_segment(a, c, d, eps) else []
    if len2 <= eps:
        return [(parameter(c, a, b), c)] if on_segment(c, a, b, eps) else []
    dc = (d1x * (c[1] - a[1]) - d1y * (c[0] - a[0])) / len1
    dd = (d1x * (d[1] - a[1]) - d1y * (d[0] - a[0])) / len1
    if abs(dc) <= eps and abs(dd) <= eps:
        tc = ((c[0] - a[0]) * d1x + (c[1] - a[1]) * d1y) / (len1 * len1)
        td = ((d[0] - a[0]) * d1x + (d[1] - a[1]) * d1y) / (len1 * len1)
        lo, hi = max(0.0, min(tc, td)), min(1.0, max(tc, td))
        if hi < lo - eps / len1:
            return []
        ts = [min(1.0, max(0.0, (lo + hi) / 2))] if (hi - lo) * len1 <= eps else [lo, hi]
        return [(t, (a[0] + t * d1x, a[1] + t * d1y)) for t in ts]
    denominator = d1x * d2y - d1y * d2x
    if denominator == 0.0:
        return []
    acx, acy = c[0] - a[0], c[1] - a[1]
    t, u = (acx * d2y - acy * d2x) / denominator, (acx * d1y - acy * d1x) / denominator
    if t < -eps / len1 or t > 1 + eps / len1 or u < -eps / len2 or u > 1 + eps / len2:
        return []
    t = min(1.0, max(0.0, t))
    p = (a[0] + t * d1x, a[1] + t * d1y)
    return [(t, c if close(p, c, eps) else d if close(p, d, eps) else p)]


def crossings(line, other, eps):
    found = []
    index = SegmentIndex(other)
    for k in range(len(line) - 1):
        a, b = line[k], line[k + 1]
        for o in index.each(min(a[0], b[0]) - eps, max(a[0], b[0]) + eps):
            for t, p in meet(a, b, other[o], other[o + 1], eps):
                found.append((k, t, a if close(p, a, eps) else b if close(p, b, eps) else p))
    found.sort(key=lambda f: (f[0], f[1]))
    out = []
    for _, _, p in found:
        push(out, p, eps)
    return out


def overlaps(line, other, eps):
    if len(line) < 2 or len(other) < 2:
        return []
    cumulative = [0.0]
    for k in range(1, len(line)):
        cumulative.append(cumulative[-1] + math.hypot(line[k][0] - line[k - 1][0], line[k][1] - line[k - 1][1]))
    index = SegmentIndex(other)
    stretches = []
    for k in range(len(line) - 1):
        a, b = line[k], line[k + 1]
        d1x, d1y = b[0] - a[0], b[1] - a[1]
        length = math.hypot(d1x, d1y)
        if length <= eps:
            continue
        for o in index.each(min(a[0], b[0]) - eps, max(a[0], b[0]) + eps):
            c, d = other[o], other[o + 1]
            if (abs((d1x * (c[1] - a[1]) - d1y * (c[0] - a[0])) / length) > eps
                    or abs((d1x * (d[1] - a[1]) - d1y * (d[0] - a[0])) / length) > eps):
                continue
            tc = ((c[0] - a[0]) * d1x + (c[1] - a[1]) * d1y) / (length * length)
            td = ((d[0] - a[0]) * d1x + (d[1] - a[1]) * d1y) / (length * length)
            lo, hi = max(0.0, min(tc, td)), min(1.0, max(tc, td))
            if (hi - lo) * length > eps:
                stretches.append([cumulative[k] + lo * length, cumulative[k] + hi * length, (k, lo), (k, hi)])
    stretches.sort(key=lambda s: s[0])
    merged = []
    for s in stretches:
        if merged and s[0] <= merged[-1][1] + eps:
            if s[1] > merged[-1][1]:
                merged[-1][1], merged[-1][3] = s[1], s[3]
        else:
            merged.append(s)

    def point(place):
        k, t = place
        a, b = line[k], line[k + 1]
        p = (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))
        return a if close(p, a, eps) else b if close(p, b, eps) else p

    result = []
    for _, _, start, end in merged:
        points = [point(start)]
        for k in range(start[0] + 1, end[0] + 1):
            push(points, line[k], eps)
        push(points, point(end), eps)
        result.append(points)
    return result


def covered(a, b, eps):
    seg, n = 0, len(b) - 1 if len(b) > 1 else len(b)
    for p in a:
        while seg < n and not on_segment(p, b[seg], b[min(seg + 1, len(b) - 1)], eps):
            seg += 1
        if seg == n:
            return False
    return True


def equal(a, b, eps):
    if not a or not b:
        return not a and not b
    return close(a[0], b[0], eps) and close(a[-1], b[-1], eps) and covered(a, b, eps) and covered(b, a, eps)


def locate(line, p, eps, start=(0, 0.0)):
    for k in range(start[0], len(line) - 1):
        a, b = line[k], line[k + 1]
        if on_segment(p, a, b, eps):
            t = parameter(p, a, b)
            if k == start[0] and t < start[1]:
                continue
            return k, t
    raise ValueError("The point does not lie on the polyline")


def snapped(line, place, p, eps):
    k = place[0]
    return line[k] if close(p, line[k], eps) else line[k + 1] if close(p, line[k + 1], eps) else p


def between(line, a, b, eps):
    from_place = locate(line, a, eps)
    to_place = locate(line, b, eps, from_place)
    start, end = snapped(line, from_place, a, eps), snapped(line, to_place, b, eps)
    points = [start]
    for k in range(from_place[0] + 1, to_place[0] + 1):
        if not close(line[k], start, eps) and not close(line[k], end, eps):
            push(points, line[k], eps)
    push(points, end, eps)
    return points


def split(line, p, eps):
    k, t = locate(line, p, eps)
    cut = snapped(line, (k, t), p, eps)
    first = line[:k + 1]
    if close(first[-1], cut, eps):
        first = first[:-1]
    second = line[k + 1:]
    if second and close(second[0], cut, eps):
        second = second[1:]
    return first + [cut], [cut] + second


def concatenate(first, second, eps):
    if first and second and close(first[-1], second[0], eps):
        return first + second[1:]
    return first + second


def combine(first, second, eps):
    if not first:
        return list(second)
    if not second:
        return list(first)
    if close(first[-1], second[0], eps):
        return first + second[1:]
    if covered(second, first, eps):
        return list(first)
    if covered(first, second, eps):
        return list(second)
    raise ValueError("The polylines to combine do not touch at an end")


def columns(line, eps):
    cols = []
    for x, y in line:
        if cols and x < cols[-1][0] - eps:
            raise ValueError("A profile must not run back in x")
        if cols and x <= cols[-1][0] + eps:
            cols[-1][2] = y
        else:
            cols.append([x, y, y])
    return cols


def envelope(a, b, lowest, eps):
    ca, cb = columns(a, eps), columns(b, eps)
    lo, hi = max(ca[0][0], cb[0][0]), min(ca[-1][0], cb[-1][0])
    if hi < lo - eps:
        raise ValueError("The profiles have no x range in common")
    xs = [lo]
    for x in sorted(c[0] for cols in (ca, cb) for c in cols if lo + eps < c[0] < hi - eps):
        if x > xs[-1] + eps:
            xs.append(x)
    if hi > xs[-1] + eps:
        xs.append(hi)

    def values(cols):
        out, cursor = [], 0
        for x in xs:
            while cursor + 1 < len(cols) and cols[cursor + 1][0] <= x + eps:
                cursor += 1
            c = cols[cursor]
            if abs(c[0] - x) <= eps or cursor + 1 == len(cols) or x < c[0]:
                out.append((c[1], c[2]))
            else:
                n = cols[cursor + 1]
                y = c[2] + (n[1] - c[2]) * (x - c[0]) / (n[0] - c[0])
                out.append((y, y))
        return out

    va, vb = values(ca), values(cb)
    pick = min if lowest else max
    points = []
    for k, x in enumerate(xs):
        y_in, y_out = pick(va[k][0], vb[k][0]), pick(va[k][1], vb[k][1])
        push(points, (x, y_in), eps)
        if abs(y_out - y_in) > eps:
            push(points, (x, y_out), eps)
        if k + 1 == len(xs):
            break
        d0, d1 = va[k][1] - vb[k][1], va[k + 1][0] - vb[k + 1][0]
        if (d0 > eps and d1 < -eps) or (d0 < -eps and d1 > eps):
            t = d0 / (d0 - d1)
            push(points, (x + t * (xs[k + 1] - x), va[k][1] + t * (va[k + 1][0] - va[k][1])), eps)
    return points


# --- The plain side: layers and layouts


def isclose(a, b, rtol, atol):
    return abs(a - b) <= max(rtol * max(abs(a), abs(b)), atol)


class PlainLayer:
    def __init__(self, soil, top, bottom, properties=None):
        if not isclose(top[0][0], bottom[0][0], 1e-9, 0.0):
            raise ValueError("Top and bottom of soil layer 2D do not have identical start points.")
        if not isclose(top[-1][0], bottom[-1][0], 1e-9, 0.0):
            raise ValueError("Top and bottom of soil layer 2D do not have identical end points.")
        eps = tolerance(top, bottom)
        index = SegmentIndex(top)
        if not all(on_line(top, p, eps, index) for p in envelope(top, bottom, False, eps)):
            raise ValueError("Top profile lies (partly) below bottom profile of layer")
        self.soil, self.top, self.bottom, self.properties = soil, top, bottom, dict(properties or {})


class PlainLayout:
    def __init__(self, layers):
        if not layers:
            raise ValueError("soil layers are empty")
        self.left, self.right = layers[0].bottom[0][0], layers[0].bottom[-1][0]
        previous = None
        for i, layer in enumerate(layers):
            if not isclose(layer.bottom[0][0], self.left, ISCLOSE_RTOL, ISCLOSE_ATOL):
                raise ValueError("Left boundary of SoilLayer2D does not match with the SoilLayout2D")
            if not isclose(layer.bottom[-1][0], self.right, ISCLOSE_RTOL, ISCLOSE_ATOL):
                raise ValueError("Right boundary of SoilLayer2D does not match with the SoilLayout2D")
            if previous is not None and not equal(layer.bottom, previous, tolerance(layer.bottom, previous)):
                raise ValueError(f"Bottom profile of layer {i} does not coincide with top profile of previous layer")
            previous = layer.top
        self.layers = layers

    def boundary(self, end):
        points = [self.layers[0].bottom[end]]
        for layer in self.layers:
            if layer.top[end] != points[-1]:
                points.append(layer.top[end])
        return points


def plain_build(columns_, ground):
    """columns_: [(x, [(soil, top, bottom, properties), ...]), ...], bottom layer first."""
    if len(columns_) < 2:
        raise ValueError("A SoilLayout2D needs at least 2 positional soil layouts.")
    previous = None
    for x, layers in columns_:
        if previous is not None and x < previous:
            raise ValueError("X locations of positional soil layouts are not ascending.")
        previous = x
        for below, layer in zip(layers, layers[1:]):
            if not isclose(layer[2], below[1], ISCLOSE_RTOL, ISCLOSE_ATOL):
                raise ValueError("SoilLayout is not ordered from bottom to top or not continuous")
    reference = columns_[0][1]
    for x, layers in columns_[1:]:
        if len(layers) != len(reference):
            raise ValueError(f"Number of soil layers is not identical in all soil layouts for soil layout at {x}")
        for i, (mine, theirs) in enumerate(zip(reference, layers)):
            if mine[3] != theirs[3]:
                raise ValueError(f"Soil layer {i} is not identical in all soil layouts")
            if mine[0].name != theirs[0].name or mine[0].properties != theirs[0].properties:
                raise ValueError(f"The soil in layer {i} is not identical in all soil layouts")
    if any(b[0] < a[0] for a, b in zip(ground, ground[1:])):
        raise ValueError("X values of top profile points are not ascending")
    made = []
    for i, (soil, _, _, properties) in enumerate(reference):
        tops = [(x, layers[i][1]) for x, layers in columns_]
        bottoms = [(x, layers[i][2]) for x, layers in columns_]
        top = ground if i + 1 == len(reference) else envelope(tops, ground, True, tolerance(tops, ground))
        made.append(PlainLayer(soil, top, envelope(bottoms, ground, True, tolerance(bottoms, ground)), properties))
    return PlainLayout(made)


def plain_combine_on_top(bottom, top):
    """The join of a layout standing on the whole top of another (the case the benchmark times)."""
    bottom_top, top_bottom = bottom.layers[-1].top, top.layers[0].bottom
    if len(overlaps(bottom_top, top_bottom, tolerance(bottom_top, top_bottom))) != 1:
        raise ValueError("Combined soil layout 2d's have no intersection")
    eps = tolerance(bottom_top, top_bottom)
    upper = combine(combine(bottom.boundary(0), bottom_top, eps), bottom.boundary(-1)[::-1], eps)
    lower = combine(combine(top.boundary(0)[::-1], top_bottom, eps), top.boundary(-1), eps)
    seams = overlaps(upper, lower, tolerance(upper, lower))
    if len(seams) != 1:
        raise ValueError("Two soil layouts to combine should have exactly one intersection.")
    seam = seams[0]
    if bottom.left != top.left or bottom.right != top.right:
        raise NotImplementedError("the benchmark times a join without extensions")
    made = []
    for layer in bottom.layers + top.layers:
        pieces = []
        for profile in (layer.bottom, layer.top):
            stretches = overlaps(profile, seam, tolerance(profile, seam))
            pieces.append(combine(profile, stretches[0], tolerance(profile, stretches[0])) if len(stretches) == 1
                          else profile)
        made.append(PlainLayer(layer.soil, pieces[1], pieces[0], layer.properties))
    return PlainLayout(made)


def plain_split(layout, cut):
    if any(b[0] < a[0] for a, b in zip(cut, cut[1:])):
        raise ValueError("A SoilLayout2D can only be split by a polyline that is monotonic ascending in x direction")
    T, B = layout.layers[-1].top, layout.layers[0].bottom
    L, R = layout.boundary(0), layout.boundary(-1)
    eps = tolerance(T, B, cut)
    own = concatenate(concatenate(concatenate(B, R, eps), T[::-1], eps), L[::-1], eps)
    for point in (cut[0], cut[-1]):
        if sum(1 for p in at_x(own, point[0], eps) if p[1] < point[1]) % 2:
            raise ValueError("Start point or end point of split line lies within the soil_layout to split")
    found = crossings(cut, own, eps)
    if len(found) < 2:
        raise ValueError("A SoilLayout2D can only be split by a polyline that has at least 2 intersections with its "
                         f"boundary; {len(found)} intersections found.")
    line = between(cut, found[0], found[-1], eps)
    S, E = line[0], line[-1]
    on = on_line
    top_limit = bottom_limit = line
    if (on(T, S, eps) or on(L, S, eps)) and (on(B, E, eps) or on(R, E, eps)):
        if S[0] > layout.left:
            top_limit = combine(split(T, S, eps)[0], line, eps)
        if E[0] < layout.right:
            bottom_limit = combine(line, split(B, E, eps)[1], eps)
    elif (on(T, E, eps) or on(R, E, eps)) and (on(B, S, eps) or on(L, S, eps)):
        if E[0] < layout.right:
            top_limit = combine(line, split(T, E, eps)[1], eps)
        if S[0] > layout.left:
            bottom_limit = combine(split(B, S, eps)[0], line, eps)
    elif on(T, S, eps) and on(T, E, eps):
        top_limit = combine(combine(split(T, S, eps)[0], line, eps), split(T, E, eps)[1], eps)
    else:
        bottom_limit = combine(combine(split(B, S, eps)[0], line, eps), split(B, E, eps)[1], eps)

    def env(a, b, lowest):
        return envelope(a, b, lowest, tolerance(a, b))

    lower_layers, upper_layers = [], []
    for layer in layout.layers:
        upper_bottom = env(env(layer.bottom, bottom_limit, False), T, True)
        upper_top = env(env(layer.top, bottom_limit, False), T, True)
        lower_bottom = env(env(layer.bottom, top_limit, True), B, False)
        lower_top = env(env(layer.top, top_limit, True), B, False)
        if not equal(lower_bottom, lower_top, tolerance(lower_bottom, lower_top)):
            lower_layers.append(PlainLayer(layer.soil, lower_top, lower_bottom, layer.properties))
        if not equal(upper_bottom, upper_top, tolerance(upper_bottom, upper_top)):
            upper_layers.append(PlainLayer(layer.soil, upper_top, upper_bottom, layer.properties))
    return PlainLayout(lower_layers), PlainLayout(upper_layers)


# --- The cross-section


def section(layers, points):
    """Positional layouts (x, [(soil, top, bottom, properties)]) of a lower and an upper part, the seam level at
    each x between them, and the ground profile."""
    soils = [Soil(f"soil {i}", Color(10 * i % 256, 5 * i % 256, 200)) for i in range(layers)]
    lower, upper, seam = [], [], []
    for k in range(points):
        x = float(k)
        levels = [-100.0 + 2.0 * i + 0.7 * math.sin(0.05 * x + i) for i in range(layers + 1)]
        levels[-1] = 10.0  # above the ground, so that the ground cuts the topmost layer
        half = layers // 2
        lower.append((x, [(soils[i], levels[i + 1], levels[i], {"n": i}) for i in range(half)]))
        upper.append((x, [(soils[i], levels[i + 1], levels[i], {"n": i}) for i in range(half, layers)]))
        seam.append((x, levels[half]))
    ground = [(float(k), -2.0 + math.sin(0.01 * k) + 0.3 * math.cos(0.3 * k)) for k in range(points)]
    return lower, upper, seam, ground


def to_compiled(columns_):
    return [PositionalSoilLayout(x, [SoilLayer(soil, top, bottom, properties) for soil, top, bottom, properties in layers])
            for x, layers in columns_]


def polyline(points):
    return Polyline([Point(x, y) for x, y in points])


def compiled_shape(layout):
    return [(layer.soil.name, [(round(p.x, 9), round(p.y, 9)) for p in layer.bottom_profile.points],
             [(round(p.x, 9), round(p.y, 9)) for p in layer.top_profile.points]) for layer in layout.layers]


def plain_shape(layout):
    return [(layer.soil.name, [(round(x, 9), round(y, 9)) for x, y in layer.bottom],
             [(round(x, 9), round(y, 9)) for x, y in layer.top]) for layer in layout.layers]


BASE = {"layers": 50, "points": 64}


@lru_cache(maxsize=1)
def prepared(factor):
    """Both sides' inputs at that size, their halves built and combined (each case times one step)."""
    points = round(BASE["points"] * factor)
    lower, upper, seam, ground = section(BASE["layers"], points)
    compiled_lower, compiled_upper = to_compiled(lower), to_compiled(upper)
    seam_line, ground_line = polyline(seam), polyline(ground)
    wave = [(-5.0 + 0.5 * k, -60.0 + 15.0 * math.sin(0.02 * k)) for k in range(int(2 * points + 20))]
    return dict(lower=lower, upper=upper, seam=seam, ground=ground, compiled_lower=compiled_lower,
                compiled_upper=compiled_upper, seam_line=seam_line, ground_line=ground_line, wave=wave,
                wave_line=polyline(wave))


def compiled_built(d):
    return (SoilLayout2D.from_positional_soil_layouts(d["compiled_lower"], d["seam_line"]),
            SoilLayout2D.from_positional_soil_layouts(d["compiled_upper"], d["ground_line"]))


def plain_built(d):
    return plain_build(d["lower"], d["seam"]), plain_build(d["upper"], d["ground"])


def same_layouts(a, b):
    return [compiled_shape(layout) for layout in a] == [plain_shape(layout) for layout in b]


def build_case(factor):
    d = prepared(factor)
    return lambda: compiled_built(d), lambda: plain_built(d), same_layouts


def combine_case(factor):
    d = prepared(factor)
    (c_lower, c_upper), (p_lower, p_upper) = compiled_built(d), plain_built(d)
    return (lambda: [SoilLayout2D.combine_soil_layouts_2d(c_lower, c_upper)],
            lambda: [plain_combine_on_top(p_lower, p_upper)], same_layouts)


def split_case(factor):
    d = prepared(factor)
    c_combined = SoilLayout2D.combine_soil_layouts_2d(*compiled_built(d))
    p_combined = plain_combine_on_top(*plain_built(d))
    return lambda: c_combined.split(d["wave_line"]), lambda: plain_split(p_combined, d["wave"]), same_layouts


CASES = {"build (both halves)": build_case, "combine": combine_case, "split": split_case}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--layers", type=int, default=BASE["layers"])
    parser.add_argument("--points", type=int, default=BASE["points"])
    parser.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--fresh", nargs=3)
    args = parser.parse_args()
    BASE.update(layers=args.layers, points=args.points)
    if args.fresh:
        return serve_fresh(CASES, ["--fresh", *args.fresh])

    top = args.factors[-1]
    d = prepared(top)
    c_combined = SoilLayout2D.combine_soil_layouts_2d(*compiled_built(d))
    c_pieces = c_combined.split(d["wave_line"])
    assert len(c_combined.layers) == args.layers and len(c_pieces) == 2
    points = sum(len(layer.top_profile.points) for layer in c_combined.layers) / len(c_combined.layers)
    print(f"at {top:g}x: {args.layers} layers, {round(args.points * top)} positions, {points:.0f} points per profile "
          f"on average; pieces of {len(c_pieces[0].layers)} and {len(c_pieces[1].layers)} layers\n")
    growth(CASES, Path(__file__), args.factors, args.repeat, base=f"of {args.points} positions, {args.layers} layers",
           extra=["--layers", str(args.layers), "--points", str(args.points)])


if __name__ == "__main__":
    main()
