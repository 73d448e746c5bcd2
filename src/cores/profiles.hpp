// Plain C++ operations on profiles, a cross-section's polylines in x and y:
// crossings, shared stretches, envelopes, cuts and joins. No Python in here.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tessam::profiles {

struct Pt {
    double x;
    double y;
};

using Line = std::vector<Pt>;

// A point of a result: a vertex of an input, or a new point (`from` -1). A
// vertex has `from` 0 or 1 and its `index`; the caller hands back the very
// object it read.
struct Ref {
    Pt p;
    int from = -1;
    std::size_t index = 0;
};

using Refs = std::vector<Ref>;

// Input the operations cannot use: points off the polyline, profiles that run
// back in x, profiles with no common x range. The boundary makes it a
// ValueError.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The tolerance for inputs of this size: 1e-9 relative to the largest
// coordinate, at least 1e-9.
double tolerance(std::initializer_list<const Line*> lines, double extra = 0.0);

bool close(Pt a, Pt b, double eps) noexcept;
bool on_segment(Pt p, Pt a, Pt b, double eps) noexcept;
bool on_line(const Line& line, Pt p, double eps) noexcept;
// The position of the first of `points` that is not on `line`, or points.size().
std::size_t first_not_on(const Line& line, const Line& points, double eps);

// x never decreases (equal x allowed unless `strict`); NaN counts as a decrease.
bool monotonic_x(const Line& line, bool strict) noexcept;

// Where the vertical at x meets the line, in line order; coinciding neighbours
// given once.
Refs at_x(const Line& line, double x, double eps);

// Where `other` meets `line`, in order along `line`; a shared stretch gives its two ends.
Refs crossings(const Line& line, const Line& other, double eps);

// The stretches both lines share, each along `line`, in its direction.
std::vector<Refs> overlaps(const Line& line, const Line& other, double eps);

// The same points up to the tolerance, whatever extra vertices lie between.
bool equal(const Line& a, const Line& b, double eps) noexcept;

// The part of `line` from a to b (b searched from a on), ends included when `inclusive`.
Refs between(const Line& line, Pt a, Pt b, bool inclusive, double eps);

// The parts of `line` before and after p; p ends the first and starts the second.
std::pair<Refs, Refs> split(const Line& line, Pt p, double eps);

// `first` then `second` without repeating the point where they meet (first = 0, second = 1).
Refs concatenate(const Line& first, const Line& second, double eps);

// `first` joined with `second`: concatenated where second continues first (or
// first is empty), `first` itself where second lies along it, turned where
// other ends meet. Refused when they do not touch.
Refs combine(const Line& first, const Line& second, double eps);

// At every x both profiles cover, the lower (`lowest`) or the higher of the two.
Refs envelope(const Line& a, const Line& b, bool lowest, double eps);

}  // namespace tessam::profiles
