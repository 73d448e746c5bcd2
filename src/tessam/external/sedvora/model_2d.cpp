// Model2D: the two-dimensional settlement model, a cross-section of points,
// curves, boundaries, pl-lines and layers on the base of models.cpp.
#include "tessam/external/sedvora/sedvora.hpp"

#include <unordered_map>
#include <utility>
#include <vector>

#include "support/beside.hpp"

namespace tessam::sedvora {

namespace {

using namespace nb::literals;

// --- The curves the model holds, found by value
//
// `_create_curve` gives the first curve of `_curves` equal to a new one: a walk
// over every curve of every boundary and pl-line, for each curve of each line
// the model makes. So that a model of thousands of curves grows in linear time,
// the model's curves are kept beside it (in none of its attributes), by their
// end points. That is a hint, checked before each use: the boundaries,
// pl-lines and curves the model holds now are compared, one by one in order and
// by identity, with those it was made from; lines added since are taken in, and
// any other change (a curve or line replaced, moved or removed, a list
// replaced) makes it anew. Curves and points are values whose hashes agree with
// their equality: as for any dict key, what they hold is taken as fixed while
// they are in the model.

// The module's own point and curve classes and the members the search relies
// on, as the module made them.
struct Geometry {
    nb::object point, point_eq, point_x;
    nb::object curve, curve_init, curve_eq;
};

Geometry& own_geometry() {
    static Geometry* made = new Geometry;  // kept to the end, with the module's classes
    return *made;
}

// Whether the curves the model makes and finds are the module's own values:
// `_Curve` and `_Point` are its classes with their constructor, equality and
// `x`, and their coordinates are plain attributes. Then two curves are equal
// when their end points' coordinates are, and making one of the module's own
// points runs no app code.
bool own_values(const Args& a) {
    const Geometry& made = own_geometry();
    return a.global("_Curve"_name).is(made.curve) && a.global("_Point"_name).is(made.point) &&
           instantiates_plainly(made.curve) && found_on_class(made.curve, "__init__"_name).is(made.curve_init) &&
           found_on_class(made.curve, "__eq__"_name).is(made.curve_eq) &&
           found_on_class(made.point, "__eq__"_name).is(made.point_eq) &&
           found_on_class(made.point, "x"_name).is(made.point_x) && reads_plainly(made.curve, "_p1"_name) &&
           reads_plainly(made.curve, "_p2"_name) && reads_plainly(made.point, "_x"_name) &&
           reads_plainly(made.point, "_y"_name);
}

nb::object model_2d_curves(const Args& a);

// Whether `self._curves` is the module's own property over `_boundaries` and
// `_pl_lines`, which read plainly.
bool own_registries(nb::handle self) {
    nb::handle type = self.type();
    return property_runs(type, "_curves"_name, model_2d_curves) && reads_plainly(type, "_boundaries"_name) &&
           reads_plainly(type, "_pl_lines"_name);
}

// A curve's end points, as the points' equality compares them.
struct Ends {
    double x1, y1, x2, y2;
    bool operator==(const Ends&) const = default;
};

struct EndsHash {
    std::size_t operator()(const Ends& ends) const noexcept {
        std::size_t hash = 0;
        for (double value : {ends.x1, ends.y1, ends.x2, ends.y2})
            hash = hash * 1000003u ^ std::hash<double>{}(value == 0.0 ? 0.0 : value);  // -0.0 is 0.0
        return hash;
    }
};

// A coordinate that compares as a C double does: a float equal to itself.
bool coordinate(nb::handle value, double& out) {
    if (!is_exactly<nb::float_>(value)) return false;
    out = real_number(value);
    return out == out;
}

// The end points of a curve made of the module's own classes; false for any
// other curve, one without its points, or a coordinate that is no float or NaN.
bool ends_of(nb::handle curve, Ends& ends) {
    const Geometry& made = own_geometry();
    if (!curve.type().is(made.curve)) return false;
    try {
        nb::object p1 = get_own(curve, "_p1"_name), p2 = get_own(curve, "_p2"_name);
        return p1.type().is(made.point) && p2.type().is(made.point) &&
               coordinate(get_own(p1, "_x"_name), ends.x1) && coordinate(get_own(p1, "_y"_name), ends.y1) &&
               coordinate(get_own(p2, "_x"_name), ends.x2) && coordinate(get_own(p2, "_y"_name), ends.y2);
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_AttributeError)) throw;
        return false;
    }
}

// One boundary or pl-line as the index last saw it.
struct HeldLine {
    nb::object line;                 // weakly
    std::vector<nb::object> curves;  // weakly, in order
};

struct HeldCurves {
    std::vector<HeldLine> lines[2];  // those of `_boundaries`, then of `_pl_lines`, in order
    std::unordered_map<Ends, nb::handle, EndsHash> first;  // the weak reference, held by `lines`, of each first curve
};

KeptBeside<HeldCurves>& held_curves() {
    static KeptBeside<HeldCurves>* kept = new KeptBeside<HeldCurves>;  // kept to the end
    return *kept;
}

// Whether the lines' classes keep `_curves` as a plain attribute, known per
// class for one walk over the lines.
class PlainCurves {
public:
    bool plain(nb::handle line) {
        if (!line.type().is(type_)) {
            type_ = nb::borrow(line.type());
            plain_ = reads_plainly(type_, "_curves"_name);
        }
        return plain_;
    }

private:
    nb::object type_;
    bool plain_ = false;
};

// A line's `_curves`, where it is a plain attribute holding a list; else invalid.
nb::object curves_of(nb::handle line, PlainCurves& kinds) {
    if (!kinds.plain(line)) return {};
    try {
        nb::object curves = get_own(line, "_curves"_name);
        return is_exactly<nb::list>(curves) ? curves : nb::object();
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_AttributeError)) throw;
        return {};
    }
}

bool same_curves(nb::handle curves, const std::vector<nb::object>& held) {
    if (nb::len(curves) != held.size()) return false;
    std::size_t i = 0;
    for (nb::handle curve : nb::borrow<nb::list>(curves))
        if (!referent(held[i++]).is(curve)) return false;
    return true;
}

// A line the index has not seen: its curves become the first of their ends,
// unless an equal curve that is another object is known (which of the two
// comes first then depends on where they stand).
bool take_in_line(HeldCurves& held, nb::handle line, nb::handle curves, std::vector<HeldLine>& lines) {
    HeldLine added{weakly(line), {}};
    if (!added.line.is_valid()) return false;
    for (nb::handle curve : nb::borrow<nb::list>(curves)) {
        Ends ends;
        nb::object weak;
        if (!ends_of(curve, ends) || !(weak = weakly(curve)).is_valid()) return false;
        auto [at, fresh] = held.first.try_emplace(ends, weak);
        if (!fresh && !referent(at->second).is(curve)) return false;
        added.curves.push_back(std::move(weak));
    }
    lines.push_back(std::move(added));
    return true;
}

// Brings `held` up to what `self` holds now, taking in the lines added since;
// false where anything else changed.
bool take_in(nb::handle self, HeldCurves& held) {
    const nb::handle registries[2] = {"_boundaries"_name, "_pl_lines"_name};
    PlainCurves kinds;
    for (std::size_t r = 0; r < 2; ++r) {
        nb::object registry = get_own(self, registries[r]);
        if (!is_exactly<nb::list>(registry)) return false;
        std::vector<HeldLine>& seen = held.lines[r];
        std::vector<HeldLine> now;
        now.reserve(nb::len(registry));
        std::size_t next = 0;
        for (nb::handle line : nb::borrow<nb::list>(registry)) {
            nb::object curves = curves_of(line, kinds);
            if (!curves.is_valid()) return false;
            if (next < seen.size() && referent(seen[next].line).is(line)) {
                if (!same_curves(curves, seen[next].curves)) return false;
                now.push_back(std::move(seen[next++]));
            } else if (!take_in_line(held, line, curves, now)) {
                return false;
            }
        }
        if (next != seen.size()) return false;
        seen = std::move(now);
    }
    return true;
}

// The index of the curves `self` holds now, or null where there can be none
// (a registry or line that is no plain list, a curve of an app's): the walk
// then. The caller has checked `own_values` and `own_registries`.
HeldCurves* held_now(nb::handle self) {
    // No finalizer may run while the index is read and changed: the weak references made here are objects the
    // collector tracks, and its finalizers could reach this model's index.
    PausedCollection paused;
    KeptBeside<HeldCurves>& kept = held_curves();
    if (HeldCurves* held = kept.find(self); held && take_in(self, *held)) return held;
    if (HeldCurves* held = kept.make(self); held && take_in(self, *held)) return held;
    kept.drop(self);
    return nullptr;
}

// The first of the model's curves equal to `curve`, or `curve` itself.
nb::object first_held(nb::handle self, nb::handle curve, const HeldCurves* held) {
    Ends ends;
    if (held && ends_of(curve, ends)) {
        auto found = held->first.find(ends);
        return nb::borrow(found == held->first.end() ? curve : referent(found->second));
    }
    for (nb::handle known : get_own(self, "_curves"_name))
        if (known.equal(curve)) return nb::borrow(known);
    return nb::borrow(curve);
}

// `kind(curves)`, a failed connection check becoming `message` without context.
nb::object curve_list_of(const Args& a, const char* kind, nb::handle curves, const char* text) {
    try {
        return a.global(kind)(curves);
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_AssertionError)) throw;
    }
    raise_from_none(a.global("ModelError")(text));
}

// Positions of a list's first equal element, through one index, not a walk per
// lookup. An element not there is left to the list's own `index`, which raises
// its error.
class FirstPositions {
public:
    explicit FirstPositions(nb::handle items) : items_(nb::borrow(items)) {
        std::size_t i = 0;
        for (nb::handle item : items) index_.attr("setdefault"_name)(item, nb::int_(i++));
    }
    nb::object at(nb::handle item, long offset) const {
        nb::object found = find_item(index_, item);
        if (!found) found = items_.attr("index"_name)(item);
        return nb::int_(to_long_long(found) + offset);
    }

private:
    nb::object items_;
    nb::dict index_;
};

nb::object curve_numbers(const Args& a, nb::handle registry) {
    const FirstPositions curves(get_own(a["self"], "_curves"_name));
    nb::list lists;
    for (nb::handle line : get_own(a["self"], registry)) {
        nb::list numbers;
        for (nb::handle curve : get_own(line, "curves"_name)) numbers.append(curves.at(curve, 1));
        lists.append(numbers);
    }
    return lists;
}

// The highest y of the top layer's top boundary (top) or the bottom layer's
// bottom boundary.
nb::object highest_y(const Args& a, bool top) {
    nb::object layers = get_own(a["self"], "_layers"_name);
    if (nb::len(layers) == 0) raise_from_none(a.global("ModelError")("Create at least 1 layer"));
    nb::object layer = layers[nb::int_(top ? -1 : 0)];
    nb::list heights;
    for (nb::handle point : get_own(get_own(layer, top ? "boundary_top"_name : "boundary_bottom"_name), "points"_name))
        heights.append(get_own(point, "y"_name));
    return a.global("max")(heights);
}

constexpr const char* MODEL_2D_INIT =
    "(self, calculation_model: CalculationModel, consolidation_model: ConsolidationModel, "
    "boundary_bottom: List[Tuple[float, float]], create_default_materials: bool = True, *, "
    "natural_strain: bool = False, limits: Tuple[float, float] = (0.0, 100.0), water_unit_weight: float = 9.81, "
    "verticals_discretization: int = 100, verticals_z_coordinate: float = 0.0, maintain_profile: bool = False, "
    "profile_time: int = 0, profile_unit_weight_above_phreatic_level: float = 10.0, "
    "profile_unit_weight_below_phreatic_level: float = 10.0, end_of_settlement_calculation: int = 10000, "
    "stress_distribution_loads: bool = False, vertical_drain: VerticalDrain = None)";

constexpr const char* MODEL_2D_OPTIONS[] = {
    "natural_strain", "limits", "water_unit_weight", "verticals_discretization", "verticals_z_coordinate",
    "maintain_profile", "profile_time", "profile_unit_weight_above_phreatic_level",
    "profile_unit_weight_below_phreatic_level", "end_of_settlement_calculation", "stress_distribution_loads",
    "vertical_drain"};

nb::object model_2d_init(const Args& a) {
    nb::dict options;
    for (const char* name : MODEL_2D_OPTIONS) options[interned(name)] = a[name];
    call(a.super().attr("__init__"_name),
         nb::make_tuple(a["calculation_model"], a["consolidation_model"], a["create_default_materials"]), options);
    nb::handle self = a["self"];
    set_own(self, "_points"_name, nb::list());
    set_own(self, "_pl_lines"_name, nb::list());
    set_own(self, "_phreatic_line"_name, nb::int_(0));
    set_own(self, "_boundaries"_name, nb::list());
    set_own(self, "_layers"_name, nb::list());
    nb::object create_point = self.attr("create_point"_name);
    nb::list points;
    for (nb::handle pair : a["boundary_bottom"]) {
        auto [x, y] = unpack_pair(pair);
        points.append(create_point(x, y));
    }
    self.attr("_create_boundary"_name)(points);
    return nb::none();
}

nb::object model_2d_curves(const Args& a) {
    nb::list curves;
    for (nb::handle registry : {"_boundaries"_name, "_pl_lines"_name})
        for (nb::handle line : get_own(a["self"], registry))
            for (nb::handle curve : get_own(line, "_curves"_name)) curves.append(curve);
    return curves;
}

nb::object model_2d_create_pl_line(const Args& a) {
    nb::handle self = a["self"];
    nb::object curves = self.attr("_create_curves"_name)(a["points"]);
    nb::object line = curve_list_of(a, "_PlLine", curves, "Points of the pl-line must be ascending in X-direction");
    nb::object lines = get_own(self, "_pl_lines"_name);
    // Through the list's own iterator, which holds each line and reads the end
    // anew: a comparison runs the points' __eq__, which may change the list.
    for (nb::handle known : nb::iter(lines))
        if (known.equal(line)) return nb::borrow(known);
    // A refused phreatic line is not kept, so later lines stay numbered right.
    nb::object phreatic = get_own(self, "_phreatic_line"_name);
    if (truthy(a["is_phreatic"]) && !phreatic.equal(nb::int_(0)))
        raise_error(a.global("ModelError"), message("Phreatic line is already set: {}", phreatic));
    lines.attr("append"_name)(line);
    if (truthy(a["is_phreatic"])) set_own(self, "_phreatic_line"_name, nb::int_(nb::len(lines)));
    return line;
}

nb::object model_2d_create_layer(const Args& a) {
    nb::handle self = a["self"], material = a["material"];
    nb::object model_error = a.global("ModelError");
    if (!contains(get_own(self, "_materials"_name), material))
        raise_error(model_error, message("Material with name '{}' does not exist", material));
    for (const char* name : {"pl_line_top", "pl_line_bottom"}) {
        nb::handle reference = a[name];
        if (nb::isinstance<nb::int_>(reference) && !reference.equal(nb::int_(0)) && !reference.equal(nb::int_(99)))
            raise_error(model_error,
                        message("'{}' must be 0 or 99 or of type _PlLine created with 'create_pl_line'", name));
    }
    nb::object layers = get_own(self, "_layers"_name);
    if (nb::len(layers) == 0 && a["pl_line_bottom"].equal(nb::int_(99)))
        raise_error(model_error, "Interpolation value for pl-line (99) cannot be assigned to bottom of geometry.");
    nb::object boundaries = get_own(self, "_boundaries"_name);
    const std::size_t before = nb::len(boundaries);
    nb::object top = self.attr("_create_boundary"_name)(a["boundary_top"]);
    nb::object bottom = nb::len(layers) > 0 ? get_own(item(layers, -1), "boundary_top"_name) : item(boundaries, 0);
    if (top.equal(bottom)) {
        // A boundary made only for this layer goes again, so the next layer's
        // bottom stays right.
        if (nb::len(boundaries) > before) boundaries.attr("remove"_name)(top);
        raise_error(model_error, "Boundary top is similar to boundary bottom.");
    }
    nb::object layer = a.global("_Layer")(top, bottom, material, a["pl_line_top"], a["pl_line_bottom"]);
    layers.attr("append"_name)(layer);
    return layer;
}

nb::object model_2d_create_vertical(const Args& a) {
    nb::handle self = a["self"], x = a["x"];
    auto [left, right] = unpack_pair(get_own(self, "_limits"_name));
    nb::object model_error = a.global("ModelError");
    if (x < left)
        raise_error(model_error,
                    message("Vertical with x-coordinate {} is smaller than left limit of geometry ({}).", x, left));
    if (x > right)
        raise_error(model_error,
                    message("Vertical with x-coordinate {} is greater than right limit of geometry ({}).", x, right));
    nb::object verticals = get_own(self, "_verticals"_name);
    // As for the pl-lines: reading x and comparing may change the list.
    for (nb::handle vertical : nb::iter(verticals))
        if (get_own(vertical, "x"_name).equal(x)) return nb::borrow(vertical);
    nb::object vertical = a.global("_Vertical")(x);
    verticals.attr("append"_name)(vertical);
    verticals.attr("sort"_name)("key"_a = a.global("_Vertical").attr("x"_name).attr("fget"_name));
    return vertical;
}

nb::object model_2d_create_non_uniform_load(const Args& a) {
    nb::handle self = a["self"], name = a["name"], points = a["points"];
    nb::object model_error = a.global("ModelError");
    const std::size_t length = nb::len(name);
    if (length > 25)
        raise_error(model_error,
                    message("Name of non-uniform load can be max 25 characters long (is {} for {}).", length, name));
    nb::object loads = get_own(self, "_non_uniform_loads"_name);
    if (contains(loads, name))
        raise_error(model_error, message("Non-uniform load with name '{}' already exists.", name));
    nb::object first = points[nb::int_(0)], last = points[nb::int_(-1)];
    nb::object set = a.global("set");
    nb::object loads_points = set(), boundary_points = set();
    for (nb::handle load : loads.attr("values"_name)())
        for (nb::handle point : get_own(load, "points"_name)) loads_points.attr("add"_name)(point);
    for (nb::handle boundary : get_own(self, "_boundaries"_name))
        for (nb::handle point : get_own(boundary, "points"_name)) {
            nb::object x = get_own(point, "x"_name), y = get_own(point, "y"_name);
            boundary_points.attr("add"_name)(nb::make_tuple(x, y));
        }
    nb::object valid = loads_points.attr("union"_name)(boundary_points);
    if (!contains(valid, first))
        raise_error(model_error,
                    message("First point of non-uniform load {} is not in points or in points of non-uniform load.",
                            first));
    if (!contains(valid, last))
        raise_error(model_error,
                    message("Last point of non-uniform load {} is not in points or in points of non-uniform load.",
                            last));
    nb::object load = a.global("_NonUniformLoad")(name, points, a["time"], a["end_time"], a["gamma_dry"],
                                                  a["gamma_wet"], a["temporary"]);
    loads[name] = load;
    return load;
}

// Curves of the module's own points, made and found while nothing but the
// module's code runs: the index is brought up to date once for all of them.
bool quiet(const Args& a, nb::handle self, nb::handle points) {
    if (!is_exactly<nb::list>(points) && !is_exactly<nb::tuple>(points)) return false;
    if (!own_values(a) || !own_registries(self)) return false;
    for (nb::handle point : points)
        if (!point.type().is(own_geometry().point)) return false;
    return true;
}

nb::object model_2d_create_curve(const Args& a);

nb::object model_2d_create_curves(const Args& a) {
    nb::handle self = a["self"], points = a["points"];
    nb::object limits = get_own(self, "_limits"_name);
    if (!get_own(points[nb::int_(0)], "x"_name).equal(limits[nb::int_(0)]) ||
        !get_own(points[nb::int_(-1)], "x"_name).equal(limits[nb::int_(1)]))
        raise_error(a.global("ModelError"),
                    "First and last points must be on the left and right boundary limits respectively");
    // The index is held while curves are made, objects the collector tracks: it waits, so that no finalizer can
    // change or drop the index meanwhile. An app's _create_curve runs with the collector as the app has it.
    PausedCollection paused;
    const HeldCurves* held = quiet(a, self, points) ? held_now(self) : nullptr;
    nb::list curves;
    const std::size_t count = nb::len(points);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        auto [p1, p2] = unpack_pair(points[nb::slice(nb::int_(i), nb::int_(i + 2), nb::none())]);
        Method make(self, "_create_curve"_name);
        if (held && make.runs(model_2d_create_curve)) {
            curves.append(as_body(make.function(), [&] {
                return first_held(self, instantiate(own_geometry().curve, {p1, p2}), held);
            }));
        } else {
            held = nullptr;  // an app's code runs from here on
            curves.append(make(p1, p2));
        }
    }
    return curves;
}

nb::object model_2d_create_curve(const Args& a) {
    nb::handle self = a["self"];
    nb::object curve = a.global("_Curve")(a["p1"], a["p2"]);
    const HeldCurves* held = own_values(a) && own_registries(self) ? held_now(self) : nullptr;
    return first_held(self, curve, held);
}

nb::object model_2d_create_boundary(const Args& a) {
    nb::handle self = a["self"];
    nb::object curves = self.attr("_create_curves"_name)(a["points"]);
    nb::object boundary =
        curve_list_of(a, "_Boundary", curves, "Points of the boundary must be ascending in X-direction");
    nb::object boundaries = get_own(self, "_boundaries"_name);
    // As for the pl-lines: a comparison may change the list.
    for (nb::handle known : nb::iter(boundaries))
        if (known.equal(boundary)) return nb::borrow(known);
    // The list stays sorted by area: the new boundary goes after every boundary
    // of smaller or equal area. That is what a stable sort with it appended
    // gives, at log n areas instead of n.
    nb::object key = a.global("_Boundary").attr("area_above_horizontal"_name);
    nb::object at = nb::module_::import_("bisect").attr("bisect_right"_name)(boundaries, key(boundary), "key"_a = key);
    boundaries.attr("insert"_name)(at, boundary);
    return boundary;
}

nb::object model_2d_validate(const Args& a) {
    nb::handle self = a["self"];
    a.global("_Model").attr("_validate"_name)(self);
    nb::object model_error = a.global("ModelError");
    nb::object layers = get_own(self, "_layers"_name);
    if (nb::len(layers) == 0) raise_error(model_error, "Model should have at least 1 layer.");
    nb::object top = get_own(layers[nb::int_(-1)], "pl_line_top"_name);
    if (top.equal(nb::int_(99)))
        raise_error(model_error, message("pl_line_top for top layer cannot have interpolation value (99): {}", top));
    if (get_own(self, "_phreatic_line"_name).equal(nb::int_(0)))
        raise_error(model_error, "No phreatic line is set for the model.");
    return nb::none();
}

nb::object model_2d_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict document;
    document.update(a.super().attr("_serialize"_name)());
    document["model_type"_name] = nb::int_(1);
    document["points"_name] = self.attr("_serialize_points"_name)();
    document["curves"_name] = self.attr("_serialize_curves"_name)();
    document["boundaries"_name] = self.attr("_serialize_boundaries"_name)();
    document["pl_lines"_name] = self.attr("_serialize_pl_lines"_name)();
    document["layers"_name] = self.attr("_serialize_layers"_name)();
    document["phreatic_line"_name] = get_own(self, "_phreatic_line"_name);
    return document;
}

nb::object model_2d_serialize_layers(const Args& a) {
    const FirstPositions boundaries(get_own(a["self"], "_boundaries"_name));
    const FirstPositions lines(get_own(a["self"], "_pl_lines"_name));
    nb::object pl_line = a.global("_PlLine");
    nb::list pieces;
    for (nb::handle layer : get_own(a["self"], "_layers"_name)) {
        nb::dict piece;
        piece["material"_name] = get_own(layer, "material"_name);
        piece["boundary_top"_name] = boundaries.at(get_own(layer, "boundary_top"_name), 0);
        piece["boundary_bottom"_name] = boundaries.at(get_own(layer, "boundary_bottom"_name), 0);
        for (auto [key, name] : {std::pair{"pl_top", "pl_line_top"}, std::pair{"pl_bottom", "pl_line_bottom"}}) {
            nb::object reference = get_own(layer, interned(name));
            piece[interned(key)] = nb::isinstance(reference, pl_line) ? lines.at(reference, 1) : reference;
        }
        pieces.append(piece);
    }
    return pieces;
}

}  // namespace

void declare_model_2d(ModuleBody& body) {
    Geometry& made = own_geometry();
    made.point = body["_Point"];
    made.point_eq = nb::borrow(found_on_class(made.point, "__eq__"_name));
    made.point_x = nb::borrow(found_on_class(made.point, "x"_name));
    made.curve = body["_Curve"];
    made.curve_init = nb::borrow(found_on_class(made.curve, "__init__"_name));
    made.curve_eq = nb::borrow(found_on_class(made.curve, "__eq__"_name));
    ClassStatement cls(body, "Model2D", {body["_Model"]});
    cls.doc(
        "Model for a 2D sedvora analysis.\n"
        "\n"
        "Example::\n"
        "\n"
        "    drain = VerticalDrain(DrainType.SAND_WALL, range_from=10.0, range_to=90.0, bottom_position=1.0,\n"
        "                          center_to_center=2.0, width_diameter=0.5, start_of_drainage=0.0,\n"
        "                          phreatic_level_in_drain=4.0)\n"
        "    model = Model2D(CalculationModel.NEN_KOPPEJAN, ConsolidationModel.TERZAGHI,\n"
        "                    [(0.0, 0.0), (100.0, 0.0)], vertical_drain=drain)\n"
        "    top_1 = [model.create_point(0.0, 5.0), model.create_point(100.0, 5.0)]\n"
        "    top_2 = [model.create_point(0.0, 8.0), model.create_point(100.0, 8.0)]\n"
        "    top_3 = [model.create_point(0.0, 10.0), model.create_point(100.0, 10.0)]\n"
        "    pl_1 = model.create_pl_line([model.create_point(0.0, 9.0), model.create_point(100.0, 9.0)],\n"
        "                                is_phreatic=True)\n"
        "    pl_2 = model.create_pl_line([model.create_point(0.0, 6.0), model.create_point(100.0, 6.0)])\n"
        "    model.create_layer(top_1, 'Sand', 99, 0)\n"
        "    model.create_layer(top_2, 'Soft Clay', pl_2, 99)\n"
        "    model.create_layer(top_3, 'Loam', pl_1, 99)\n"
        "    for x in (45.0, 50.0, 55.0):\n"
        "        model.create_vertical(x)\n"
        "    model.create_non_uniform_load('load1', [(25, 10.0), (50.0, 12.0), (75, 10.0)])\n"
        "    model.set_calculation_times(1, 4, 2, 5)\n"
        "    input_file = model.generate_input_file()\n");
    cls.method("__init__", MODEL_2D_INIT,
               ":param boundary_bottom: The bottom boundary of the geometry.\n"
               ":param limits: left and right x limits of the geometry [m].\n"
               ":param profile_time: time of the maintained profile [days].\n"
               ":param stress_distribution_loads: True for 'Simulate', False for 'None' (default).\n",
               model_2d_init);
    cls.property("_curves", {.get = model_2d_curves,
                             .get_signature = "(self) -> List[_Curve]",
                             .doc = "Consist of only unique curves; guaranteed upon creation of _Boundary and _PlLine."});
    cls.method("create_point", "(self, x: float, y: float) -> _Point",
               "Create a point with given x and y coordinates.",
               [](const Args& a) -> nb::object {
                   nb::object point = a.global("_Point")(a["x"], a["y"]);
                   get_own(a["self"], "_points"_name).attr("append"_name)(point);
                   return point;
               });
    cls.method("create_pl_line", "(self, points: List[_Point], is_phreatic: bool = False) -> _PlLine",
               "Create a piezometric level line (pl-line) from the given points.\n"
               "\n"
               ":param points: points from the left to the right limit, ascending in x, without duplicates.\n"
               ":param is_phreatic: True makes it the phreatic line (only one per model).",
               model_2d_create_pl_line);
    cls.method("create_layer",
               "(self, boundary_top: List[_Point], material: str, pl_line_top: Union[_PlLine, int], "
               "pl_line_bottom: Union[_PlLine, int]) -> _Layer",
               "Define layers from bottom to top.\n"
               "\n"
               ":param boundary_top: points of the top boundary of the layer.\n"
               ":param material: name of a created material.\n"
               ":param pl_line_top: a pl-line, or 0 (no pressure) or 99 (interpolation).\n"
               ":param pl_line_bottom: a pl-line, or 0 (no pressure) or 99 (interpolation).",
               model_2d_create_layer);
    cls.method("create_vertical", "(self, x: float) -> _Vertical",
               "Create vertical based on x-coordinate.",
               model_2d_create_vertical);
    cls.method("create_non_uniform_load",
               "(self, name: str, points: List[Tuple[float, float]], time: int = 0, end_time: int = 0, "
               "gamma_dry: float = 10.0, gamma_wet: float = 10.0, temporary: bool = False) -> _NonUniformLoad",
               "Create a non-uniform load.\n"
               "\n"
               ":param name: name of the load, max. 25 characters.\n"
               ":param points: x-y outline of the load; its first and last points lie on a layer or on another\n"
               "    non-uniform load.\n"
               ":param time: time [days] at which the load is applied; -1 for an initial load.\n"
               ":param end_time: time [days] at which a temporary load is removed.\n"
               ":param gamma_dry: total unit weight above the phreatic level [kN/m³].\n"
               ":param gamma_wet: total unit weight below the phreatic level [kN/m³].\n"
               ":param temporary: whether the load is temporary.",
               model_2d_create_non_uniform_load);
    cls.method("_create_curves", "(self, points: List[_Point]) -> List[_Curve]", model_2d_create_curves);
    cls.method("_create_curve", "(self, p1: _Point, p2: _Point) -> _Curve", model_2d_create_curve);
    cls.method("_create_boundary", "(self, points: List[_Point]) -> _Boundary", model_2d_create_boundary);
    cls.method("_validate", "(self) -> None", model_2d_validate);
    cls.method("_serialize", "(self) -> Dict[str, Any]", model_2d_serialize);
    cls.method("_serialize_points", "(self) -> List[Tuple[float, float, float]]",
               [](const Args& a) -> nb::object {
                   nb::list triples;
                   for (nb::handle point : get_own(a["self"], "_points"_name)) {
                       nb::object x = get_own(point, "x"_name), y = get_own(point, "y"_name);
                       triples.append(nb::make_tuple(x, y, 0));
                   }
                   return triples;
               });
    cls.method("_serialize_curves", "(self) -> List[Tuple[int, int]]",
               [](const Args& a) -> nb::object {
                   const FirstPositions points(get_own(a["self"], "_points"_name));
                   nb::list pairs;
                   for (nb::handle curve : get_own(a["self"], "_curves"_name)) {
                       nb::object first = points.at(get_own(curve, "p1"_name), 1);
                       pairs.append(nb::make_tuple(first, points.at(get_own(curve, "p2"_name), 1)));
                   }
                   return pairs;
               });
    cls.method("_serialize_boundaries", "(self) -> List[List[int]]",
               [](const Args& a) { return curve_numbers(a, "_boundaries"_name); });
    cls.method("_serialize_pl_lines", "(self) -> List[List[int]]",
               [](const Args& a) { return curve_numbers(a, "_pl_lines"_name); });
    cls.method("_serialize_layers", "(self) -> List[Dict[str, Any]]", model_2d_serialize_layers);
    cls.property("_min_vertical_drains", {.get = [](const Args& a) { return highest_y(a, false); },
                                          .get_signature = "(self) -> float"});
    cls.property("_max_vertical_drains", {.get = [](const Args& a) { return highest_y(a, true); },
                                          .get_signature = "(self) -> float"});
    cls.finish();
}

}  // namespace tessam::sedvora
