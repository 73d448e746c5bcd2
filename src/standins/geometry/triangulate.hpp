// Triangulation of a flat ring of points in O(n log n). Plain C++, no Python.
#pragma once

#include <cstdint>
#include <vector>

namespace tessam::geometry::triangulate {

struct Point {
    double x, y;
};

// Triangles, as index triples into `ring`, that cover the polygon the ring
// (open: its first point is not repeated) bounds. Each triangle turns
// counter-clockwise; so does the ring, or it is taken in reverse.
//
// A simple ring is cut into y-monotone pieces by a sweep and each piece is
// triangulated in linear time. The result is checked against the ring's own
// area; a ring that fails the check (one that crosses or touches itself) is
// cut into ears instead, within a bounded amount of work, and what is left
// then is fanned out. Repeated points, points on a straight stretch and
// spikes of zero width are no trouble. A ring with a coordinate that is not
// finite, or beyond 1e150 either way, gives no triangles.
std::vector<std::uint32_t> polygon(const std::vector<Point>& ring);

}  // namespace tessam::geometry::triangulate
