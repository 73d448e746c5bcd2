// Plain C++ operations on profiles: crossings, shared stretches, envelopes, cuts and joins.
#include "cores/profiles.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tessam::profiles {

namespace {

// Differences are taken as `minus(end, start)`, so the first argument is where the vector points
// to.
Pt minus(Pt a, Pt b) noexcept { return {a.x - b.x, a.y - b.y}; }
double dot(Pt a, Pt b) noexcept { return a.x * b.x + a.y * b.y; }
// Positive when b turns counterclockwise from a, zero when they are parallel. Divided by the
// length of a, it is the signed distance of b's tip from the line along a.
double cross(Pt a, Pt b) noexcept { return a.x * b.y - a.y * b.x; }
double length(Pt a) noexcept { return std::hypot(a.x, a.y); }
Pt along(Pt a, Pt b, double t) noexcept { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

// The parameter of the point of segment ab nearest to p, within [0, 1].
double parameter(Pt p, Pt a, Pt b) noexcept {
    const Pt d = minus(b, a);
    const double squared = dot(d, d);
    // Coinciding ends have no direction; returning 0 makes a the nearest point and avoids a
    // division by zero.
    if (squared == 0.0) return 0.0;
    // For a = (0, 0), b = (4, 0) and p = (6, 1) the quotient is 24 / 16 = 1.5, which the clamp
    // turns into 1, so b is nearest.
    return std::clamp(dot(minus(p, a), d) / squared, 0.0, 1.0);
}

Ref vertex(const Line& line, std::size_t index, int from = 0) { return {line[index], from, index}; }

// Compares with the last entry only: a line that returns to an earlier point keeps both visits,
// and of two coinciding neighbours the first one stays.
void push_unique(Refs& refs, const Ref& ref, double eps) {
    if (refs.empty() || !close(refs.back().p, ref.p, eps)) refs.push_back(ref);
}

// Keeps each vertex, even coinciding neighbours, because no tolerance is applied here.
Refs all_of(const Line& line, int from = 0) {
    Refs refs;
    refs.reserve(line.size());
    for (std::size_t k = 0; k < line.size(); ++k) refs.push_back(vertex(line, k, from));
    return refs;
}

// Only the order turns. Each index still names the position in `line`, so three vertices come out
// with indices 2, 1, 0.
Refs reversed_of(const Line& line, int from) {
    Refs refs = all_of(line, from);
    std::reverse(refs.begin(), refs.end());
    return refs;
}

// Also drops coinciding neighbours within `more`, not just a repeated point at the join.
void append(Refs& to, const Refs& more, double eps) {
    for (const Ref& r : more) push_unique(to, r, eps);
}

// A place on a line: segment `seg` (from vertex seg to seg + 1) at parameter t.
struct Place {
    std::size_t seg;
    double t;
};

// A single point counts as one segment of zero length, so loops over segments still visit it; an
// empty line has none. Four vertices give three segments.
std::size_t segments(const Line& line) noexcept { return line.size() < 2 ? line.size() : line.size() - 1; }
Pt seg_start(const Line& line, std::size_t seg) noexcept { return line[seg]; }
// For a single point the end is the start again, since `line[seg + 1]` would read past the vector.
Pt seg_end(const Line& line, std::size_t seg) noexcept { return line.size() < 2 ? line[seg] : line[seg + 1]; }

// The first place at or after `from` where p lies on the line.
std::optional<Place> locate(const Line& line, Pt p, double eps, Place from = {0, 0.0}) {
    for (std::size_t seg = from.seg; seg < segments(line); ++seg) {
        const Pt a = seg_start(line, seg), b = seg_end(line, seg);
        if (!on_segment(p, a, b, eps)) continue;
        const double t = parameter(p, a, b);
        // The search must not go back behind `from`. With `from` at t = 0.5 on (0, 0) to (4, 0), p
        // = (1, 0) has t = 0.25 and lies 1 away from (2, 0), so the search moves on to later
        // segments.
        if (seg == from.seg && t < from.t) {
            // Only before the start on this segment: its nearest place may
            // still be p.
            if (!close(along(a, b, from.t), p, eps)) continue;
            return Place{seg, from.t};
        }
        return Place{seg, t};
    }
    return std::nullopt;
}

// The point p at a place: the vertex it coincides with, or p itself.
Ref at_place(const Line& line, Place place, Pt p, double eps) {
    // The start vertex is tried first, so it wins when both ends are within eps of p. A point at
    // neither end becomes a new one with `from` -1.
    if (close(p, line[place.seg], eps)) return vertex(line, place.seg);
    if (line.size() >= 2 && close(p, line[place.seg + 1], eps)) return vertex(line, place.seg + 1);
    return {p, -1, 0};
}

// A line's segments sorted by smallest x, to find those that can meet an x
// range. A running maximum of the largest x says where the backward search
// stops.
class SegmentIndex {
public:
    // Keeps a reference to the line, which must outlive the index and stay unchanged while it is
    // used.
    SegmentIndex(const Line& line) : line_(line) {
        const std::size_t n = segments(line);
        order_.resize(n);
        for (std::size_t k = 0; k < n; ++k) order_[k] = k;
        // Sorted this way, the segments that begin at or before some x form a prefix of `order_`,
        // which a binary search can find.
        std::sort(order_.begin(), order_.end(), [&](std::size_t i, std::size_t j) { return low(i) < low(j); });
        reach_.resize(n);
        double most = -INFINITY;
        // `reach_[k]` is the largest x among the first k + 1 sorted segments, so it never
        // decreases. Ranges [0, 9], [1, 2], [3, 4] give 9, 9, 9: the long first segment keeps the
        // search going back to it.
        for (std::size_t k = 0; k < n; ++k) reach_[k] = most = std::max(most, high(order_[k]));
    }

    // Calls visit(seg) for every segment whose x range meets [lo, hi].
    template <class Visit>
    void each(double lo, double hi, Visit&& visit) const {
        // `end` is the number of segments whose smallest x is at most hi; those from there on
        // begin too far right.
        std::size_t end = std::upper_bound(order_.begin(), order_.end(), hi,
                                           [&](double value, std::size_t seg) { return value < low(seg); }) -
                          order_.begin();
        // Visits run from the largest smallest x downwards, not in line order, so a caller that
        // needs line order has to sort what it collects.
        for (std::size_t k = end; k-- > 0;) {
            // No segment at k or before reaches lo, so the rest can be skipped. The test on the
            // next line is still needed, because `reach_` may come from an earlier segment than
            // this one.
            if (reach_[k] < lo) break;
            if (high(order_[k]) >= lo) visit(order_[k]);
        }
    }

private:
    double low(std::size_t seg) const { return std::min(seg_start(line_, seg).x, seg_end(line_, seg).x); }
    double high(std::size_t seg) const { return std::max(seg_start(line_, seg).x, seg_end(line_, seg).x); }

    const Line& line_;
    std::vector<std::size_t> order_;
    std::vector<double> reach_;
};

struct Meeting {
    double t;     // on the first segment
    Pt p;
    int other_end;  // 0 or 1 when p is that end of the second segment, else -1
};

// Where segment ab meets segment cd: none, one point, or the two ends of a shared stretch.
void meet(Pt a, Pt b, Pt c, Pt d, double eps, std::vector<Meeting>& out) {
    const Pt d1 = minus(b, a), d2 = minus(d, c);
    const double len1 = length(d1), len2 = length(d2);
    auto end_of_other = [&](Pt p) { return close(p, c, eps) ? 0 : close(p, d, eps) ? 1 : -1; };
    if (len1 <= eps) {
        if (on_segment(a, c, d, eps)) out.push_back({0.0, a, end_of_other(a)});
        return;
    }
    if (len2 <= eps) {
        if (on_segment(c, a, b, eps)) out.push_back({parameter(c, a, b), c, 0});
        return;
    }
    // Cross products over the length are the distances of c and d from the line through ab, so
    // they compare directly with eps.
    const double dc = cross(d1, minus(c, a)) / len1, dd = cross(d1, minus(d, a)) / len1;
    if (std::abs(dc) <= eps && std::abs(dd) <= eps) {  // along one line
        // Projects c and d on ab as fractions of its length. For ab from (0, 0) to (4, 0) and cd
        // from (1, 0) to (6, 0), tc = 0.25 and td = 1.5; cut to [0, 1] the shared part runs from
        // (1, 0) to (4, 0).
        const double tc = dot(minus(c, a), d1) / (len1 * len1), td = dot(minus(d, a), d1) / (len1 * len1);
        const double lo = std::max(0.0, std::min(tc, td)), hi = std::min(1.0, std::max(tc, td));
        // On one line but apart by more than eps. The tolerance is divided by the length because
        // lo and hi are fractions.
        if (hi < lo - eps / len1) return;
        // The segments only touch end to end, which gives one point. Since lo may exceed hi by the
        // tolerance, the middle is clamped back into [0, 1].
        if ((hi - lo) * len1 <= eps) {
            const double t = std::clamp((lo + hi) / 2, 0.0, 1.0);
            const Pt p = along(a, b, t);
            out.push_back({t, p, end_of_other(p)});
            return;
        }
        for (double t : {lo, hi}) {
            const Pt p = along(a, b, t);
            out.push_back({t, p, end_of_other(p)});
        }
        return;
    }
    const double denominator = cross(d1, d2);
    // Exactly parallel segments have no single crossing, and the division below would fail.
    if (denominator == 0.0) return;
    const Pt ac = minus(c, a);
    // Solves a + t * d1 = c + u * d2. For ab from (0, 0) to (4, 0) and cd from (1, -1) to (1, 3)
    // the denominator is 16 and both numerators are 4, so t = u = 0.25 and the point is (1, 0).
    const double t = cross(ac, d2) / denominator, u = cross(ac, d1) / denominator;
    // A crossing may miss either segment's end by eps in length, hence the division by each
    // length; the clamp below then brings t back onto ab.
    if (t < -eps / len1 || t > 1 + eps / len1 || u < -eps / len2 || u > 1 + eps / len2) return;
    const double tc = std::clamp(t, 0.0, 1.0);
    const Pt p = along(a, b, tc);
    // A crossing at an end of the second segment is that end.
    if (close(p, c, eps)) out.push_back({tc, c, 0});
    else if (close(p, d, eps)) out.push_back({tc, d, 1});
    else out.push_back({tc, p, -1});
}

struct Column {
    double x;
    double in;   // y where the profile arrives at x
    double out;  // y where it leaves x (differs from `in` at a vertical section)
};

// Folds points at the same x into one column that keeps the first y and the last. (0, 0), (2, 1),
// (2, 5), (2, 3), (4, 3) give columns at 0, 2 and 4, the middle one with in = 1 and out = 3.
std::vector<Column> columns(const Line& line, double eps) {
    std::vector<Column> cols;
    for (const Pt& p : line) {
        // A step back within eps counts as the same x and is folded into the last column.
        if (!cols.empty() && p.x < cols.back().x - eps) throw Refusal("A profile must not run back in x");
        if (!cols.empty() && p.x <= cols.back().x + eps) cols.back().out = p.y;
        else cols.push_back({p.x, p.y, p.y});
    }
    return cols;
}

// A profile's (in, out) at x, walking forward with `cursor` over its columns.
std::pair<double, double> value_at(const std::vector<Column>& cols, double x, std::size_t& cursor, double eps) {
    while (cursor + 1 < cols.size() && cols[cursor + 1].x <= x + eps) ++cursor;
    // The cursor only moves forward, so calls that share one must come with increasing x. `cols`
    // must not be empty.
    const Column& c = cols[cursor];
    // On a column the two values may differ. Before the first column or after the last, that
    // column's values are used instead of extending a slope.
    if (std::abs(c.x - x) <= eps || cursor + 1 == cols.size() || x < c.x) return {c.in, c.out};
    const Column& next = cols[cursor + 1];
    // Runs from the y leaving this column to the y arriving at the next: leaving x = 2 at 3 and
    // reaching x = 4 at 7 gives 5 at x = 3.
    const double y = c.out + (next.in - c.out) * (x - c.x) / (next.x - c.x);
    return {y, y};
}

}  // namespace

double tolerance(std::initializer_list<const Line*> lines, double extra) {
    // `extra` lets a further value, by its magnitude, raise the scale along with the coordinates.
    // A largest magnitude of 5000 gives 5e-6.
    double most = std::abs(extra);
    for (const Line* line : lines)
        for (const Pt& p : *line) most = std::max({most, std::abs(p.x), std::abs(p.y)});
    return 1e-9 * std::max(1.0, most);
}

// Each axis is compared on its own, so points that differ by eps in both x and y still count as
// close. NaN is close to nothing.
bool close(Pt a, Pt b, double eps) noexcept { return std::abs(a.x - b.x) <= eps && std::abs(a.y - b.y) <= eps; }

bool on_segment(Pt p, Pt a, Pt b, double eps) noexcept {
    // Rejects points outside the segment's box, widened by eps, before the costlier distance is
    // computed.
    if (p.x < std::min(a.x, b.x) - eps || p.x > std::max(a.x, b.x) + eps || p.y < std::min(a.y, b.y) - eps ||
        p.y > std::max(a.y, b.y) + eps)
        return false;
    const Pt nearest = along(a, b, parameter(p, a, b));
    return length(minus(p, nearest)) <= eps;
}

// An empty line contains no point; a single point is compared as a segment of zero length.
bool on_line(const Line& line, Pt p, double eps) noexcept {
    for (std::size_t seg = 0; seg < segments(line); ++seg)
        if (on_segment(p, seg_start(line, seg), seg_end(line, seg), eps)) return true;
    return false;
}

std::size_t first_not_on(const Line& line, const Line& points, double eps) {
    // Handled apart because the callback below reads `line[seg + 1]`, which a single point does
    // not have. With an empty line the first point already fails.
    if (line.size() < 2) {
        for (std::size_t k = 0; k < points.size(); ++k)
            if (line.empty() || !close(points[k], line[0], eps)) return k;
        return points.size();
    }
    const SegmentIndex index(line);
    for (std::size_t k = 0; k < points.size(); ++k) {
        bool found = false;
        // `each` cannot be stopped early, so `found` merely spares the remaining distance tests
        // once one segment matched.
        index.each(points[k].x - eps, points[k].x + eps, [&](std::size_t seg) {
            found = found || on_segment(points[k], line[seg], line[seg + 1], eps);
        });
        if (!found) return k;
    }
    return points.size();
}

// Lines of fewer than two points pass, as there is no pair to compare.
bool monotonic_x(const Line& line, bool strict) noexcept {
    for (std::size_t k = 1; k < line.size(); ++k) {
        const double before = line[k - 1].x, now = line[k].x;
        if (strict ? !(now > before) : !(now >= before)) return false;
    }
    return true;
}

Refs at_x(const Line& line, double x, double eps) {
    Refs refs;
    for (std::size_t seg = 0; seg < segments(line); ++seg) {
        const std::size_t i = seg, j = line.size() < 2 ? seg : seg + 1;
        const Pt a = line[i], b = line[j];
        const bool at_a = std::abs(a.x - x) <= eps, at_b = std::abs(b.x - x) <= eps;
        if (at_a) push_unique(refs, vertex(line, i), eps);
        // Only for ends strictly on both sides of x, so the divisor is not zero; ends at x are
        // given as vertices instead. A vertical segment at x therefore yields its two ends. For
        // (0, 0) to (4, 8) and x = 1 the parameter is 0.25 and the point (1, 2).
        if (!at_a && !at_b && (a.x - x) * (b.x - x) < 0) {
            push_unique(refs, {along(a, b, (x - a.x) / (b.x - a.x)), -1, 0}, eps);
        }
        if (at_b) push_unique(refs, vertex(line, j), eps);
    }
    return refs;
}

// Collects the meetings of each pair of segments with overlapping x ranges, then sorts them along
// `line`, because the index visits `other` out of order.
Refs crossings(const Line& line, const Line& other, double eps) {
    struct Found {
        std::size_t seg;
        double t;
        Ref ref;
    };
    std::vector<Found> found;
    if (line.empty() || other.empty()) return {};
    const SegmentIndex index(other);
    std::vector<Meeting> meetings;
    for (std::size_t seg = 0; seg < segments(line); ++seg) {
        const Pt a = seg_start(line, seg), b = seg_end(line, seg);
        index.each(std::min(a.x, b.x) - eps, std::max(a.x, b.x) + eps, [&](std::size_t o) {
            meetings.clear();
            meet(a, b, seg_start(other, o), seg_end(other, o), eps, meetings);
            for (const Meeting& m : meetings) {
                Ref ref{m.p, -1, 0};
                // A vertex of `line` is preferred, then one of `other` (`from` 1), and only then a
                // new point, so existing vertices are reused where possible.
                if (close(m.p, a, eps)) ref = vertex(line, seg);
                else if (close(m.p, b, eps)) ref = vertex(line, line.size() < 2 ? seg : seg + 1);
                else if (m.other_end >= 0) ref = vertex(other, other.size() < 2 ? o : o + m.other_end, 1);
                found.push_back({seg, m.t, ref});
            }
        });
    }
    std::sort(found.begin(), found.end(),
              [](const Found& l, const Found& r) { return l.seg != r.seg ? l.seg < r.seg : l.t < r.t; });
    Refs refs;
    // A crossing at a vertex is found on both adjoining segments, at t = 1 and then t = 0; sorting
    // makes the two neighbours, so one of them is dropped.
    for (const Found& f : found) push_unique(refs, f.ref, eps);
    return refs;
}

std::vector<Refs> overlaps(const Line& line, const Line& other, double eps) {
    struct Stretch {
        // Distances along `line` from its first vertex, which make stretches on different segments
        // comparable; `start` and `end` hold the same positions as places.
        double s0, s1;
        Place start, end;
    };
    std::vector<Stretch> stretches;
    // A shared stretch needs length on both sides; this also keeps the `o + 1` and `seg + 1` reads
    // within the vectors.
    if (line.size() < 2 || other.size() < 2) return {};
    std::vector<double> cumulative(line.size(), 0.0);
    for (std::size_t k = 1; k < line.size(); ++k)
        cumulative[k] = cumulative[k - 1] + length(minus(line[k], line[k - 1]));
    const SegmentIndex index(other);
    for (std::size_t seg = 0; seg + 1 < line.size(); ++seg) {
        const Pt a = line[seg], b = line[seg + 1];
        const Pt d1 = minus(b, a);
        const double len = length(d1);
        if (len <= eps) continue;
        index.each(std::min(a.x, b.x) - eps, std::max(a.x, b.x) + eps, [&](std::size_t o) {
            const Pt c = other[o], d = other[o + 1];
            // Both ends of the other segment must lie within eps of the line through ab; otherwise
            // the two at most cross.
            if (std::abs(cross(d1, minus(c, a)) / len) > eps || std::abs(cross(d1, minus(d, a)) / len) > eps) return;
            const double tc = dot(minus(c, a), d1) / (len * len), td = dot(minus(d, a), d1) / (len * len);
            const double lo = std::max(0.0, std::min(tc, td)), hi = std::min(1.0, std::max(tc, td));
            // A mere touch is no stretch; `crossings` reports such points.
            if ((hi - lo) * len <= eps) return;
            stretches.push_back({cumulative[seg] + lo * len, cumulative[seg] + hi * len, {seg, lo}, {seg, hi}});
        });
    }
    std::sort(stretches.begin(), stretches.end(), [](const Stretch& l, const Stretch& r) { return l.s0 < r.s0; });
    std::vector<Stretch> merged;
    for (const Stretch& s : stretches) {
        // Joins stretches that overlap or touch, also across a vertex: 2 to 5 and 5 to 7 become 2
        // to 7. The sort by s0 makes comparing with the last merged one enough.
        if (!merged.empty() && s.s0 <= merged.back().s1 + eps) {
            // A stretch lying inside the last one must not pull its end back.
            if (s.s1 > merged.back().s1) {
                merged.back().s1 = s.s1;
                merged.back().end = s.end;
            }
        } else {
            merged.push_back(s);
        }
    }
    std::vector<Refs> result;
    for (const Stretch& s : merged) {
        Refs refs;
        push_unique(refs, at_place(line, s.start, along(line[s.start.seg], line[s.start.seg + 1], s.start.t), eps),
                    eps);
        // Adds the vertices of `line` passed between the two places, so corners inside the stretch
        // are kept.
        for (std::size_t k = s.start.seg + 1; k <= s.end.seg; ++k) push_unique(refs, vertex(line, k), eps);
        const Ref end = at_place(line, s.end, along(line[s.end.seg], line[s.end.seg + 1], s.end.t), eps);
        // When the last vertex coincides with the end, the end takes its place and the point
        // appears once. The start is not replaced, hence the size test.
        if (refs.size() > 1 && close(refs.back().p, end.p, eps)) refs.back() = end;
        else push_unique(refs, end, eps);
        result.push_back(std::move(refs));
    }
    return result;
}

namespace {

// Every vertex of `a` lies on `b`, met in b's order.
bool covered(const Line& a, const Line& b, double eps) noexcept {
    // `seg` is not reset between points, so each vertex is searched from the segment where the
    // previous one was found. That enforces b's order and keeps the whole check to one pass over
    // b.
    std::size_t seg = 0;
    const std::size_t n = segments(b);
    for (const Pt& p : a) {
        while (seg < n && !on_segment(p, seg_start(b, seg), seg_end(b, seg), eps)) ++seg;
        if (seg == n) return false;
    }
    return true;
}

}  // namespace

bool equal(const Line& a, const Line& b, double eps) noexcept {
    // Must come first, because `front` and `back` need a point.
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    // Both directions are needed: (0, 0), (4, 0) is covered by (0, 0), (2, 1), (4, 0), but the
    // corner (2, 1) is not on the straight line. An extra vertex at (2, 0) would pass both ways.
    return close(a.front(), b.front(), eps) && close(a.back(), b.back(), eps) && covered(a, b, eps) &&
           covered(b, a, eps);
}

Refs between(const Line& line, Pt a, Pt b, bool inclusive, double eps) {
    const std::optional<Place> from = locate(line, a, eps);
    if (!from) throw Refusal("The start point does not lie on the polyline");
    // Searching from the start place lets a line that visits b twice use the visit after a, and
    // refuses a b that occurs only before a.
    const std::optional<Place> to = locate(line, b, eps, *from);
    if (!to) throw Refusal("The end point does not lie on the polyline after the start point");
    const Ref start = at_place(line, *from, a, eps), end = at_place(line, *to, b, eps);
    Refs refs;
    if (inclusive) refs.push_back(start);
    for (std::size_t k = from->seg + 1; k <= to->seg && line.size() >= 2; ++k) {
        // Vertices at either end are left out here, so an exclusive result omits them and an
        // inclusive one does not repeat them. On (0, 0), (4, 0), (4, 3) from (1, 0) to (4, 2),
        // just vertex 1 lies between.
        if (close(line[k], start.p, eps) || close(line[k], end.p, eps)) continue;
        push_unique(refs, vertex(line, k), eps);
    }
    // When a and b coincide at one place, the result is a single point.
    if (inclusive) push_unique(refs, end, eps);
    return refs;
}

std::pair<Refs, Refs> split(const Line& line, Pt p, double eps) {
    // Takes the first place where p lies, so a line that passes p several times is cut at the
    // first visit.
    const std::optional<Place> place = locate(line, p, eps);
    if (!place) throw Refusal("The point to split at does not lie on the polyline");
    const Ref cut = at_place(line, *place, p, eps);
    Refs first, second;
    // If the cut is a vertex, the copy in the line is skipped on both sides, since the cut itself
    // stands for it. Splitting (0, 0), (2, 0), (4, 0) at (2, 0) gives vertices 0, 1 and 1, 2.
    for (std::size_t k = 0; k <= place->seg && k < line.size(); ++k)
        if (!(cut.from == 0 && k >= cut.index)) first.push_back(vertex(line, k));
    first.push_back(cut);
    second.push_back(cut);
    for (std::size_t k = place->seg + 1; k < line.size(); ++k)
        if (!(cut.from == 0 && k <= cut.index)) second.push_back(vertex(line, k));
    return {std::move(first), std::move(second)};
}

Refs concatenate(const Line& first, const Line& second, double eps) {
    Refs refs = all_of(first, 0);
    for (std::size_t k = 0; k < second.size(); ++k) {
        // Only the first point of `second` can be dropped, and the vertex of `first` stays for it.
        // Other coinciding neighbours remain as they were.
        if (k == 0 && !refs.empty() && close(refs.back().p, second[0], eps)) continue;
        refs.push_back(vertex(second, k, 1));
    }
    return refs;
}

Refs combine(const Line& first, const Line& second, double eps) {
    if (first.empty()) return all_of(second, 1);
    if (second.empty()) return all_of(first, 0);
    // The order of the tests decides the result: a plain continuation comes before containment,
    // and containment before any turning.
    if (close(first.back(), second.front(), eps)) return concatenate(first, second, eps);
    if (covered(second, first, eps)) return all_of(first, 0);
    if (covered(first, second, eps)) return all_of(second, 1);
    Refs refs;
    if (close(first.front(), second.front(), eps)) {
        // Both begin at the same point, so `first` is walked backwards to it: (0, 0), (1, 0) with
        // (0, 0), (0, 1) becomes (1, 0), (0, 0), (0, 1).
        refs = reversed_of(first, 0);
        append(refs, all_of(second, 1), eps);
    } else if (close(first.back(), second.back(), eps)) {
        refs = all_of(first, 0);
        append(refs, reversed_of(second, 1), eps);
    } else if (close(first.front(), second.back(), eps)) {
        // Here `second` ends where `first` begins, so it goes in front and neither is turned; the
        // shared point is kept as the vertex of `second`.
        refs = all_of(second, 1);
        append(refs, all_of(first, 0), eps);
    } else {
        throw Refusal("The polylines to combine do not touch at an end");
    }
    return refs;
}

Refs envelope(const Line& a, const Line& b, bool lowest, double eps) {
    if (a.empty() || b.empty()) throw Refusal("An envelope needs two profiles with points");
    const std::vector<Column> ca = columns(a, eps), cb = columns(b, eps);
    // The common range runs from the later start to the earlier end. A range of no width, within
    // eps, is still accepted.
    const double lo = std::max(ca.front().x, cb.front().x), hi = std::min(ca.back().x, cb.back().x);
    if (hi < lo - eps) throw Refusal("The profiles have no x range in common");
    // Collects the x of each column of either profile within the range. Between two neighbouring
    // values both profiles are straight, so they cross at most once there.
    std::vector<double> xs{lo};
    {
        std::vector<double> inner;
        for (const auto* cols : {&ca, &cb})
            for (const Column& c : *cols)
                if (c.x > lo + eps && c.x < hi - eps) inner.push_back(c.x);
        std::sort(inner.begin(), inner.end());
        for (double x : inner)
            if (x > xs.back() + eps) xs.push_back(x);
        if (hi > xs.back() + eps) xs.push_back(hi);
    }
    const std::size_t n = xs.size();
    std::vector<std::pair<double, double>> va(n), vb(n);
    // Each profile needs its own cursor, and both rely on `xs` increasing.
    std::size_t cursor_a = 0, cursor_b = 0;
    for (std::size_t k = 0; k < n; ++k) {
        va[k] = value_at(ca, xs[k], cursor_a, eps);
        vb[k] = value_at(cb, xs[k], cursor_b, eps);
    }
    auto pick = [lowest](double u, double v) { return lowest ? std::min(u, v) : std::max(u, v); };
    Refs refs;
    for (std::size_t k = 0; k < n; ++k) {
        // Arrival and departure are picked separately, so a vertical step in either profile shows
        // up as a vertical step of the envelope where it matters.
        const double in = pick(va[k].first, vb[k].first), out = pick(va[k].second, vb[k].second);
        // Points are marked as new even where they coincide with an input vertex.
        push_unique(refs, {{xs[k], in}, -1, 0}, eps);
        if (std::abs(out - in) > eps) push_unique(refs, {{xs[k], out}, -1, 0}, eps);
        if (k + 1 == n) break;
        // Difference of the profiles leaving this x and arriving at the next. Opposite signs
        // beyond eps mean a crossing in between, where the envelope changes from one profile to
        // the other.
        const double d0 = va[k].second - vb[k].second, d1 = va[k + 1].first - vb[k + 1].first;
        if ((d0 > eps && d1 < -eps) || (d0 < -eps && d1 > eps)) {
            // The difference is linear in between, so this is where it reaches zero. For one
            // profile rising from 0 to 4 over x from 0 to 4 and the other flat at 1, d0 = -1 and
            // d1 = 3, so t = 0.25 and the point is (1, 1).
            const double t = d0 / (d0 - d1);
            const double x = xs[k] + t * (xs[k + 1] - xs[k]);
            const double y = va[k].second + t * (va[k + 1].first - va[k].second);
            push_unique(refs, {{x, y}, -1, 0}, eps);
        }
    }
    return refs;
}

}  // namespace tessam::profiles
