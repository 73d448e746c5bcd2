// Triangulation of a flat ring of points in O(n log n). Plain C++, no Python.
#pragma once

#include <cstdint>
#include <vector>

namespace tessam::geometry::triangulate {

struct Point {
    double x, y;
};

// Triangles (index triples into the open `ring`) covering the polygon it
// bounds, all counter-clockwise; a clockwise ring is taken reversed. A simple
// ring is cut into y-monotone pieces by a sweep, each triangulated in linear
// time. A ring whose result misses its area (it crosses or touches itself) is
// cut into ears within a work budget, the rest fanned out. Coordinates not
// finite or beyond ±1e150 give no triangles.
std::vector<std::uint32_t> polygon(const std::vector<Point>& ring);

}  // namespace tessam::geometry::triangulate
