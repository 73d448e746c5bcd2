// A two-dimensional model's plane geometry (points, curves, boundaries,
// pl-lines), its layers and verticals; a one-dimensional model's soil column.
#include "tessam/external/sedvora/sedvora.hpp"

namespace tessam::sedvora {

namespace {

using namespace nb::literals;

// --- _Point and _Curve

void declare_point(ModuleBody& body) {
    // A point is a value: equality and hash both come from the two coordinates, so equal points
    // are interchangeable in sets and as dict keys. The coordinates have getters only, because
    // changing one after hashing would make the point impossible to find again.
    ClassStatement cls(body, "_Point");
    cls.method("__init__", "(self, x: float, y: float)", [](const Args& a) { set_attributes(a, {"_x", "_y"}); });
    cls.property("x", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_x"_name); },
                       .get_signature = "(self) -> float"});
    cls.property("y", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_y"_name); },
                       .get_signature = "(self) -> float"});
    cls.method("__eq__", "(self, other: object) -> bool", [](const Args& a) {
        nb::handle self = a["self"], other = a["other"];
        // With NotImplemented Python tries the other operand and then falls back to identity, so
        // comparing a point with a number gives False and no error.
        if (!nb::isinstance(other, a.global("_Point"))) return a.global("NotImplemented");
        // The comparison is exact, without a tolerance. A point at x = 0.1 + 0.2 differs from one
        // at x = 0.3, and two curves meeting there would not count as connected.
        const bool equal = get_own(self, "_x"_name).equal(get_own(other, "_x"_name)) &&
                           get_own(self, "_y"_name).equal(get_own(other, "_y"_name));
        return nb::object(nb::bool_(equal));
    });
    cls.method("__hash__", "(self) -> int", [](const Args& a) {
        nb::handle self = a["self"];
        nb::object x = get_own(self, "_x"_name), y = get_own(self, "_y"_name);
        // The hash uses the same fields as __eq__, as Python requires. Equal numbers hash alike,
        // so _Point(1, 2) and _Point(1.0, 2.0) are equal and share a hash.
        return nb::int_(nb::hash(nb::make_tuple(x, y)));
    });
    cls.method("__repr__", "(self) -> str", [](const Args& a) {
        nb::handle self = a["self"];
        nb::object x = get_own(self, "_x"_name), y = get_own(self, "_y"_name);
        return message("_Point({!r}, {!r})", x, y);
    });
    cls.finish();
}

// A curve is a straight segment between two different points, stored so that p1 is never to the
// right of p2. The area calculation depends on this, since it takes x2 - x1 as a width that is not
// negative.
void declare_curve(ModuleBody& body) {
    ClassStatement cls(body, "_Curve");
    cls.method("__init__", "(self, p1: _Point, p2: _Point)", [](const Args& a) {
        nb::handle p1 = a["p1"], p2 = a["p2"];
        // The points are compared by value, so two separate objects with the same coordinates are
        // refused as well.
        if (p1.equal(p2)) raise_error(a.global("ModelError"), "Curve cannot consist of duplicate points");
        // Left to right; a vertical curve keeps the direction it was given.
        nb::object x2 = get_own(p2, "x"_name), x1 = get_own(p1, "x"_name);
        // For p1 = (5, 0) and p2 = (2, 1) the test 2 < 5 holds, and (2, 1) is stored as _p1. The
        // comparison is strict, so equal x values do not swap.
        const bool swap = x2 < x1;
        set_own(a["self"], "_p1"_name, swap ? p2 : p1);
        set_own(a["self"], "_p2"_name, swap ? p1 : p2);
    });
    cls.property("p1", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_p1"_name); },
                        .get_signature = "(self) -> _Point"});
    cls.property("p2", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_p2"_name); },
                        .get_signature = "(self) -> _Point"});
    cls.method("__eq__", "(self, other: object) -> bool", [](const Args& a) {
        nb::handle self = a["self"], other = a["other"];
        if (!nb::isinstance(other, a.global("_Curve"))) return a.global("NotImplemented");
        // The stored ends are compared, after any swap. A sloping or horizontal curve therefore
        // equals the one built from the same points in reverse, while two vertical curves in
        // opposite directions differ.
        const bool equal = get_own(self, "_p1"_name).equal(get_own(other, "_p1"_name)) &&
                           get_own(self, "_p2"_name).equal(get_own(other, "_p2"_name));
        return nb::object(nb::bool_(equal));
    });
    cls.method("__hash__", "(self) -> int", [](const Args& a) {
        nb::handle self = a["self"];
        nb::object p1 = get_own(self, "_p1"_name), p2 = get_own(self, "_p2"_name);
        return nb::int_(nb::hash(nb::make_tuple(p1, p2)));
    });
    cls.method("__repr__", "(self) -> str", [](const Args& a) {
        nb::handle self = a["self"];
        nb::object p1 = get_own(self, "_p1"_name), p2 = get_own(self, "_p2"_name);
        return message("_Curve({!r}, {!r})", p1, p2);
    });
    cls.finish();
}

// --- _CurveList and its two kinds

nb::object curve_list_init(const Args& a) {
    nb::handle curves = a["curves"];
    const std::size_t count = nb::len(curves);
    // Writing the bound as i + 1 < count avoids count - 1, which would wrap around for an empty
    // list because the type is unsigned. Lists with no curve or one curve have no joint to test.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        nb::object first = curves[nb::int_(i)], next = curves[nb::int_(i + 1)];
        // Each curve must begin at the point where the one before it ends, compared by value. As
        // each curve runs left to right, x cannot decrease along the whole chain.
        check_assert(get_own(first, "p2"_name).equal(get_own(next, "p1"_name)), "Curves must be connected");
    }
    set_own(a["self"], "_curves"_name, curves);
    return nb::none();
}

// Sums one trapezoid per curve: the mean height of its ends above the level, times its width. From
// (0, 2) to (4, 4) with level 1 this gives (3 - 1) * 4 = 8. The area is signed, so parts below the
// level are subtracted, and a vertical curve adds nothing because its width is 0.
nb::object curve_list_area(const Args& a) {
    const double level = real_number(a["y"]);
    double area = 0.0;
    for (nb::handle curve : get_own(a["self"], "_curves"_name)) {
        nb::object p1 = get_own(curve, "p1"_name), p2 = get_own(curve, "p2"_name);
        const double y1 = real_number(get_own(p1, "y"_name)), y2 = real_number(get_own(p2, "y"_name));
        const double x1 = real_number(get_own(p1, "x"_name)), x2 = real_number(get_own(p2, "x"_name));
        area += ((y1 + y2) / 2 - level) * (x2 - x1);
    }
    return nb::float_(area);
}

nb::object curve_list_eq(const Args& a) {
    nb::handle self = a["self"], other = a["other"];
    // The check is against the common base class, so a _PlLine and a _Boundary with equal curves
    // compare as equal.
    if (!nb::isinstance(other, a.global("_CurveList"))) return a.global("NotImplemented");
    // As the tuples of both lists compare: lengths first, then curve by curve.
    nb::object mine = get_own(self, "_curves"_name), theirs = get_own(other, "_curves"_name);
    const std::size_t count = nb::len(mine);
    if (count != nb::len(theirs)) return nb::bool_(false);
    for (std::size_t i = 0; i < count; ++i)
        if (!mine[nb::int_(i)].equal(theirs[nb::int_(i)])) return nb::bool_(false);
    return nb::bool_(true);
}

// `_CurveList` holds the members; `_PlLine` and `_Boundary` only name the kind.
void curve_list(ModuleBody& body, const char* name, std::initializer_list<nb::handle> bases, const char* doc) {
    ClassStatement cls(body, name, bases);
    cls.doc(doc);
    // The members are registered only for the class without bases. The derived kinds inherit them,
    // including __eq__ and __hash__ together; a derived class that defined only __eq__ would lose
    // its hash in Python.
    if (bases.size() == 0) {
        cls.method("__init__", "(self, curves: List[_Curve])", curve_list_init);
        // The caller gets a new list, so adding to it or removing from it does not break the
        // connected chain checked in the constructor.
        cls.property("curves", {.get = [](const Args& a) { return new_list(get_own(a["self"], "_curves"_name)); },
                                .get_signature = "(self) -> List[_Curve]"});
        cls.property("points", {.get =
                                    [](const Args& a) {
                                        // Takes the start of each curve and then the end of the
                                        // last, so n curves give n + 1 points. The curves a-b and
                                        // b-c give a, b, c; the shared point appears once because
                                        // the joint was checked at construction.
                                        nb::object curves = get_own(a["self"], "_curves"_name);
                                        nb::list points;
                                        for (nb::handle curve : curves) points.append(get_own(curve, "p1"_name));
                                        // Index -1 is the last curve, so this property needs at
                                        // least one curve in the list.
                                        points.append(get_own(curves[nb::int_(-1)], "p2"_name));
                                        return points;
                                    },
                                .get_signature = "(self) -> List[_Point]"});
        cls.method("area_above_horizontal", "(self, y: float = 0.0) -> float",
                   " Area above horizontal line defined by y-coordinate. ", curve_list_area);
        cls.method("__eq__", "(self, other: object) -> bool", curve_list_eq);
        cls.method("__hash__", "(self) -> int", [](const Args& a) {
            // A Python list has no hash, so the curves are turned into a tuple first. The kind of
            // list is left out, in line with __eq__.
            return nb::int_(nb::hash(a.global("tuple")(get_own(a["self"], "_curves"_name))));
        });
    }
    cls.finish();
}

// --- _Layer and _Vertical

void declare_layer(ModuleBody& body) {
    // A layer groups two boundaries, a material name and two pressure references. It defines no
    // equality, so two layers with the same content are still different objects when compared.
    ClassStatement cls(body, "_Layer");
    cls.method("__init__",
               "(self, boundary_top: _Boundary, boundary_bottom: _Boundary, material: str, "
               "pl_line_top: Union[_PlLine, int], pl_line_bottom: Union[_PlLine, int])",
               [](const Args& a) {
                   set_attributes(a, {"_boundary_top", "_boundary_bottom", "_material", "_pl_line_top",
                                      "_pl_line_bottom"});
               });
    cls.property("material", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_material"_name); },
                              .get_signature = "(self) -> str"});
    cls.property("boundary_top",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_boundary_top"_name); },
                  .get_signature = "(self) -> _Boundary"});
    cls.property("boundary_bottom",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_boundary_bottom"_name); },
                  .get_signature = "(self) -> _Boundary"});
    // The value may be a plain int in place of a _PlLine, so code using it has to check the type
    // before asking for curves or points. The same holds for pl_line_bottom.
    cls.property("pl_line_top",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_pl_line_top"_name); },
                  .get_signature = "(self) -> Union[_PlLine, int]"});
    cls.property("pl_line_bottom",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_pl_line_bottom"_name); },
                  .get_signature = "(self) -> Union[_PlLine, int]"});
    cls.finish();
}

void declare_vertical(ModuleBody& body) {
    ClassStatement cls(body, "_Vertical");
    cls.method("__init__", "(self, x: float)", [](const Args& a) { set_attributes(a, {"_x"}); });
    cls.property("x", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_x"_name); },
                       .get_signature = "(self) -> float"});
    cls.method("_serialize", "(self) -> Dict[str, float]", [](const Args& a) {
        nb::dict piece;
        piece["x"_name] = get_own(a["self"], "_x"_name);
        return piece;
    });
    cls.finish();
}

// --- _Geometry1D

nb::object geometry_init(const Args& a) {
    nb::object model_error = a.global("ModelError");
    nb::handle layers = a["layers"];
    // Rejecting an empty list first is what allows the later lookups of the last layer here and of
    // the first layer in top_level.
    if (!truthy(layers)) raise_error(model_error, "Provide at least 1 layer");
    const std::size_t count = nb::len(layers);
    // Starts at the second layer and compares each top level with the one above it. Equal levels
    // are refused too, since they would leave a layer without thickness. For tops 0, -2, -2 the
    // loop stops at k = 2 and the message names layer 3, counted from 1.
    for (std::size_t k = 1; k < count; ++k) {
        nb::object lower = layers[nb::int_(k)][nb::int_(0)], upper = layers[nb::int_(k - 1)][nb::int_(0)];
        if (lower >= upper)
            raise_error(model_error,
                        message("Each layer should have a top level lower than the layer above it (layer {})",
                                k + 1));
    }
    // The loop has shown that the levels descend, so the last layer has the lowest top. Testing
    // that one against the bottom level is enough for all of them.
    if (layers[nb::int_(-1)][nb::int_(0)] <= a["bottom_level"])
        raise_error(model_error, "Each layer should have a top level above the bottom level");
    // The attributes are set only after all checks have passed. The phreatic level has no
    // underscore and no property: it is a plain attribute that can be assigned later, and None is
    // its default.
    set_attributes(a, {"_bottom_level", "_layers", "phreatic_level"});
    return nb::none();
}

}  // namespace

// _CurveList has to be declared before _PlLine and _Boundary, because both look it up in the
// module body as their base class.
void declare_geometry(ModuleBody& body) {
    declare_point(body);
    declare_curve(body);
    curve_list(body, "_CurveList", {}, " Boundaries and Pl-lines are curve lists. ");
    curve_list(body, "_PlLine", {body["_CurveList"]}, " Piezometric level line. ");
    curve_list(body, "_Boundary", {body["_CurveList"]}, " Boundary. ");
    declare_layer(body);
    declare_vertical(body);
}

void declare_geometry_1d(ModuleBody& body) {
    ClassStatement cls(body, "_Geometry1D");
    cls.method("__init__", "(self, bottom_level: float, layers: List[Tuple[float, str]], phreatic_level: float = None)",
               geometry_init);
    cls.property("bottom_level",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_bottom_level"_name); },
                  .get_signature = "(self) -> float"});
    // The constructor keeps the layers ordered from top to bottom, so the first level of the first
    // layer is the top of the soil column. Layers (1.5, 'clay') and (-2.0, 'sand') give 1.5.
    cls.property("top_level", {.get = [](const Args& a) -> nb::object {
                                   return get_own(a["self"], "layers"_name)[nb::int_(0)][nb::int_(0)];
                               },
                               .get_signature = "(self) -> float"});
    cls.property("layers", {.get = [](const Args& a) { return new_list(get_own(a["self"], "_layers"_name)); },
                            .get_signature = "(self) -> List[Tuple[float, str]]"});
    // The dict refers to the stored layer list itself, unlike the layers property, so a change
    // made through the dict would reach the geometry. The phreatic level is read at the time of
    // the call, so a value assigned after construction is the one written out.
    cls.method("_serialize", "(self) -> Dict[str, Any]", [](const Args& a) {
        nb::handle self = a["self"];
        nb::dict piece;
        piece["layers"_name] = get_own(self, "_layers"_name);
        piece["bottom_level"_name] = get_own(self, "_bottom_level"_name);
        piece["phreatic_level"_name] = get_own(self, "phreatic_level"_name);
        return piece;
    });
    cls.finish();
}

}  // namespace tessam::sedvora
