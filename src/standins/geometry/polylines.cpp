// Polyline's profile operations. Each reads the points once into C++ and runs
// the profiles core. A result point that is one of the caller's points is
// handed back as that very object.
#include <cmath>

#include "standins/geometry/geometry.hpp"
#include "cores/profiles.hpp"

namespace tessam::geometry {

namespace {

namespace pr = profiles;

// A polyline's points as read: the list of objects and their coordinates.
struct Read {
    // objects[i] and line[i] are the same point; points_of relies on this when it turns an index
    // from the core back into an object.
    nb::list objects;
    pr::Line line;
};

// A point's coordinate. A Point keeps it in its own attribute, read without its
// property's detour; any other point is asked.
double coordinate(nb::handle point, nb::handle own, nb::handle property) {
    // Looked up on the first call and then kept. Only the exact type takes the short way, as a
    // subclass may have its own x or y.
    static Once<nb::object> point_class;
    if (point.type().is(point_class.get([] { return nb::module_::import_("tessam.geometry").attr("Point"_name); }))) {
        nb::object value = nb::getattr(point, own);
        // A coordinate of another type falls through to the property below, where real_number
        // decides about it.
        if (is_exactly<nb::float_>(value) || is_exactly<nb::int_>(value)) return real_number(value);
    }
    return real_number(get_own(point, property));
}

// Profiles lie in the x-y plane, so z is neither read nor checked. NaN and infinity are refused
// here, before the core compares or measures with them.
pr::Pt coordinates(nb::handle point) {
    const pr::Pt p{coordinate(point, "_x"_name, "x"_name), coordinate(point, "_y"_name, "y"_name)};
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        raise_error(PyExc_ValueError, message("Points of a profile need finite coordinates, not {!r}", point));
    return p;
}

// Takes the objects and their coordinates in one pass, in the same order. A single point that is
// not finite makes the whole operation raise ValueError.
Read read(nb::handle polyline) {
    Read r;
    r.objects = new_list(get_own(polyline, "points"_name));
    r.line.reserve(nb::len(r.objects));
    for (nb::handle point : r.objects) r.line.push_back(coordinates(point));
    return r;
}

// A result's points: the objects read where a point is one of them, new points
// elsewhere.
nb::list points_of(const Args& a, const pr::Refs& refs, const Read& first, const Read* second = nullptr) {
    nb::object point = a.global("Point");
    nb::list out;
    // A ref with from 0 names a point of first, one with from 1 a point of second. Any other ref,
    // or from 1 when no second was given, becomes a new Point from x and y alone, so its z is 0.
    for (const pr::Ref& r : refs) {
        if (r.from == 0) out.append(first.objects[r.index]);
        else if (r.from == 1 && second) out.append(second->objects[r.index]);
        else out.append(point(r.p.x, r.p.y));
    }
    return out;
}

// The result is a plain Polyline without a material, whatever class or material the inputs had.
nb::object polyline_of(const Args& a, const pr::Refs& refs, const Read& first, const Read* second = nullptr) {
    return a.global("Polyline")(points_of(a, refs, first, second));
}

// Runs an operation, its refusals becoming ValueError.
template <class Operation>
auto refusing(Operation&& operation) {
    // Only Refusal is translated; other exceptions pass through unchanged. operation returns by
    // value, so callers can bind the result directly.
    try {
        return operation();
    } catch (const pr::Refusal& refusal) {
        raise_error(PyExc_ValueError, refusal.what());
    }
}

// The tolerance is worked out from the lines at hand; extra brings in an x that the operation uses
// but that is not among their points.
double eps(std::initializer_list<const pr::Line*> lines, double extra = 0.0) { return pr::tolerance(lines, extra); }

// The part between two points; its ends are the caller's points unless they are
// points of the polyline.
nb::object get_polyline_between(const Args& a) {
    // The polyline is read first, then the two ends, so all coordinates are known to be finite
    // before the core runs. Refusals of the core come out as ValueError.
    const Read self = read(a["self"]);
    const pr::Pt from = coordinates(a["start_point"]), to = coordinates(a["end_point"]);
    const bool inclusive = truthy(a["inclusive"]);
    const double tolerance = eps({&self.line}, std::max(std::abs(from.x), std::abs(to.x)));
    pr::Refs refs = refusing([&] { return pr::between(self.line, from, to, inclusive, tolerance); });
    nb::list points = points_of(a, refs, self);
    // Only with inclusive are the two ends part of the result, so only then can they be replaced.
    if (inclusive && !refs.empty()) {
        // points_of has made a new Point wherever the end is no vertex. For a polyline (0,0),
        // (4,0) cut at (1,0), the first point is swapped for the caller's (1,0), which keeps its
        // identity and its z. An end that is a vertex stays the polyline's own object.
        if (refs.front().from != 0) points[0] = a["start_point"];
        // A result of one point has the same front and back; the size test keeps end_point from
        // overwriting start_point there.
        if (refs.size() > 1 && refs.back().from != 0) points[nb::len(points) - 1] = a["end_point"];
    }
    return a.global("Polyline")(points);
}

}  // namespace

// Called by declare_polyline before it finishes the class. The operations follow one pattern: read
// the inputs, take a tolerance from their lines, run the core and turn its refs back into points.
void declare_profile_operations(ClassStatement& cls, Body deserialize) {
    cls.class_method("_deserialize", "(cls, value)", "The polyline of what serialize wrote.", deserialize);
    cls.method("is_monotonic_ascending_x", "(self, strict=True) -> bool",
               "True when x never decreases along the points; with strict False equal x passes.",
               [](const Args& a) { return nb::bool_(pr::monotonic_x(read(a["self"]).line, truthy(a["strict"]))); });
    cls.method("intersections_with_x_location", "(self, x: float) -> list",
               "The points where the vertical line at x meets the polyline, in polyline order.", [](const Args& a) {
                   const Read self = read(a["self"]);
                   const double x = real_number(a["x"]);
                   // With an infinite or NaN x the extra is 0, so the tolerance rests on the
                   // polyline alone.
                   return points_of(a, pr::at_x(self.line, x, eps({&self.line}, std::isfinite(x) ? x : 0.0)), self);
               });
    cls.method("intersections_with_polyline", "(self, other) -> list",
               "The points where the other polyline meets this one, in order along this one; a shared\n"
               "stretch gives its two ends.",
               [](const Args& a) {
                   const Read self = read(a["self"]), other = read(a["other"]);
                   // Both reads are passed on, so a meeting point that is a vertex of either
                   // polyline comes back as that vertex, and one inside two segments as a new
                   // Point.
                   return points_of(a, pr::crossings(self.line, other.line, eps({&self.line, &other.line})), self,
                                    &other);
               });
    cls.method("point_is_on_polyline", "(self, point) -> bool", [](const Args& a) {
        const Read self = read(a["self"]);
        const pr::Pt p = coordinates(a["point"]);
        return nb::bool_(pr::on_line(self.line, p, eps({&self.line})));
    });
    cls.method("is_equal_to", "(self, other) -> bool",
               "True when both run through the same points, whatever extra vertices either has on the way.",
               [](const Args& a) {
                   const Read self = read(a["self"]), other = read(a["other"]);
                   return nb::bool_(pr::equal(self.line, other.line, eps({&self.line, &other.line})));
               });
    cls.method("get_polyline_between", "(self, start_point, end_point, inclusive=False)",
               "The part from start_point to end_point, both on the polyline; inclusive keeps both ends.",
               get_polyline_between);
    cls.method("get_reversed_polyline", "(self)", [](const Args& a) {
        // No coordinates are read here, so points that are not finite are let through and the
        // result holds the polyline's own point objects, z included.
        nb::list points = new_list(get_own(a["self"], "points"_name));
        points.attr("reverse"_name)();
        return a.global("Polyline")(points);
    });
    cls.method("split", "(self, point) -> tuple",
               "The parts before and after the point, which ends the first and starts the second.",
               [](const Args& a) {
                   const Read self = read(a["self"]);
                   const pr::Pt p = coordinates(a["point"]);
                   auto [first, second] = refusing([&] { return pr::split(self.line, p, eps({&self.line})); });
                   nb::list before = points_of(a, first, self), after = points_of(a, second, self);
                   // The cut fell inside a segment, so points_of made a separate new Point for
                   // each part. Both are replaced by the caller's object, and the two parts share
                   // it. Where the cut is a vertex, the polyline's own point is already in place.
                   if (first.back().from != 0) {
                       before[nb::len(before) - 1] = a["point"];
                       after[0] = a["point"];
                   }
                   nb::object head = a.global("Polyline")(before);
                   return nb::make_tuple(head, a.global("Polyline")(after));
               });
    cls.method("find_overlaps", "(self, other) -> list",
               "The stretches both polylines share, each in this polyline's direction.", [](const Args& a) {
                   const Read self = read(a["self"]), other = read(a["other"]);
                   nb::list stretches;
                   // Each stretch becomes a Polyline of its own, and without shared stretches the
                   // list is empty. other is not handed to polyline_of, so a ref to one of its
                   // vertices gives a new Point, not that object.
                   for (const pr::Refs& refs : pr::overlaps(self.line, other.line, eps({&self.line, &other.line})))
                       stretches.append(polyline_of(a, refs, self));
                   return stretches;
               });
    cls.method("combine_with", "(self, other)",
               "This polyline followed by the other, which starts where this one ends; where the other\n"
               "lies along this one, this one.",
               [](const Args& a) {
                   const Read self = read(a["self"]), other = read(a["other"]);
                   const double tolerance = eps({&self.line, &other.line});
                   // Both reads are passed, so the vertices of either polyline that appear in the
                   // result are the original objects.
                   return polyline_of(a, refusing([&] { return pr::combine(self.line, other.line, tolerance); }),
                                      self, &other);
               });
    // cls plays no part in the result: called on a subclass, this still gives a Polyline.
    cls.class_method("_concatenate", "(cls, first, second)", [](const Args& a) {
        const Read first = read(a["first"]), second = read(a["second"]);
        return polyline_of(a, pr::concatenate(first.line, second.line, eps({&first.line, &second.line})), first,
                           &second);
    });
    cls.class_method("get_lowest_or_highest_profile_x", "(cls, profile_1, profile_2, lowest=True)",
                     "The profile that follows at every x the lower (lowest) or the higher of the two, over\n"
                     "the x range both cover.",
                     [](const Args& a) {
                         const Read first = read(a["profile_1"]), second = read(a["profile_2"]);
                         const double tolerance = eps({&first.line, &second.line});
                         const bool lowest = truthy(a["lowest"]);
                         // Vertices taken from either profile stay the original objects; a point
                         // of the result that is in neither is made new. As above, cls is not
                         // used.
                         return polyline_of(
                             a, refusing([&] { return pr::envelope(first.line, second.line, lowest, tolerance); }),
                             first, &second);
                     });
}

}  // namespace tessam::geometry
