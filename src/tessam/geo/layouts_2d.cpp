// Two-dimensional soil layers and layouts: checks, dictionary forms and geometry; layouts made from
// one-dimensional ones, combined along a seam and split along polylines. Profiles go through Polyline's
// operations; checks over whole profiles read them once into plain C++.
#include <cmath>

#include "tessam/geo/geo.hpp"
#include "tessam/geo/layers_core.hpp"
#include "cores/profiles.hpp"

namespace tessam::geo {

namespace {

namespace pr = profiles;
using namespace nb::literals;

// --- Shared words

using layers::isclose;

// The tolerances are the module globals ISCLOSE_RTOL and ISCLOSE_ATOL, fetched with each
// comparison, unlike the fixed layer_rtol that layer_init uses. Both globals are fetched before
// the first value is converted, so a missing global is reported ahead of a bad number.
bool isclose_shared(const Args& a, nb::handle x, nb::handle y) {
    nb::object rtol = a.global("ISCLOSE_RTOL"), atol = a.global("ISCLOSE_ATOL");
    const double first = real_number(x), second = real_number(y);
    const double relative = real_number(rtol), absolute = real_number(atol);
    return isclose(first, second, relative, absolute);
}

// `sequence[index]`, negative counting from the end; past either end the sequence's own IndexError.
nb::object item(nb::handle sequence, Py_ssize_t index) { return sequence[index]; }

// first and last need a list with at least one entry; on an empty one the IndexError of item
// reaches the caller. Where an empty list is an expected outcome, the callers test its length
// beforehand and raise a worded ValueError.
nb::object first(nb::handle list) { return item(list, 0); }
nb::object last(nb::handle list) { return item(list, -1); }

// A point's coordinate. A Point keeps it in its own attribute, read without its property's detour.
double coordinate(nb::handle point, nb::handle point_class, nb::handle own, nb::handle property) {
    // The shortcut asks for exactly this class. A subclass may define its coordinate property
    // differently, so its points, like those of any unrelated class, take the property route at
    // the end.
    if (point.type().is(point_class)) {
        nb::object value = nb::getattr(point, own);
        // Just a plain float or int is taken from the attribute; with any other type in it, the
        // value is asked for again through the property.
        if (is_exactly<nb::float_>(value) || is_exactly<nb::int_>(value)) return real_number(value);
    }
    return real_number(get_own(point, property));
}

// Copies a Python polyline's coordinates into plain C++ in the order of its points. The result is
// a snapshot: the envelope and equality checks that work on it run no Python code and do not see
// later changes to the polyline.
pr::Line read_line(nb::handle polyline) {
    static Once<nb::object> point_class_made;
    const nb::handle point_class =
        point_class_made.get([] { return nb::module_::import_("tessam.geometry").attr("Point"_name); });
    pr::Line line;
    nb::object list = get_own(polyline, "points"_name);
    // The length just saves reallocations, and it is asked of a plain list alone. The loop below
    // needs no more than something iterable, so another kind of sequence works too.
    if (is_exactly<nb::list>(list)) line.reserve(nb::len(list));
    for (nb::handle point : list) {
        const pr::Pt p{coordinate(point, point_class, "_x"_name, "x"_name),
                       coordinate(point, point_class, "_y"_name, "y"_name)};
        // NaN compares false with everything and infinity spoils interpolation, so either would
        // upset the ordering and crossing work in the profile code without a sign. Refusing here
        // lets the error name the point itself.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            raise_error(PyExc_ValueError, message("Points of a profile need finite coordinates, not {!r}", point));
        line.push_back(p);
    }
    return line;
}

// The class is taken from the module global, so the polylines built in this file are of whatever
// class stands under that name when the call is made.
nb::object polyline(const Args& a, nb::handle points) { return call_app(a.global("Polyline"), points); }

// A new polyline of new points (of an app's class, if it replaced Point: then
// as the app's code).
nb::object polyline_of(const Args& a, const pr::Line& line) {
    // The point class is fetched and judged once for the whole line, not per point. Both branches
    // build the same list in the same order; they differ in whether the calls are wrapped as app
    // code.
    nb::object point = a.global("Point");
    nb::list points;
    if (may_run_app_code(point))
        run_app_code([&] {
            for (const pr::Pt& p : line) points.append(point(p.x, p.y));
        });
    else
        for (const pr::Pt& p : line) points.append(point(p.x, p.y));
    return polyline(a, points);
}

// The envelope of two profiles in plain C++, as Polyline.get_lowest_or_highest_profile_x gives it.
pr::Line plain_envelope(const pr::Line& one, const pr::Line& other, bool lowest) {
    // The tolerance is worked out from the two lines at hand, so a chain of envelopes gets a new
    // one at each step. Example with lowest true: a flat line at y = 2 from x = 0 to 10 and a line
    // from (0, 0) to (10, 4) meet at (5, 2), which gives (0, 0), (5, 2), (10, 2); with lowest
    // false it is (0, 2), (5, 2), (10, 4). A pr::Refusal must not leave as a C++ exception, so it
    // becomes a Python ValueError, which split_layout knows how to handle.
    try {
        const pr::Refs refs = pr::envelope(one, other, lowest, pr::tolerance({&one, &other}));
        pr::Line line;
        line.reserve(refs.size());
        for (const pr::Ref& r : refs) line.push_back(r.p);
        return line;
    } catch (const pr::Refusal& refusal) {
        raise_error(PyExc_ValueError, refusal.what());
    }
}

nb::object empty_polyline(const Args& a) { return polyline(a, nb::list()); }

// --- SoilLayer2D

constexpr double layer_rtol = 1e-9;

// Both profiles span one x range, and the top never dips below the bottom.
nb::object layer_init(const Args& a) {
    // All checks come before the first attribute is set, so a refused layer is left without soil
    // or profiles.
    nb::handle self = a["self"], top = a["top_profile"], bottom = a["bottom_profile"];
    {
        // The coordinates are kept as Python objects for the error text and converted to numbers
        // for the comparison. Inside this block and the next, the doubles named top and bottom
        // hide the profiles of the same names, so the profiles have to be read before those two
        // are declared.
        nb::object top_x = get_own(get_own(top, "start_point"_name), "x"_name);
        nb::object bottom_x = get_own(get_own(bottom, "start_point"_name), "x"_name);
        const double top = real_number(top_x), bottom = real_number(bottom_x);
        if (!isclose(top, bottom, layer_rtol, 0.0))
            raise_error(PyExc_ValueError,
                        message("Top and bottom of soil layer 2D do not have identical start points. "
                                "top_profile.start_point.x: {}, bottom_profile.start_point.x: {}",
                                top_x, bottom_x));
    }
    {
        nb::object top_x = get_own(get_own(top, "end_point"_name), "x"_name);
        nb::object bottom_x = get_own(get_own(bottom, "end_point"_name), "x"_name);
        const double top = real_number(top_x), bottom = real_number(bottom_x);
        if (!isclose(top, bottom, layer_rtol, 0.0))
            raise_error(PyExc_ValueError,
                        message("Top and bottom of soil layer 2D do not have identical end points. "
                                "top_profile.end_point.x: {}, bottom_profile.end_point.x: {}",
                                top_x, bottom_x));
    }
    // Every point of the two profiles' upper envelope must lie on the top profile.
    {
        const pr::Line top_line = read_line(top), bottom_line = read_line(bottom);
        // One tolerance serves both the envelope and the test of its points. With two different
        // ones, a point accepted as touching while the envelope is built could be rejected
        // afterwards.
        const double eps = pr::tolerance({&top_line, &bottom_line});
        pr::Refs upper;
        try {
            upper = pr::envelope(top_line, bottom_line, false, eps);
        } catch (const pr::Refusal& refusal) {
            raise_error(PyExc_ValueError, refusal.what());
        }
        pr::Line points;
        for (const pr::Ref& r : upper) points.push_back(r.p);
        // first_not_on gives the index of the first point off the line, and the number of points
        // if there is none. Example: a top flat at y = 2 over a bottom from (0, 0) to (10, 4) has
        // the upper envelope (0, 2), (5, 2), (10, 4); the last point is not on the top, so the
        // layer is refused. Profiles that merely touch pass, because the shared points lie on the
        // top as well.
        if (pr::first_not_on(top_line, points, eps) < points.size())
            raise_error(PyExc_ValueError, "Top profile lies (partly) below bottom profile of layer");
    }
    set_attributes(a, {"soil", "top_profile", "bottom_profile", "piezo_line_top", "piezo_line_bottom"});
    nb::handle properties = a["properties"];
    // Without properties the layer gets a new dict of its own, so layers made that way do not
    // share one. The same munchify step is used in update_properties, which keeps the attribute's
    // form alike after a replacement.
    set_own(self, "properties"_name,
            munchify(a, properties.is_none() ? nb::object(nb::dict()) : nb::borrow(properties)));
    return nb::none();
}

// The piezo lines are written only when the layer has them.
nb::object layer_serialize(const Args& a) {
    // Soil, profiles and piezo lines each write themselves through their own serialize. The keys
    // must stay the same as those read in layer_from_dict.
    nb::handle self = a["self"];
    nb::dict d;
    d["soil"_name] = get_own(self, "soil"_name).attr("serialize"_name)();
    d["top_profile"_name] = get_own(self, "top_profile"_name).attr("serialize"_name)();
    d["bottom_profile"_name] = get_own(self, "bottom_profile"_name).attr("serialize"_name)();
    d["properties"_name] = unmunchify(a, get_own(self, "properties"_name));
    for (nb::handle name : {"piezo_line_top"_name, "piezo_line_bottom"_name}) {
        nb::object line = nb::getattr(self, name);
        if (!line.is_none()) d[name] = line.attr("serialize"_name)();
    }
    return d;
}

// Soil and both profiles are required, so a dictionary without one of them fails on the lookup.
// Properties may be missing: get then gives None, which layer_init turns into an empty dict. The
// layer is made by calling cls, so a subclass gives its own type and the checks of the constructor
// run on what was read.
nb::object layer_from_dict(const Args& a) {
    nb::handle d = a["soil_layer_dict"];
    nb::object soil = a.global("Soil").attr("from_dict"_name)(d["soil"_name]);
    nb::object reader = a.global("Polyline").attr("_deserialize"_name);
    nb::object top = reader(d["top_profile"_name]);
    nb::object bottom = reader(d["bottom_profile"_name]);
    nb::object properties = d.attr("get"_name)("properties");
    nb::object piezo_from_dict = a.global("PiezoLine").attr("from_dict"_name);
    nb::object piezo_top = contains(d, "piezo_line_top"_name) ? piezo_from_dict(d["piezo_line_top"_name]) : nb::none();
    nb::object piezo_bottom =
        contains(d, "piezo_line_bottom"_name) ? piezo_from_dict(d["piezo_line_bottom"_name]) : nb::none();
    return a["cls"](soil, top, bottom, properties, piezo_top, piezo_bottom);
}

// One polygon per stretch between two crossings of the profiles: the top run, then the bottom run back.
nb::object layer_polygons(const Args& a) {
    // Walks from left to right with `previous` as the left end of the current stretch, None
    // standing for the start of the profiles. The end points of the profiles are used at the outer
    // ends because top and bottom usually differ there, while at a crossing one point serves both.
    nb::handle self = a["self"];
    nb::object top = get_own(self, "top_profile"_name), bottom = get_own(self, "bottom_profile"_name);
    nb::object polygon = a.global("Polygon");
    nb::list intersections = new_list(bottom.attr("intersections_with_polyline"_name)(top));
    nb::list polygons;
    nb::object previous = nb::none();
    // There is one round more than there are crossings. With crossings at x = 3 and x = 7 on a
    // layer from 0 to 10, the rounds cover 0 to 3, 3 to 7 and 7 to 10; in the last one `right` is
    // None and the profiles' own ends are used.
    for (std::size_t k = 0; k <= nb::len(intersections); ++k) {
        nb::object right = k < nb::len(intersections) ? nb::object(intersections[k]) : nb::none();
        nb::object top_start = previous.is_none() ? get_own(top, "start_point"_name) : previous;
        nb::object top_end = right.is_none() ? get_own(top, "end_point"_name) : right;
        nb::object top_run = top.attr("get_polyline_between"_name)(top_start, top_end, "inclusive"_a = true);
        nb::object bottom_start = previous.is_none() ? get_own(bottom, "start_point"_name) : previous;
        nb::object bottom_end = right.is_none() ? get_own(bottom, "end_point"_name) : right;
        nb::object bottom_run =
            bottom.attr("get_polyline_between"_name)(bottom_start, bottom_end, "inclusive"_a = true);
        nb::list ring = new_list(get_own(top_run, "points"_name));
        nb::list bottom_points = new_list(get_own(bottom_run, "points"_name));
        // The bottom run is taken backwards so that the ring goes round without crossing itself:
        // along the top to the right, along the bottom to the left. The index is unsigned, so the
        // test and the decrement are one step; a separate `j >= 0` would never be false.
        for (std::size_t j = nb::len(bottom_points); j-- > 0;) {
            nb::object point = bottom_points[j];
            // At a crossing both runs hold the same point, which must appear once in the ring.
            // Example: top run (0, 2), (5, 0) and bottom run (0, 0), (5, 0): going back, (5, 0)
            // equals the ring's last point and is skipped, (0, 0) is added, and a triangle
            // remains.
            if (nb::len(ring) > 0 && (point.equal(ring[0]) || point.equal(last(ring)))) continue;
            ring.append(point);
        }
        // Where top and bottom coincide along one straight segment, say (5, 1) to (8, 1), the
        // bottom points equal the ring's ends and two points are left, which enclose no area.
        // Longer rings that Polygon refuses with a ValueError are passed over too; other Python
        // errors go on to the caller.
        if (nb::len(ring) > 2) {
            try {
                polygons.append(polygon(ring));
            } catch (nb::python_error& e) {
                if (!e.matches(PyExc_ValueError)) throw;
            }
        }
        previous = right;
    }
    return polygons;
}

// Returns the shapes as one group and the labels as a separate list, which the layout's method of
// the same name gathers from its layers. The polygons come from self.polygons(), so a layer with
// zero thickness everywhere gives an empty group and no labels.
nb::object layer_visualize_geometry(const Args& a) {
    nb::handle self = a["self"];
    const double opacity = real_number(a["opacity"]);
    nb::object material_class = a.global("Material"), point = a.global("Point"), line = a.global("Line");
    nb::object extrusion = a.global("CircularExtrusion"), label = a.global("Label");
    nb::object border = material_class("soil_border", "color"_a = a.global("Color")(255, 0, 0),
                                       "threejs_metalness"_a = 0, "threejs_roughness"_a = 1);
    nb::list geometries, labels;
    nb::object soil = get_own(self, "soil"_name);
    // A given material is used as it is, and then neither the soil's colour nor the opacity plays
    // a part. One material object serves all polygons of the layer.
    nb::object material = nb::borrow(a["material"]);
    if (!truthy(material))
        material =
            material_class("soil_material", "color"_a = get_own(soil, "color"_name), "threejs_opacity"_a = opacity);
    const bool border_wanted = truthy(a["visualize_border"]);
    for (nb::handle polygon : self.attr("polygons"_name)()) {
        nb::setattr(polygon, "material"_name, material);
        geometries.append(polygon);
        nb::object centre = call(point, nb::tuple(get_own(polygon, "centroid"_name)), nb::dict());
        labels.append(label(centre, get_own(soil, "name"_name)));
        if (border_wanted) {
            // The outline is gathered in a list and its first point repeated at the end, so that
            // segment i runs from points[i] to points[i + 1] and the last one closes the ring. The
            // count is taken before the repetition: four corners give four segments, not five.
            nb::list points = new_list(get_own(polygon, "points"_name));
            const std::size_t count = nb::len(points);
            points.append(points[0]);
            for (std::size_t i = 0; i < count; ++i) {
                nb::object p = points[i], q = points[i + 1];
                nb::object px = get_own(p, "x"_name), py = get_own(p, "y"_name);
                nb::object qx = get_own(q, "x"_name), qy = get_own(q, "y"_name);
                nb::object start = point(px, py, 1);
                nb::object segment = line(start, point(qx, qy, 1));
                geometries.append(extrusion(0.05, segment, "material"_a = border));
            }
        }
    }
    return nb::make_tuple(a.global("Group")(geometries), labels);
}

// The parameter names in the signature strings are the keys by which the bodies read their
// arguments, as in a["top_profile"], and layer_init also uses them as attribute names. Renaming a
// parameter therefore means changing its body as well.
void declare_soil_layer_2d_statement(ModuleBody& body) {
    ClassStatement cls(body, "SoilLayer2D");
    cls.method("__init__",
               "(self, soil: Soil, top_profile: Polyline, bottom_profile: Polyline, "
               "properties: Union[dict, Munch] = None, piezo_line_top: PiezoLine = None, "
               "piezo_line_bottom: PiezoLine = None)",
               "A layer of one soil between a bottom and a top profile over the same x range; the top may\n"
               "touch or run along the bottom, never below it.\n\n"
               "soil: the soil of the layer.\n"
               "top_profile, bottom_profile: the upper and lower boundary, from left to right.\n"
               "properties: the layer's own properties, besides those of its soil.\n"
               "piezo_line_top, piezo_line_bottom: piezo lines that belong to the top and the bottom.",
               layer_init);
    cls.method("serialize", "(self) -> dict", layer_serialize);
    cls.class_method("from_dict", "(cls, soil_layer_dict: Union[dict, Munch]) -> 'SoilLayer2D'",
                     "The layer of a dictionary as serialize writes it.", layer_from_dict);
    // Declared to give an object: a returned accessor would outlive what it reads from.
    cls.property("left_boundary", {.get = [](const Args& a) -> nb::object {
                                       // Read from the bottom profile on each access, not stored.
                                       // The top profile would do as well, since layer_init
                                       // refuses a layer whose two start points differ in x by
                                       // more than its tolerance.
                                       nb::object bottom = get_own(a["self"], "bottom_profile"_name);
                                       return get_own(get_own(bottom, "start_point"_name), "x"_name);
                                   },
                                   .get_signature = "(self) -> float"});
    cls.property("right_boundary", {.get = [](const Args& a) -> nb::object {
                                        nb::object bottom = get_own(a["self"], "bottom_profile"_name);
                                        return get_own(get_own(bottom, "end_point"_name), "x"_name);
                                    },
                                    .get_signature = "(self) -> float"});
    cls.method("__repr__", "(self) -> str", [](const Args& a) {
        return message("<SoilLayer type='{}'>", get_own(get_own(a["self"], "soil"_name), "name"_name));
    });
    cls.method("update_soil_properties", "(self, properties: Union[dict, Munch]) -> None",
               "Replaces the properties of the layer's soil, as seen from every layer of that soil object.",
               [](const Args& a) { get_own(a["self"], "soil"_name).attr("update_properties"_name)(a["properties"]); });
    cls.method("update_properties", "(self, properties: Union[dict, Munch]) -> None",
               "Replaces the layer's own properties as a whole.",
               [](const Args& a) { set_own(a["self"], "properties"_name, munchify(a, a["properties"])); });
    cls.method("polygons", "(self) -> List[Polygon]",
               "One polygon per region where the layer has thickness, from left to right.", layer_polygons);
    cls.method("visualize_geometry",
               "(self, visualize_border: bool = False, opacity: float = 1.0, material: Material = None) "
               "-> Tuple[Group, List[Label]]",
               "The layer's polygons in the soil's colour with a label of the soil's name on each, and on\n"
               "request red tubes along their outlines.\n\n"
               "opacity: from 0 (transparent) to 1 (opaque); ignored when a material is given.",
               layer_visualize_geometry);
    cls.method("height_at_x", "(self, x: float) -> float", "The thickness of the layer at x: top minus bottom.",
               [](const Args& a) {
                   // Goes through the two methods by name, so a subclass that overrides one of
                   // them changes the height too. The two may pick different points where a
                   // profile has a vertical step at x.
                   nb::handle self = a["self"], x = a["x"];
                   nb::object top = self.attr("top_y_coordinate"_name)(x);
                   return top - self.attr("bottom_y_coordinate"_name)(x);
               });
    cls.method("top_y_coordinate", "(self, x: float) -> float", [](const Args& a) -> nb::object {
        // A vertical stretch at x can give several intersections; the top profile takes the first
        // of them and the bottom profile, in the method below, the last. If there is no
        // intersection at all, the IndexError from first or last is what the caller gets.
        nb::object x = nb::float_(real_number(a["x"]));
        nb::object top = get_own(a["self"], "top_profile"_name);
        return get_own(first(top.attr("intersections_with_x_location"_name)(x)), "y"_name);
    });
    cls.method("bottom_y_coordinate", "(self, x: float) -> float", [](const Args& a) -> nb::object {
        nb::object x = nb::float_(real_number(a["x"]));
        nb::object bottom = get_own(a["self"], "bottom_profile"_name);
        return get_own(last(bottom.attr("intersections_with_x_location"_name)(x)), "y"_name);
    });
    cls.finish();
}

// --- SoilLayout2D

// Every layer spans the first one's width and lies on the one below; every piezo line spans the width.
nb::object layout_init(const Args& a) {
    // The first layer sets the width that the other layers and the piezo lines are measured
    // against. Attributes are stored at the very end, after all checks have passed.
    nb::handle self = a["self"], layers = a["soil_layers"];
    if (nb::len(layers) == 0) raise_error(PyExc_ValueError, "soil layers are empty");
    nb::object first_layer = first(new_list(layers));
    nb::object left = get_own(first_layer, "left_boundary"_name), right = get_own(first_layer, "right_boundary"_name);
    nb::object previous_top;
    std::size_t i = 0;
    for (nb::handle layer : layers) {
        if (!isclose_shared(a, get_own(layer, "left_boundary"_name), left))
            raise_error(PyExc_ValueError, "Left boundary of SoilLayer2D does not match with the SoilLayout2D");
        if (!isclose_shared(a, get_own(layer, "right_boundary"_name), right))
            raise_error(PyExc_ValueError, "Right boundary of SoilLayer2D does not match with the SoilLayout2D");
        // previous_top is still unset in the first round, so the lowest layer has nothing to lie
        // on and is not compared. The number in the message counts from 0: if the second layer
        // does not fit on the first, it speaks of layer 1.
        if (previous_top.is_valid() &&
            !truthy(get_own(layer, "bottom_profile"_name).attr("is_equal_to"_name)(previous_top)))
            raise_error(PyExc_ValueError,
                        message("Bottom profile of layer {} does not coincide with top profile of previous layer", i));
        previous_top = get_own(layer, "top_profile"_name);
        ++i;
    }
    nb::object piezo_lines = nb::borrow(a["piezo_lines"]);
    // None and an empty list both end as a new empty list, so the attribute can be iterated
    // without a test for None. A list with entries is kept as the object that was passed.
    if (piezo_lines.is_none() || !truthy(piezo_lines)) piezo_lines = nb::list();
    for (nb::handle line : piezo_lines) {
        if (!isclose_shared(a, get_own(get_own(line, "start_point"_name), "x"_name), left) ||
            !isclose_shared(a, get_own(get_own(line, "end_point"_name), "x"_name), right))
            raise_error(PyExc_ValueError, "Not all pl lines span the entire soil layout from left to right boundary.");
    }
    // The boundaries are stored once, as the first layer's values. The layout's top_profile and
    // bottom_profile are in contrast read from the layers at each access.
    set_own(self, "left_boundary"_name, left);
    set_own(self, "right_boundary"_name, right);
    set_own(self, "piezo_lines"_name, piezo_lines);
    set_own(self, "layers"_name, layers);
    return nb::none();
}

// Layer boundaries run straight between the positions, cut off by the ground.
nb::object from_positional_soil_layouts(const Args& a) {
    nb::handle layouts = a["positional_soil_layouts"], top_profile = a["top_profile"];
    // Besides the order in x, this check assures at least two layouts with equally many layers.
    // The indexing of columns further down depends on that, since it uses the layer count of the
    // first layout for all of them.
    a.global("_check_soil_layouts")(layouts);
    if (!truthy(top_profile.attr("is_monotonic_ascending_x"_name)(false)))
        raise_error(PyExc_ValueError, "X values of top profile points are not ascending");
    nb::list all = new_list(layouts);
    nb::object layer_2d = a.global("SoilLayer2D");
    std::vector<nb::list> columns;  // the layers of every layout, by position
    for (nb::handle layout : all) columns.push_back(new_list(get_own(layout, "layers"_name)));
    nb::list first_layers = columns.front();
    const std::size_t count = nb::len(first_layers);
    // The levels at the positions are joined to the ground in plain C++; the points between are never needed
    // as objects.
    std::vector<double> xs;
    for (nb::handle layout : all) xs.push_back(real_number(get_own(layout, "x"_name)));
    const pr::Line ground = read_line(top_profile);
    nb::list made;
    // Thousands of new points and polylines, none of them garbage yet; an
    // app's classes among them are called as the app's code.
    PausedCollection paused;
    // Layers are made from the bottom up, the order layout_init expects. The bottom of layer i and
    // the top of layer i - 1 come from levels that the check found to be close, and both are cut
    // by the same ground, so neighbouring profiles coincide where they meet.
    for (std::size_t i = 0; i < count; ++i) {
        // One point per position, joined by straight lines and then limited to the ground.
        // Example: tops at -2 for x = 0 and at -4 for x = 10, under a ground from (0, 0) to (10,
        // -6), meet it at (5, -3); the lower envelope is (0, -2), (5, -3), (10, -6). Where the
        // ground dips below a whole layer, its top and bottom both follow the ground and its
        // thickness there is zero.
        pr::Line tops, bottoms;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            nb::object layer = item(columns[k], static_cast<Py_ssize_t>(i));
            tops.push_back({xs[k], real_number(get_own(layer, "top_of_layer"_name))});
            bottoms.push_back({xs[k], real_number(get_own(layer, "bottom_of_layer"_name))});
        }
        // The topmost layer takes the given ground profile object itself, whatever its own levels
        // say. If those levels stay below the ground, the layer is stretched up to it.
        nb::object top =
            i + 1 == count ? nb::borrow(top_profile) : polyline_of(a, plain_envelope(tops, ground, true));
        nb::object bottom = polyline_of(a, plain_envelope(bottoms, ground, true));
        // Soil and properties are taken from the first layout alone; the check has already
        // established that the other layouts hold equal ones at the same index.
        nb::object layer = first_layers[i];
        nb::object soil = get_own(layer, "soil"_name), properties = get_own(layer, "properties"_name);
        made.append(call_app(layer_2d, soil, top, bottom, properties));
    }
    return call_app(a["cls"], made, a["piezo_lines"]);
}

// Each layout joins the result so far along their seam: top on bottom, bottom under top, or side by side.
nb::object combine_soil_layouts_2d(const Args& a) {
    nb::tuple layouts = nb::borrow<nb::tuple>(a["soil_layouts_2d"]);
    if (nb::len(layouts) < 2)
        raise_error(PyExc_ValueError, "Combine soil_layouts_2d needs at least 2 SoilLayout2D instances");
    nb::handle cls = a["cls"];
    nb::object result = layouts[0];
    // Compares one side of a layout with one side of another in x alone. It says nothing about
    // whether their heights overlap; that is settled when combine_top_bottom_layouts looks for the
    // seam.
    auto seam_close = [&](nb::handle one, nb::handle one_side, nb::handle other, nb::handle other_side) {
        nb::object x = get_own(one, one_side), y = get_own(other, other_side);
        return isclose_shared(a, x, y);
    };
    // The profiles are read from `result` in each round, because it is a larger layout after each
    // join. The order of the arguments matters for that reason: every layout has to touch what was
    // joined before it, not just some later one.
    for (std::size_t k = 1; k < nb::len(layouts); ++k) {
        nb::object added = layouts[k];
        nb::object top = get_own(result, "top_profile"_name), bottom = get_own(result, "bottom_profile"_name);
        Method top_overlaps(top, "find_overlaps"_name);
        // Exactly one shared stretch counts as a seam. With none or with several, the next
        // arrangement is tried, and if no arrangement fits, the combination is refused.
        if (nb::len(top_overlaps(get_own(added, "bottom_profile"_name))) == 1) {
            result = cls.attr("_combine_top_bottom_layouts"_name)(added, result);
        } else if (Method bottom_overlaps(bottom, "find_overlaps"_name);
                   nb::len(bottom_overlaps(get_own(added, "top_profile"_name))) == 1) {
            result = cls.attr("_combine_top_bottom_layouts"_name)(result, added);
        } else if (seam_close(result, "right_boundary"_name, added, "left_boundary"_name) ||
                   seam_close(result, "left_boundary"_name, added, "right_boundary"_name)) {
            // For layouts side by side, which one is called top is a mere label.
            // combine_top_bottom_layouts includes the left and right edges in both outlines, so a
            // vertical seam is found whichever of the two lies on the left.
            result = cls.attr("_combine_top_bottom_layouts"_name)(added, result);
        } else {
            raise_error(PyExc_ValueError, "Combined soil layout 2d's have no intersection");
        }
    }
    return result;
}

// Both layouts' layers, each continued along the other's outline to the new boundaries.
nb::object combine_top_bottom_layouts(const Args& a) {
    // The bottom layout's outline runs up its left edge, along its top profile and down its right
    // edge, which is why the right edge is reversed. Together with the path of the top layout this
    // makes two paths that both go from left to right.
    nb::handle top = a["top_soil_layout"], bottom = a["bottom_soil_layout"];
    // Each callee is looked up before its argument is read, as the chained Python calls do.
    nb::object bottom_left = bottom.attr("get_left_boundary_polyline"_name)();
    Method bottom_join(bottom_left, "combine_with"_name);
    nb::object bottom_quarter = bottom_join(get_own(bottom, "top_profile"_name));
    Method bottom_join_right(bottom_quarter, "combine_with"_name);
    nb::object bottom_half_round = bottom_join_right(
        bottom.attr("get_right_boundary_polyline"_name)().attr("get_reversed_polyline"_name)());
    // The top layout's outline is the counterpart: down its left edge, along its bottom profile,
    // up its right edge. On a shared vertical edge the directions agree as well: a bottom layout
    // on the left has its right edge running down, and so does the left edge of the top layout
    // beside it.
    nb::object top_left = top.attr("get_left_boundary_polyline"_name)().attr("get_reversed_polyline"_name)();
    Method top_join(top_left, "combine_with"_name);
    nb::object top_quarter = top_join(get_own(top, "bottom_profile"_name));
    Method top_join_right(top_quarter, "combine_with"_name);
    nb::object top_half_round = top_join_right(top.attr("get_right_boundary_polyline"_name)());
    // The seam keeps this left-to-right sense, and followed_path relies on it when it takes the
    // seam's start for left extensions and its end for right ones.
    nb::object seams = bottom_half_round.attr("find_overlaps"_name)(top_half_round);
    if (nb::len(seams) != 1)
        raise_error(PyExc_ValueError, "Two soil layouts to combine should have exactly one intersection.");
    nb::object seem = first(seams);
    // The bottom layout's layers go first, so the joined list is again ordered from the bottom up.
    // The new layout is made from layers alone, and its list of piezo lines starts empty.
    nb::list layers = new_list(a.global("_loop_through_bottom_layout")(bottom, top, seem));
    for (nb::handle layer : a.global("_loop_through_top_layout")(bottom, top, seem)) layers.append(layer);
    return a["cls"](layers);
}

// Each line splits every piece in turn; a piece it does not cut stays whole.
nb::object split_layout(const Args& a) {
    // Starts with the layout itself as the single piece, so without split lines the answer is a
    // list holding that same object. Two lines one above the other can turn one piece into two and
    // then three: the second line cuts one of the two and leaves the other as it is.
    nb::list pieces;
    pieces.append(a["self"]);
    for (nb::handle line : a["split_lines"]) {
        // The results of a line go into a new list, so that a line is not applied to the pieces it
        // has just produced.
        nb::list result;
        for (nb::handle piece : pieces) {
            try {
                auto [lower, upper] = unpack_pair(piece.attr("_split_into_top_and_bottom"_name)(line));
                result.append(lower);
                result.append(upper);
            } catch (nb::python_error& e) {
                // A ValueError is the sign for `not cut by this line`, whichever check raised it:
                // too few intersections, an end inside the piece, or a half left without layers.
                // Other Python errors pass through.
                if (!e.matches(PyExc_ValueError)) throw;
                result.append(piece);
            }
        }
        pieces = result;
    }
    return pieces;
}

bool on(nb::handle polyline, nb::handle point) { return truthy(polyline.attr("point_is_on_polyline"_name)(point)); }

// The pieces below and above a cut that crosses the outline at least twice.
nb::object split_into_top_and_bottom(const Args& a) {
    nb::handle self = a["self"], cut = a["polyline"];
    if (!truthy(cut.attr("is_monotonic_ascending_x"_name)(false)))
        raise_error(PyExc_ValueError,
                    "A SoilLayout2D can only be split by a polyline that is monotonic ascending in x direction");
    nb::object polyline_class = a.global("Polyline");
    nb::object concatenate = polyline_class.attr("_concatenate"_name);
    nb::object T = get_own(self, "top_profile"_name), B = get_own(self, "bottom_profile"_name);
    nb::object L = self.attr("get_left_boundary_polyline"_name)(), R = self.attr("get_right_boundary_polyline"_name)();
    // Builds the closed outline in one direction: the bottom profile to the right, the right edge
    // up, the top profile back to the left, the left edge down. Top and left are reversed for
    // this, because profiles are stored left to right and edges bottom to top.
    nb::object own_boundary = concatenate(B, R);
    nb::object reversed_top = T.attr("get_reversed_polyline"_name)();
    own_boundary = concatenate(own_boundary, reversed_top);
    nb::object reversed_left = L.attr("get_reversed_polyline"_name)();
    own_boundary = concatenate(own_boundary, reversed_left);
    for (nb::handle end : {"start_point"_name, "end_point"_name}) {
        nb::object point = get_own(cut, end);
        nb::object y = get_own(point, "y"_name);
        // A point is inside when an odd number of outline crossings lie strictly below it. For a
        // layout between y = 0 and y = 10, an end at y = 4 has one crossing below and is refused;
        // y = 12 has two and passes; y = 0 has none, so an end on the outline passes too.
        std::size_t below = 0;
        Method crossings(own_boundary, "intersections_with_x_location"_name);
        for (nb::handle crossing : crossings(get_own(point, "x"_name)))
            if (get_own(crossing, "y"_name) < y) ++below;
        if (below % 2 == 1)
            raise_error(PyExc_ValueError,
                        "Start point or end point of split line lies within the soil_layout to split");
    }
    nb::list intersections = new_list(cut.attr("intersections_with_polyline"_name)(own_boundary));
    if (nb::len(intersections) < 2)
        raise_error(PyExc_ValueError,
                    message("A SoilLayout2D can only be split by a polyline that has at least 2 intersections with its "
                            "boundary; {} intersections found.",
                            nb::len(intersections)));
    Method between(cut, "get_polyline_between"_name);
    nb::object start = first(intersections);
    // The cut is trimmed to the stretch between its first and last intersection, so both of its
    // ends lie on the outline. The choice among the cases below depends on which side each end
    // lies on.
    nb::object split_line = between(start, last(intersections), nb::handle(Py_True));
    nb::object S = get_own(split_line, "start_point"_name), E = get_own(split_line, "end_point"_name);
    const double left = real_number(get_own(self, "left_boundary"_name));
    const double right = real_number(get_own(self, "right_boundary"_name));
    // top_limit becomes the lid of the lower piece and bottom_limit the floor of the upper piece.
    // A cut from the left edge to the right edge spans the whole width, and both then stay the
    // split line itself.
    nb::object top_limit = split_line, bottom_limit = split_line;
    // Index 0 is the part of the profile before the point and index 1 the part after it.
    auto part = [](nb::handle profile, nb::handle point, int index) {
        return item(profile.attr("split"_name)(point), index);
    };
    auto join = [](nb::handle one, nb::handle other) { return one.attr("combine_with"_name)(other); };
    // The cut falls from the top or left to the bottom or right. In a layout 0 to 10 wide and 0 to
    // 4 high, a cut from (2, 4) to (6, 0) gives the lid (0, 4), (2, 4), (6, 0) and the floor (2,
    // 4), (6, 0), (10, 0). At an end that already sits on the left or right boundary there is no
    // profile left over to add, hence the comparisons with left and right.
    if ((on(T, S) || on(L, S)) && (on(B, E) || on(R, E))) {
        if (real_number(get_own(S, "x"_name)) > left) top_limit = join(part(T, S, 0), split_line);
        if (real_number(get_own(E, "x"_name)) < right) bottom_limit = join(split_line, part(B, E, 1));
    } else if ((on(T, E) || on(R, E)) && (on(B, S) || on(L, S))) {
        // The mirrored case, a rising cut. In the same layout a cut from (2, 0) to (6, 4) gives
        // the lid (2, 0), (6, 4), (10, 4) and the floor (0, 0), (2, 0), (6, 4).
        if (real_number(get_own(E, "x"_name)) < right) top_limit = join(split_line, part(T, E, 1));
        if (real_number(get_own(S, "x"_name)) > left) bottom_limit = join(part(B, S, 0), split_line);
    } else if (on(T, S) && on(T, E)) {
        // Both ends lie on the top profile, so the cut takes out a trough. The lid follows the
        // ground up to the cut, dips along it and returns to the ground; the floor of the upper
        // piece is the cut alone.
        nb::object head = join(part(T, S, 0), split_line);
        top_limit = join(head, part(T, E, 1));
    } else {
        // What remains is a cut with both ends on the bottom profile, the reverse of the trough:
        // now the floor follows the bottom profile on either side of the cut, and the lid of the
        // lower piece is the cut alone.
        nb::object head = join(part(B, S, 0), split_line);
        bottom_limit = join(head, part(B, E, 1));
    }
    nb::object layer_2d = a.global("SoilLayer2D");
    nb::list lower_layers, upper_layers;
    // Every layer's new profiles are envelopes of envelopes: worked out in C++ on profiles read once; only
    // the kept ones become objects.
    const pr::Line top_line = read_line(T), bottom_line = read_line(B);
    const pr::Line upper_limit = read_line(top_limit), lower_limit = read_line(bottom_limit);
    // Each pair is compared with a tolerance of its own, taken from the two lines, just as
    // plain_envelope does for its pairs.
    auto equal = [](const pr::Line& one, const pr::Line& other) {
        return pr::equal(one, other, pr::tolerance({&one, &other}));
    };
    // Thousands of new points and polylines, none of them garbage yet; an app's
    // classes among them are called as the app's code.
    PausedCollection paused;
    for (nb::handle layer : get_own(self, "layers"_name)) {
        const pr::Line bottom = read_line(get_own(layer, "bottom_profile"_name));
        const pr::Line top = read_line(get_own(layer, "top_profile"_name));
        // For the upper piece a profile is first raised to the floor and then held below the
        // layout's top; for the lower piece it is first pressed under the lid and then held above
        // the layout's bottom. Example: a flat layer from y = 1 to 3 with a cut at y = 2 has its
        // upper part from 2 to 3 and its lower part from 1 to 2. The second envelope matters where
        // the cut runs outside the layout between its first and last intersection.
        const pr::Line upper_bottom = plain_envelope(plain_envelope(bottom, lower_limit, false), top_line, true);
        const pr::Line upper_top = plain_envelope(plain_envelope(top, lower_limit, false), top_line, true);
        const pr::Line lower_bottom = plain_envelope(plain_envelope(bottom, upper_limit, true), bottom_line, false);
        const pr::Line lower_top = plain_envelope(plain_envelope(top, upper_limit, true), bottom_line, false);
        nb::object soil = get_own(layer, "soil"_name), properties = get_own(layer, "properties"_name);
        nb::object piezo_top = get_own(layer, "piezo_line_top"_name);
        nb::object piezo_bottom = get_own(layer, "piezo_line_bottom"_name);
        // A layer wholly on the other side of the cut collapses: one from y = 0 to 1 under a cut
        // at y = 2 gets 2 as both bottom and top in the upper piece, and is left out there. A
        // layer that the cut goes through is added to both pieces, with the same soil, properties
        // and piezo lines.
        if (!equal(lower_bottom, lower_top)) {
            nb::object top_profile = polyline_of(a, lower_top), bottom_profile = polyline_of(a, lower_bottom);
            lower_layers.append(
                call_app(layer_2d, soil, top_profile, bottom_profile, properties, piezo_top, piezo_bottom));
        }
        if (!equal(upper_bottom, upper_top)) {
            nb::object top_profile = polyline_of(a, upper_top), bottom_profile = polyline_of(a, upper_bottom);
            upper_layers.append(
                call_app(layer_2d, soil, top_profile, bottom_profile, properties, piezo_top, piezo_bottom));
        }
    }
    nb::object layout = a.global("SoilLayout2D");
    // If one side received no layers, layout_init refuses the empty list with a ValueError, and
    // split_layout then keeps the piece whole. The lower piece comes first in the pair, which
    // split_layout counts on when it unpacks it.
    nb::object lower = call_app(layout, lower_layers);
    nb::object upper = call_app(layout, upper_layers);
    return nb::make_tuple(lower, upper);
}

// The edge at one end of every profile, bottom to top; a point two layers share is taken once.
nb::object boundary_polyline(const Args& a, nb::handle end) {
    nb::list points;
    bool first_layer = true;
    for (nb::handle layer : get_own(a["self"], "layers"_name)) {
        // Only the lowest layer gives its bottom point. For the others it would repeat the top
        // point of the layer below, since layers lie on each other.
        if (first_layer) points.append(get_own(get_own(layer, "bottom_profile"_name), end));
        first_layer = false;
        nb::object point = get_own(get_own(layer, "top_profile"_name), end);
        // Compared with the last point taken, so a layer that has no thickness at this edge adds
        // nothing: edge levels 0 to 1, 1 to 1 and 1 to 3 give the points 0, 1, 3.
        if (!point.equal(last(points))) points.append(point);
    }
    return polyline(a, points);
}

// The underscored class methods are declared along with the public ones because the C++ bodies
// call them by name on the class or the object. An override in a Python subclass is therefore used
// by combine_soil_layouts_2d and split.
void declare_soil_layout_2d_statement(ModuleBody& body) {
    ClassStatement cls(body, "SoilLayout2D");
    cls.method("__init__", "(self, soil_layers: List[SoilLayer2D], piezo_lines: List[PiezoLine] = None)",
               "A soil cross-section: layers stacked from the bottom up, each from the left boundary to\n"
               "the right boundary and lying on the layer below it, with piezo lines that span the width.\n\n"
               "soil_layers: the layers, bottom layer first; the list itself is kept.\n"
               "piezo_lines: piezo lines from the left to the right boundary.",
               layout_init);
    cls.class_method("from_positional_soil_layouts",
                     "(cls, positional_soil_layouts: List[PositionalSoilLayout], top_profile: Polyline, "
                     "piezo_lines: List[PiezoLine] = None) -> 'SoilLayout2D'",
                     "The layout whose layer boundaries run straight between positional layouts (ascending\n"
                     "in x, the same layers bottom layer first), cut off by the ground profile top_profile;\n"
                     "the topmost layer reaches up to the ground profile.",
                     from_positional_soil_layouts);
    cls.class_method("from_single_soil_layout",
                     "(cls, soil_layout: SoilLayout, left_boundary: float, right_boundary: float, "
                     "top_profile: Polyline, piezo_lines: List[PiezoLine] = None) -> 'SoilLayout2D'",
                     "The layout of one soil layout (bottom layer first) stretched from left_boundary to\n"
                     "right_boundary under the ground profile top_profile, with horizontal boundaries.",
                     [](const Args& a) {
                         // The same layers are placed at both ends, so each level is equal left
                         // and right and the boundaries come out horizontal. It also means the
                         // check for identical layers is met by construction, while a left
                         // boundary greater than the right one is refused there as not ascending.
                         nb::object left = nb::float_(real_number(a["left_boundary"]));
                         nb::object right = nb::float_(real_number(a["right_boundary"]));
                         nb::object positional = a.global("PositionalSoilLayout");
                         nb::object layers = get_own(a["soil_layout"], "layers"_name);
                         nb::list layouts;
                         layouts.append(positional(left, layers));
                         layouts.append(positional(right, layers));
                         return a["cls"].attr("from_positional_soil_layouts"_name)(layouts, a["top_profile"],
                                                                                   a["piezo_lines"]);
                     });
    cls.class_method("combine_soil_layouts_2d", "(cls, *soil_layouts_2d) -> 'SoilLayout2D'",
                     "One layout of several that connect without holes, joined one after the other along\n"
                     "their seam: a left and a right layout sharing part of a vertical boundary, or a top\n"
                     "layout standing on part of a bottom layout. Every layer is continued with zero\n"
                     "thickness to the new left and right boundaries; the result's top and bottom profiles\n"
                     "must ascend in x. Layouts without a seam, overlapping layouts, or layouts whose\n"
                     "combined profiles would not ascend in x cannot be combined.",
                     combine_soil_layouts_2d);
    cls.class_method("from_dict", "(cls, soil_layout_2d_dict: Union[dict, Munch]) -> 'SoilLayout2D'",
                     "The layout of a dictionary as serialize writes it, without piezo lines.",
                     [](const Args& a) {
                         nb::object from_dict = a.global("SoilLayer2D").attr("from_dict"_name);
                         nb::list layers;
                         // The layers are read in the order of the list, which must be bottom
                         // layer first, and the constructor checks again that they fit on each
                         // other.
                         for (nb::handle d : nb::object(a["soil_layout_2d_dict"]["layers"_name]))
                             layers.append(from_dict(d));
                         return a["cls"](layers);
                     });
    cls.method("serialize", "(self) -> dict", "The layers' dictionaries; no piezo lines.", [](const Args& a) {
        nb::list layers;
        for (nb::handle layer : get_own(a["self"], "layers"_name)) layers.append(layer.attr("serialize"_name)());
        nb::dict d;
        d["layers"_name] = layers;
        return d;
    });
    cls.property("top_profile", {.get = [](const Args& a) -> nb::object {
                                     // The last layer is the topmost because the layers are
                                     // ordered from the bottom up; bottom_profile below takes the
                                     // first one for the same reason.
                                     return get_own(last(get_own(a["self"], "layers"_name)), "top_profile"_name);
                                 },
                                 .get_signature = "(self) -> Polyline"});
    cls.property("bottom_profile", {.get = [](const Args& a) -> nb::object {
                                        return get_own(first(get_own(a["self"], "layers"_name)), "bottom_profile"_name);
                                    },
                                    .get_signature = "(self) -> Polyline"});
    cls.method("visualize_geometry",
               "(self, visualize_border: bool = False, opacity: float = 1.0) -> Tuple[Group, List[Label]]",
               "A group of one group per layer, bottom layer first, and the labels of all layers.\n\n"
               "opacity: from 0 (transparent) to 1 (opaque).",
               [](const Args& a) {
                   nb::object opacity = nb::float_(real_number(a["opacity"]));
                   nb::list geometries, labels;
                   for (nb::handle layer : get_own(a["self"], "layers"_name)) {
                       // No material is handed on, so each layer builds its own from the colour of
                       // its soil and the opacity. The groups stay nested per layer, while the
                       // labels are put into one flat list.
                       auto [group, layer_labels] =
                           unpack_pair(layer.attr("visualize_geometry"_name)(a["visualize_border"], opacity));
                       geometries.append(group);
                       for (nb::handle label : layer_labels) labels.append(label);
                   }
                   return nb::make_tuple(a.global("Group")(geometries), labels);
               });
    cls.class_method("_combine_top_bottom_layouts",
                     "(cls, top_soil_layout: 'SoilLayout2D', bottom_soil_layout: 'SoilLayout2D') -> 'SoilLayout2D'",
                     combine_top_bottom_layouts);
    cls.method("split", "(self, *split_lines: Polyline) -> List['SoilLayout2D']",
               "The pieces after cutting along each polyline in turn, lower piece first; a piece that a\n"
               "polyline does not cut stays whole, and no polyline leaves the layout whole.",
               split_layout);
    cls.method("_split_into_top_and_bottom", "(self, polyline: Polyline) -> Tuple['SoilLayout2D', 'SoilLayout2D']",
               split_into_top_and_bottom);
    cls.method("get_left_boundary_polyline", "(self) -> Polyline",
               "The left edge, bottom to top, with a point on every layer boundary.",
               [](const Args& a) { return boundary_polyline(a, "start_point"_name); });
    cls.method("get_right_boundary_polyline", "(self) -> Polyline",
               "The right edge, bottom to top, with a point on every layer boundary.",
               [](const Args& a) { return boundary_polyline(a, "end_point"_name); });
    cls.finish();
}

// --- The module functions of the combination

// The two loops differ in whose layers they walk and which extensions they call.
struct LoopRoles {
    bool top_layers;
    const char* left_follow;
    const char* right_follow;
};
// The functions are declared with pointers to these objects, so they have to live as long as the
// module; constants at namespace scope do. The pairing is crosswise: layers of the bottom layout
// are continued along the outline of the top layout, and the other way round.
constexpr LoopRoles bottom_loop{false, "_follow_left_portion_of_top_profile", "_follow_right_portion_of_top_profile"};
constexpr LoopRoles top_loop{true, "_follow_left_portion_of_bottom_profile", "_follow_right_portion_of_bottom_profile"};

nb::object loop_through_layout(const Args& a) {
    const LoopRoles& roles = a.constant<LoopRoles>();
    nb::handle bottom = a["bottom_soil_layout"], top = a["top_soil_layout"], seem = a["seem"];
    nb::handle walked = roles.top_layers ? top : bottom, other = roles.top_layers ? bottom : top;
    const double bl = real_number(get_own(bottom, "left_boundary"_name));
    const double tl = real_number(get_own(top, "left_boundary"_name));
    const double br = real_number(get_own(bottom, "right_boundary"_name));
    const double tr = real_number(get_own(top, "right_boundary"_name));
    // The new width covers both layouts. With a bottom layout from 0 to 20 and a top one from 5 to
    // 15 it is 0 to 20: the bottom layers need no extension, while the top layers get one on the
    // left (5 > 0) and one on the right (15 < 20).
    const double left = bl < tl ? bl : tl, right = br > tr ? br : tr;
    const double own_left = roles.top_layers ? tl : bl, own_right = roles.top_layers ? tr : br;
    nb::object layer_2d = a.global("SoilLayer2D"), old_profiles = a.global("_follow_old_layer_profiles");
    nb::list made;
    for (nb::handle layer : get_own(walked, "layers"_name)) {
        nb::object new_bottom = empty_polyline(a), new_top = empty_polyline(a);
        // The helper functions hand back their pairs as bottom, then top, the reverse of the order
        // in which the SoilLayer2D constructor takes its profiles. Each piece is attached behind
        // what is already there, so the calls below must keep the order left extension, own
        // profile, right extension.
        auto join = [&](nb::handle pieces) {
            auto [b, t] = unpack_pair(pieces);
            new_bottom = new_bottom.attr("combine_with"_name)(b);
            new_top = new_top.attr("combine_with"_name)(t);
        };
        if (own_left > left)
            join(a.global(roles.left_follow)(walked.attr("get_left_boundary_polyline"_name)(), other, layer, seem));
        join(old_profiles(layer, seem));
        if (own_right < right)
            join(a.global(roles.right_follow)(walked.attr("get_right_boundary_polyline"_name)(), other, layer, seem));
        nb::object soil = get_own(layer, "soil"_name), properties = get_own(layer, "properties"_name);
        nb::object piezo_top = get_own(layer, "piezo_line_top"_name);
        nb::object piezo_bottom = get_own(layer, "piezo_line_bottom"_name);
        // Each walked layer gives exactly one new layer, in the same order, and passes its soil,
        // properties and piezo lines on to it. The piezo lines are not lengthened to the new
        // width.
        made.append(layer_2d(soil, new_top, new_bottom, properties, piezo_top, piezo_bottom));
    }
    return made;
}

// The data that makes follow_portion one of four module functions. The last two fields are keys
// for reading arguments, because the parameters are named differently in each of the four
// signatures.
struct FollowRoles {
    bool left;                 // a left extension (else a right one)
    bool along_top_layout;     // the followed path runs along the top layout (else the bottom layout)
    const char* boundary;      // the name of the boundary parameter
    const char* other_layout;  // the name of the other layout's parameter
};
// The part of the names about top and bottom refers to the layout, not to the profile that is
// followed: along the top layout the path uses its bottom profile, and along the bottom layout its
// top profile, as these are the sides that face the other layout.
constexpr FollowRoles left_top{true, true, "bottom_left_boundary", "top_soil_layout"};
constexpr FollowRoles right_top{false, true, "bottom_right_boundary", "top_soil_layout"};
constexpr FollowRoles left_bottom{true, false, "top_left_boundary", "bottom_soil_layout"};
constexpr FollowRoles right_bottom{false, false, "top_right_boundary", "bottom_soil_layout"};

// The followed path: the part of the other layout's outline between the new boundary and the seam.
nb::object followed_path(const FollowRoles& roles, nb::handle other, nb::handle seem) {
    // A left extension follows the profile and then the right edge, a right extension the left
    // edge and then the profile. The edge is needed for layouts side by side, where the seam lies
    // on that edge and not on the profile. The edges are reversed where needed so that the path
    // passes the seam in the same direction as combine_top_bottom_layouts laid it out.
    nb::object path;
    // Each callee is looked up before its argument is read, as the chained Python calls do.
    if (roles.along_top_layout) {
        if (roles.left) {
            nb::object profile = get_own(other, "bottom_profile"_name);
            Method join(profile, "combine_with"_name);
            path = join(other.attr("get_right_boundary_polyline"_name)());
        } else {
            nb::object left = other.attr("get_left_boundary_polyline"_name)().attr("get_reversed_polyline"_name)();
            Method join(left, "combine_with"_name);
            path = join(get_own(other, "bottom_profile"_name));
        }
    } else {
        if (roles.left) {
            nb::object profile = get_own(other, "top_profile"_name);
            Method join(profile, "combine_with"_name);
            path = join(other.attr("get_right_boundary_polyline"_name)().attr("get_reversed_polyline"_name)());
        } else {
            nb::object left = other.attr("get_left_boundary_polyline"_name)();
            Method join(left, "combine_with"_name);
            path = join(get_own(other, "top_profile"_name));
        }
    }
    // The path is cut where the seam begins or ends. For a left extension the part before the
    // seam's start is kept, for a right extension the part after the seam's end, so the seam
    // itself is not part of the extension.
    Method split(path, "split"_name);
    nb::object parts = split(get_own(seem, roles.left ? "start_point"_name : "end_point"_name));
    return item(parts, roles.left ? 0 : 1);
}

// The stretch along the layout's boundary from an end of the followed path to a corner of the layer.
nb::object connector_piece(const Args& a, nb::handle layer, nb::handle from, nb::handle to, nb::handle along) {
    // A straight line is drawn between the two points and compared with the allowed route. A
    // stretch is found just where that line really runs along the boundary or the seam, so a
    // connector cannot cut through the inside of a layout.
    nb::list ends;
    ends.append(from);
    ends.append(to);
    nb::object stretches = polyline(a, ends).attr("find_overlaps"_name)(along);
    // Without this test, first would end in a bare IndexError; the message names the layer and the
    // corner that could not be reached.
    if (nb::len(stretches) == 0) {
        nb::object x = get_own(to, "x"_name), y = get_own(to, "y"_name);
        raise_error(PyExc_ValueError,
                    message("Layer {!r} cannot be followed across the seam: no stretch of its layout's boundary "
                            "leads from the seam to its corner at ({}, {})",
                            layer, x, y));
    }
    return first(stretches);
}

// The left or right extension of a layer's bottom and top profile: the followed path and a connector.
nb::object follow_portion(const Args& a) {
    // Both profiles of a layer get the same path, so the extension has zero thickness along it.
    // They differ only in the connector that leads from the path to the bottom or the top corner
    // of the layer.
    const FollowRoles& roles = a.constant<FollowRoles>();
    nb::handle layer = a["layer"], seem = a["seem"];
    nb::object path = followed_path(roles, a[roles.other_layout], seem);
    // The allowed route for connectors is the layer's own edge continued by the seam, since the
    // way from the end of the path to a corner can run over either of them.
    nb::object along = a[roles.boundary].attr("combine_with"_name)(seem);
    nb::object pieces[2];
    const nb::handle profiles[2] = {"bottom_profile"_name, "top_profile"_name};
    for (int k = 0; k < 2; ++k) {
        nb::object profile = get_own(layer, profiles[k]);
        if (roles.left) {
            pieces[k] = path;
            nb::object path_end = get_own(path, "end_point"_name), corner = get_own(profile, "start_point"_name);
            // If the path already ends at the corner there is nothing to bridge, and a line
            // between two equal points would have no stretch to find. Otherwise the connector goes
            // behind the path, which runs from the outside inwards.
            if (!path_end.equal(corner)) {
                Method join(pieces[k], "combine_with"_name);
                pieces[k] = join(connector_piece(a, layer, path_end, corner, along));
            }
        } else {
            // On the right the order turns round: the layer's corner comes first, then the
            // connector, then the path outwards. The piece therefore starts empty, and the path is
            // added after the loop.
            pieces[k] = empty_polyline(a);
            nb::object corner = get_own(profile, "end_point"_name), path_start = get_own(path, "start_point"_name);
            if (!corner.equal(path_start)) {
                // The corner is the connector's start here; name it in a refusal.
                nb::list ends;
                ends.append(corner);
                ends.append(path_start);
                nb::object stretches = polyline(a, ends).attr("find_overlaps"_name)(along);
                if (nb::len(stretches) == 0) {
                    nb::object x = get_own(corner, "x"_name), y = get_own(corner, "y"_name);
                    raise_error(PyExc_ValueError,
                                message("Layer {!r} cannot be followed across the seam: no stretch of its layout's "
                                        "boundary leads from its corner at ({}, {}) to the seam",
                                        layer, x, y));
                }
                Method join(pieces[k], "combine_with"_name);
                pieces[k] = join(first(stretches));
            }
        }
    }
    // Added last for both profiles, because on this side the path is the outermost part. If a
    // corner coincides with the start of the path, the piece is still empty here and becomes the
    // path alone.
    if (!roles.left)
        for (auto& piece : pieces) piece = piece.attr("combine_with"_name)(path);
    return nb::make_tuple(pieces[0], pieces[1]);
}

// A layer's own profiles, each continued along the seam where it meets it.
nb::object follow_old_layer_profiles(const Args& a) {
    // The middle part of each new profile, between a possible left and right extension. The pair
    // is bottom first, as loop_through_layout unpacks it.
    nb::handle layer = a["layer"], seem = a["seem"];
    nb::object pieces[2];
    const nb::handle profiles[2] = {"bottom_profile"_name, "top_profile"_name};
    for (int k = 0; k < 2; ++k) {
        nb::object profile = get_own(layer, profiles[k]);
        nb::object stretches = profile.attr("find_overlaps"_name)(seem);
        // A profile that meets the seam in no stretch or in more than one is handed back as the
        // same object, without a copy.
        if (nb::len(stretches) == 1) {
            Method join(profile, "combine_with"_name);
            pieces[k] = join(first(stretches));
        } else {
            pieces[k] = profile;
        }
    }
    return nb::make_tuple(pieces[0], pieces[1]);
}

// The layouts ascend in x, each runs bottom to top without gaps, and all hold the same layers.
nb::object check_soil_layouts(const Args& a) {
    // Taken into a list first, because the layouts are gone through twice: once for their order
    // and levels, once for the comparison with the first one.
    nb::list layouts = new_list(a["soil_layouts"]);
    if (nb::len(layouts) < 2)
        raise_error(PyExc_ValueError, "A SoilLayout2D needs at least 2 positional soil layouts.");
    const double rtol = real_number(a.global("ISCLOSE_RTOL")), atol = real_number(a.global("ISCLOSE_ATOL"));
    nb::object previous_x;
    for (nb::handle layout : layouts) {
        nb::object x = get_own(layout, "x"_name);
        // Only a smaller x is refused, so two layouts at the same position pass this check.
        if (previous_x.is_valid() && x < previous_x)
            raise_error(PyExc_ValueError, "X locations of positional soil layouts are not ascending.");
        previous_x = x;
        nb::object below;
        for (nb::handle layer : get_own(layout, "layers"_name)) {
            // `below` starts unset for each layout, so its lowest layer is not compared with
            // anything. After that each layer must begin where the one beneath ends: tops at -4
            // and -2 need the following bottoms at -4 and -2, within the shared tolerances.
            if (below.is_valid()) {
                nb::object bottom = get_own(layer, "bottom_of_layer"_name), top = get_own(below, "top_of_layer"_name);
                const double bottom_level = real_number(bottom), top_level = real_number(top);
                if (!isclose(bottom_level, top_level, rtol, atol))
                    raise_error(PyExc_ValueError, "SoilLayout is not ordered from bottom to top or not continuous");
            }
            below = nb::borrow(layer);
        }
    }
    // All further layouts are compared with the first. Equality with one reference is enough for
    // them to be equal among themselves, and it is the first layout whose soils
    // from_positional_soil_layouts uses.
    nb::list reference = new_list(get_own(first(layouts), "layers"_name));
    const std::size_t count = nb::len(reference);
    for (std::size_t k = 1; k < nb::len(layouts); ++k) {
        nb::object layout = layouts[k];
        nb::list layers = new_list(get_own(layout, "layers"_name));
        // The count is compared before the layers are, so the index i below is valid in both
        // lists.
        if (nb::len(layers) != count)
            raise_error(PyExc_ValueError,
                        message("Number of soil layers is not identical in all soil layouts for soil layout at {}",
                                get_own(layout, "x"_name)));
        for (std::size_t i = 0; i < count; ++i) {
            nb::object mine = reference[i], theirs = layers[i];
            // The levels are left out of the comparison, since they are what may differ between
            // positions. Of the soils, name and properties have to be equal; two separate soil
            // objects with the same content are accepted.
            if (!get_own(mine, "properties"_name).equal(get_own(theirs, "properties"_name)))
                raise_error(PyExc_ValueError, message("Soil layer {} is not identical in all soil layouts", i));
            nb::object my_soil = get_own(mine, "soil"_name), their_soil = get_own(theirs, "soil"_name);
            if (get_own(my_soil, "name"_name).not_equal(get_own(their_soil, "name"_name)) ||
                !get_own(my_soil, "properties"_name).equal(get_own(their_soil, "properties"_name)))
                raise_error(PyExc_ValueError, message("The soil in layer {} is not identical in all soil layouts", i));
        }
    }
    return nb::none();
}

// One C++ function stands behind several Python names, and Body ties each name to its roles, which
// the function reads back with a.constant. The parameter names in the four follow signatures have
// to equal the boundary and other_layout strings of the roles bound to them.
void declare_combination_functions(ModuleBody& body) {
    const char* loop_signature =
        "(bottom_soil_layout: SoilLayout2D, top_soil_layout: SoilLayout2D, seem: Polyline) -> List[SoilLayer2D]";
    body.def("_loop_through_bottom_layout", loop_signature, Body(loop_through_layout, &bottom_loop));
    body.def("_loop_through_top_layout", loop_signature, Body(loop_through_layout, &top_loop));
    body.def("_follow_left_portion_of_top_profile",
             "(bottom_left_boundary: Polyline, top_soil_layout: SoilLayout2D, layer: SoilLayer2D, seem: Polyline) "
             "-> Tuple[Polyline, Polyline]",
             Body(follow_portion, &left_top));
    body.def("_follow_right_portion_of_top_profile",
             "(bottom_right_boundary: Polyline, top_soil_layout: SoilLayout2D, layer: SoilLayer2D, seem: Polyline) "
             "-> Tuple[Polyline, Polyline]",
             Body(follow_portion, &right_top));
    body.def("_follow_left_portion_of_bottom_profile",
             "(top_left_boundary: Polyline, bottom_soil_layout: SoilLayout2D, layer: SoilLayer2D, seem: Polyline) "
             "-> Tuple[Polyline, Polyline]",
             Body(follow_portion, &left_bottom));
    body.def("_follow_right_portion_of_bottom_profile",
             "(top_right_boundary: Polyline, bottom_soil_layout: SoilLayout2D, layer: SoilLayer2D, seem: Polyline) "
             "-> Tuple[Polyline, Polyline]",
             Body(follow_portion, &right_bottom));
    body.def("_follow_old_layer_profiles", "(layer: SoilLayer2D, seem: Polyline) -> Tuple[Polyline, Polyline]",
             follow_old_layer_profiles);
    body.def("_check_soil_layouts", "(soil_layouts: List[PositionalSoilLayout]) -> None", check_soil_layouts);
}

}  // namespace

// The layout's functions fetch SoilLayer2D by name with a.global when they run, not when they are
// declared, so the two declaration functions hold no reference to each other.
void declare_soil_layer_2d(ModuleBody& body) { declare_soil_layer_2d_statement(body); }

void declare_layout_2d(ModuleBody& body) {
    declare_soil_layout_2d_statement(body);
    declare_combination_functions(body);
}

}  // namespace tessam::geo
