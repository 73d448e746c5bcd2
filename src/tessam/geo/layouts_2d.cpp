// Two-dimensional soil layers and layouts: their checks, dictionary forms and
// geometry, the layouts made from one-dimensional ones, combined along a seam
// and split along polylines. Profiles are worked on through the operations of
// Polyline; the checks over whole profiles read them once into plain C++.
#include <cmath>

#include "tessam/geo/geo.hpp"
#include "cores/profiles.hpp"

namespace tessam::geo {

namespace {

namespace pr = profiles;
using namespace nb::literals;

// --- Shared words

// The interpreter's math.isclose.
bool isclose(double a, double b, double rtol, double atol) {
    if (a == b) return true;
    if (std::isinf(a) || std::isinf(b)) return false;
    const double diff = std::abs(a - b);
    return diff <= std::abs(rtol * b) || diff <= std::abs(rtol * a) || diff <= atol;
}

bool isclose_shared(const Args& a, nb::handle x, nb::handle y) {
    return isclose(real_number(x), real_number(y), real_number(a.global("ISCLOSE_RTOL")),
                   real_number(a.global("ISCLOSE_ATOL")));
}

nb::object item(nb::handle list, Py_ssize_t index) {
    const Py_ssize_t size = static_cast<Py_ssize_t>(nb::len(list));
    if (index < 0) index += size;
    if (index < 0 || index >= size) raise_error(PyExc_IndexError, "list index out of range");
    return list[index];
}

nb::object first(nb::handle list) { return item(list, 0); }
nb::object last(nb::handle list) { return item(list, -1); }

// A point's coordinate: a Point keeps it in its own attribute, which is read
// without the detour through its property.
double coordinate(nb::handle point, nb::handle point_class, nb::handle own, nb::handle property) {
    if (point.type().is(point_class)) {
        nb::object value = nb::getattr(point, own);
        if (is_exactly<nb::float_>(value) || is_exactly<nb::int_>(value)) return real_number(value);
    }
    return real_number(point.attr(property));
}

pr::Line read_line(nb::handle polyline) {
    static const nb::handle point_class = kept(nb::module_::import_("tessam.geometry").attr("Point"));
    pr::Line line;
    nb::object list = polyline.attr("points"_name);
    if (is_exactly<nb::list>(list)) line.reserve(nb::len(list));
    for (nb::handle point : list) {
        const pr::Pt p{coordinate(point, point_class, "_x"_name, "x"_name),
                       coordinate(point, point_class, "_y"_name, "y"_name)};
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            raise_error(PyExc_ValueError, message("Points of a profile need finite coordinates, not {!r}", point));
        line.push_back(p);
    }
    return line;
}

nb::object polyline(const Args& a, nb::handle points) { return a.global("Polyline")(points); }

// A new polyline of new points.
nb::object polyline_of(const Args& a, const pr::Line& line) {
    nb::object point = a.global("Point");
    nb::list points;
    for (const pr::Pt& p : line) points.append(point(p.x, p.y));
    return polyline(a, points);
}

// The envelope of two profiles in plain C++, as Polyline.get_lowest_or_highest_profile_x gives it.
pr::Line plain_envelope(const pr::Line& one, const pr::Line& other, bool lowest) {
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

nb::object layer_init(const Args& a) {
    nb::handle self = a["self"], top = a["top_profile"], bottom = a["bottom_profile"];
    {
        nb::object top_x = top.attr("start_point").attr("x"), bottom_x = bottom.attr("start_point").attr("x");
        if (!isclose(real_number(top_x), real_number(bottom_x), layer_rtol, 0.0))
            raise_error(PyExc_ValueError,
                        message("Top and bottom of soil layer 2D do not have identical start points. "
                                "top_profile.start_point.x: {}, bottom_profile.start_point.x: {}",
                                top_x, bottom_x));
    }
    {
        nb::object top_x = top.attr("end_point").attr("x"), bottom_x = bottom.attr("end_point").attr("x");
        if (!isclose(real_number(top_x), real_number(bottom_x), layer_rtol, 0.0))
            raise_error(PyExc_ValueError,
                        message("Top and bottom of soil layer 2D do not have identical end points. "
                                "top_profile.end_point.x: {}, bottom_profile.end_point.x: {}",
                                top_x, bottom_x));
    }
    // Every point of the upper envelope of the two profiles must lie on the top profile.
    {
        const pr::Line top_line = read_line(top), bottom_line = read_line(bottom);
        const double eps = pr::tolerance({&top_line, &bottom_line});
        pr::Refs upper;
        try {
            upper = pr::envelope(top_line, bottom_line, false, eps);
        } catch (const pr::Refusal& refusal) {
            raise_error(PyExc_ValueError, refusal.what());
        }
        pr::Line points;
        for (const pr::Ref& r : upper) points.push_back(r.p);
        if (pr::first_not_on(top_line, points, eps) < points.size())
            raise_error(PyExc_ValueError, "Top profile lies (partly) below bottom profile of layer");
    }
    set_attributes(a, {"soil", "top_profile", "bottom_profile", "piezo_line_top", "piezo_line_bottom"});
    nb::handle properties = a["properties"];
    nb::setattr(self, "properties", munchify(a, properties.is_none() ? nb::object(nb::dict()) : nb::borrow(properties)));
    return nb::none();
}

nb::object layer_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict d;
    d["soil"] = self.attr("soil").attr("serialize")();
    d["top_profile"] = self.attr("top_profile").attr("serialize")();
    d["bottom_profile"] = self.attr("bottom_profile").attr("serialize")();
    d["properties"] = unmunchify(a, self.attr("properties"));
    for (const char* name : {"piezo_line_top", "piezo_line_bottom"}) {
        nb::object line = nb::getattr(self, name);
        if (!line.is_none()) d[name] = line.attr("serialize")();
    }
    return d;
}

nb::object layer_from_dict(const Args& a) {
    nb::handle d = a["soil_layer_dict"];
    nb::object soil = a.global("Soil").attr("from_dict")(d["soil"]);
    nb::object reader = a.global("Polyline").attr("_deserialize");
    nb::object top = reader(d["top_profile"]);
    nb::object bottom = reader(d["bottom_profile"]);
    nb::object properties = d.attr("get")("properties");
    nb::object piezo_from_dict = a.global("PiezoLine").attr("from_dict");
    nb::object piezo_top = contains(d, "piezo_line_top") ? piezo_from_dict(d["piezo_line_top"]) : nb::none();
    nb::object piezo_bottom = contains(d, "piezo_line_bottom") ? piezo_from_dict(d["piezo_line_bottom"]) : nb::none();
    return a["cls"](soil, top, bottom, properties, piezo_top, piezo_bottom);
}

nb::object layer_left_boundary(const Args& a) { return a["self"].attr("bottom_profile").attr("start_point").attr("x"); }
nb::object layer_right_boundary(const Args& a) { return a["self"].attr("bottom_profile").attr("end_point").attr("x"); }

nb::object layer_repr(const Args& a) { return message("<SoilLayer type='{}'>", a["self"].attr("soil").attr("name")); }

nb::object layer_update_soil_properties(const Args& a) {
    a["self"].attr("soil").attr("update_properties")(a["properties"]);
    return nb::none();
}

nb::object layer_update_properties(const Args& a) {
    nb::setattr(a["self"], "properties", munchify(a, a["properties"]));
    return nb::none();
}

nb::object layer_polygons(const Args& a) {
    nb::handle self = a["self"];
    nb::object top = self.attr("top_profile"), bottom = self.attr("bottom_profile");
    nb::object polygon = a.global("Polygon");
    nb::list intersections = new_list(bottom.attr("intersections_with_polyline")(top));
    nb::list polygons;
    nb::object previous = nb::none();
    for (std::size_t k = 0; k <= nb::len(intersections); ++k) {
        nb::object right = k < nb::len(intersections) ? nb::object(intersections[k]) : nb::none();
        nb::object top_run = top.attr("get_polyline_between")(
            previous.is_none() ? top.attr("start_point") : previous, right.is_none() ? top.attr("end_point") : right,
            "inclusive"_a = true);
        nb::object bottom_run = bottom.attr("get_polyline_between")(
            previous.is_none() ? bottom.attr("start_point") : previous,
            right.is_none() ? bottom.attr("end_point") : right, "inclusive"_a = true);
        nb::list ring = new_list(top_run.attr("points"));
        nb::list bottom_points = new_list(bottom_run.attr("points"));
        for (std::size_t j = nb::len(bottom_points); j-- > 0;) {
            nb::object point = bottom_points[j];
            if (nb::len(ring) > 0 && (point.equal(ring[0]) || point.equal(last(ring)))) continue;
            ring.append(point);
        }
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

nb::object layer_visualize_geometry(const Args& a) {
    nb::handle self = a["self"];
    const double opacity = real_number(a["opacity"]);
    nb::object material_class = a.global("Material"), point = a.global("Point"), line = a.global("Line");
    nb::object extrusion = a.global("CircularExtrusion"), label = a.global("Label");
    nb::object border = material_class("soil_border", "color"_a = a.global("Color")(255, 0, 0),
                                       "threejs_metalness"_a = 0, "threejs_roughness"_a = 1);
    nb::list geometries, labels;
    nb::object soil = self.attr("soil");
    nb::object material = nb::borrow(a["material"]);
    if (!truthy(material))
        material = material_class("soil_material", "color"_a = soil.attr("color"), "threejs_opacity"_a = opacity);
    const bool border_wanted = truthy(a["visualize_border"]);
    for (nb::handle polygon : self.attr("polygons")()) {
        nb::setattr(polygon, "material", material);
        geometries.append(polygon);
        labels.append(label(call(point, nb::tuple(polygon.attr("centroid")), nb::dict()), soil.attr("name")));
        if (border_wanted) {
            nb::list points = new_list(polygon.attr("points"));
            const std::size_t count = nb::len(points);
            points.append(points[0]);
            for (std::size_t i = 0; i < count; ++i) {
                nb::object p = points[i], q = points[i + 1];
                nb::object segment = line(point(p.attr("x"), p.attr("y"), 1), point(q.attr("x"), q.attr("y"), 1));
                geometries.append(extrusion(0.05, segment, "material"_a = border));
            }
        }
    }
    return nb::make_tuple(a.global("Group")(geometries), labels);
}

nb::object layer_top_y(const Args& a) {
    nb::object x = nb::float_(real_number(a["x"]));
    return first(a["self"].attr("top_profile").attr("intersections_with_x_location")(x)).attr("y");
}

nb::object layer_bottom_y(const Args& a) {
    nb::object x = nb::float_(real_number(a["x"]));
    return last(a["self"].attr("bottom_profile").attr("intersections_with_x_location")(x)).attr("y");
}

nb::object layer_height_at_x(const Args& a) {
    nb::handle self = a["self"], x = a["x"];
    nb::object top = self.attr("top_y_coordinate")(x);
    return top - self.attr("bottom_y_coordinate")(x);
}

// --- SoilLayout2D: the container

nb::object layout_init(const Args& a) {
    nb::handle self = a["self"], layers = a["soil_layers"];
    if (nb::len(layers) == 0) raise_error(PyExc_ValueError, "soil layers are empty");
    nb::object first_layer = first(new_list(layers));
    nb::object left = first_layer.attr("left_boundary"), right = first_layer.attr("right_boundary");
    nb::object previous_top;
    std::size_t i = 0;
    for (nb::handle layer : layers) {
        if (!isclose_shared(a, layer.attr("left_boundary"), left))
            raise_error(PyExc_ValueError, "Left boundary of SoilLayer2D does not match with the SoilLayout2D");
        if (!isclose_shared(a, layer.attr("right_boundary"), right))
            raise_error(PyExc_ValueError, "Right boundary of SoilLayer2D does not match with the SoilLayout2D");
        if (previous_top.is_valid() && !truthy(layer.attr("bottom_profile").attr("is_equal_to")(previous_top)))
            raise_error(PyExc_ValueError,
                        message("Bottom profile of layer {} does not coincide with top profile of previous layer", i));
        previous_top = layer.attr("top_profile");
        ++i;
    }
    nb::object piezo_lines = nb::borrow(a["piezo_lines"]);
    if (piezo_lines.is_none() || !truthy(piezo_lines)) piezo_lines = nb::list();
    for (nb::handle line : piezo_lines) {
        if (!isclose_shared(a, line.attr("start_point").attr("x"), left) ||
            !isclose_shared(a, line.attr("end_point").attr("x"), right))
            raise_error(PyExc_ValueError, "Not all pl lines span the entire soil layout from left to right boundary.");
    }
    nb::setattr(self, "left_boundary", left);
    nb::setattr(self, "right_boundary", right);
    nb::setattr(self, "piezo_lines", piezo_lines);
    nb::setattr(self, "layers", layers);
    return nb::none();
}

nb::object layout_from_dict(const Args& a) {
    nb::object from_dict = a.global("SoilLayer2D").attr("from_dict");
    nb::list layers;
    for (nb::handle d : nb::object(a["soil_layout_2d_dict"]["layers"])) layers.append(from_dict(d));
    return a["cls"](layers);
}

nb::object layout_serialize(const Args& a) {
    nb::list layers;
    for (nb::handle layer : a["self"].attr("layers")) layers.append(layer.attr("serialize")());
    nb::dict d;
    d["layers"] = layers;
    return d;
}

nb::object layout_top_profile(const Args& a) { return last(a["self"].attr("layers")).attr("top_profile"); }
nb::object layout_bottom_profile(const Args& a) { return first(a["self"].attr("layers")).attr("bottom_profile"); }

nb::object layout_visualize_geometry(const Args& a) {
    nb::object opacity = nb::float_(real_number(a["opacity"]));
    nb::list geometries, labels;
    for (nb::handle layer : a["self"].attr("layers")) {
        auto [group, layer_labels] = unpack_pair(layer.attr("visualize_geometry")(a["visualize_border"], opacity));
        geometries.append(group);
        for (nb::handle label : layer_labels) labels.append(label);
    }
    return nb::make_tuple(a.global("Group")(geometries), labels);
}

nb::object boundary_polyline(const Args& a, const char* end) {
    nb::list points;
    bool first_layer = true;
    for (nb::handle layer : a["self"].attr("layers")) {
        if (first_layer) points.append(layer.attr("bottom_profile").attr(end));
        first_layer = false;
        nb::object point = layer.attr("top_profile").attr(end);
        if (!point.equal(last(points))) points.append(point);
    }
    return polyline(a, points);
}

nb::object layout_left_boundary_polyline(const Args& a) { return boundary_polyline(a, "start_point"); }
nb::object layout_right_boundary_polyline(const Args& a) { return boundary_polyline(a, "end_point"); }

// --- Layouts from one-dimensional layouts

nb::object check_soil_layouts(const Args& a) {
    nb::list layouts = new_list(a["soil_layouts"]);
    if (nb::len(layouts) < 2)
        raise_error(PyExc_ValueError, "A SoilLayout2D needs at least 2 positional soil layouts.");
    const double rtol = real_number(a.global("ISCLOSE_RTOL")), atol = real_number(a.global("ISCLOSE_ATOL"));
    nb::object previous_x;
    for (nb::handle layout : layouts) {
        nb::object x = layout.attr("x");
        if (previous_x.is_valid() && x < previous_x)
            raise_error(PyExc_ValueError, "X locations of positional soil layouts are not ascending.");
        previous_x = x;
        nb::object below;
        for (nb::handle layer : layout.attr("layers")) {
            if (below.is_valid() && !isclose(real_number(layer.attr("bottom_of_layer")),
                                             real_number(below.attr("top_of_layer")), rtol, atol))
                raise_error(PyExc_ValueError, "SoilLayout is not ordered from bottom to top or not continuous");
            below = nb::borrow(layer);
        }
    }
    nb::list reference = new_list(first(layouts).attr("layers"));
    const std::size_t count = nb::len(reference);
    for (std::size_t k = 1; k < nb::len(layouts); ++k) {
        nb::object layout = layouts[k];
        nb::list layers = new_list(layout.attr("layers"));
        if (nb::len(layers) != count)
            raise_error(PyExc_ValueError,
                        message("Number of soil layers is not identical in all soil layouts for soil layout at {}",
                                layout.attr("x")));
        for (std::size_t i = 0; i < count; ++i) {
            nb::object mine = reference[i], theirs = layers[i];
            if (!mine.attr("properties").equal(theirs.attr("properties")))
                raise_error(PyExc_ValueError, message("Soil layer {} is not identical in all soil layouts", i));
            nb::object my_soil = mine.attr("soil"), their_soil = theirs.attr("soil");
            if (my_soil.attr("name").not_equal(their_soil.attr("name")) ||
                !my_soil.attr("properties").equal(their_soil.attr("properties")))
                raise_error(PyExc_ValueError, message("The soil in layer {} is not identical in all soil layouts", i));
        }
    }
    return nb::none();
}

nb::object from_positional_soil_layouts(const Args& a) {
    // Thousands of new points and polylines, none of them garbage yet.
    PausedCollection paused;
    nb::handle layouts = a["positional_soil_layouts"], top_profile = a["top_profile"];
    a.global("_check_soil_layouts")(layouts);
    if (!truthy(top_profile.attr("is_monotonic_ascending_x")(false)))
        raise_error(PyExc_ValueError, "X values of top profile points are not ascending");
    nb::list all = new_list(layouts);
    nb::object layer_2d = a.global("SoilLayer2D");
    std::vector<nb::list> columns;  // the layers of every layout, by position
    for (nb::handle layout : all) columns.push_back(new_list(layout.attr("layers")));
    nb::list first_layers = columns.front();
    const std::size_t count = nb::len(first_layers);
    // The levels at the positions are joined to the ground in plain C++: the
    // points between them are never needed as objects.
    std::vector<double> xs;
    for (nb::handle layout : all) xs.push_back(real_number(layout.attr("x")));
    const pr::Line ground = read_line(top_profile);
    nb::list made;
    for (std::size_t i = 0; i < count; ++i) {
        pr::Line tops, bottoms;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            nb::object layer = item(columns[k], static_cast<Py_ssize_t>(i));
            tops.push_back({xs[k], real_number(layer.attr("top_of_layer"))});
            bottoms.push_back({xs[k], real_number(layer.attr("bottom_of_layer"))});
        }
        nb::object top =
            i + 1 == count ? nb::borrow(top_profile) : polyline_of(a, plain_envelope(tops, ground, true));
        nb::object bottom = polyline_of(a, plain_envelope(bottoms, ground, true));
        nb::object layer = first_layers[i];
        made.append(layer_2d(layer.attr("soil"), top, bottom, layer.attr("properties")));
    }
    return a["cls"](made, a["piezo_lines"]);
}

nb::object from_single_soil_layout(const Args& a) {
    nb::object left = nb::float_(real_number(a["left_boundary"])), right = nb::float_(real_number(a["right_boundary"]));
    nb::object positional = a.global("PositionalSoilLayout");
    nb::object layers = a["soil_layout"].attr("layers");
    nb::list layouts;
    layouts.append(positional(left, layers));
    layouts.append(positional(right, layers));
    return a["cls"].attr("from_positional_soil_layouts")(layouts, a["top_profile"], a["piezo_lines"]);
}

// --- Combining layouts

nb::object combine_soil_layouts_2d(const Args& a) {
    nb::tuple layouts = nb::borrow<nb::tuple>(a["soil_layouts_2d"]);
    if (nb::len(layouts) < 2)
        raise_error(PyExc_ValueError, "Combine soil_layouts_2d needs at least 2 SoilLayout2D instances");
    nb::handle cls = a["cls"];
    nb::object result = layouts[0];
    for (std::size_t k = 1; k < nb::len(layouts); ++k) {
        nb::object added = layouts[k];
        if (nb::len(result.attr("top_profile").attr("find_overlaps")(added.attr("bottom_profile"))) == 1) {
            result = cls.attr("_combine_top_bottom_layouts")(added, result);
        } else if (nb::len(result.attr("bottom_profile").attr("find_overlaps")(added.attr("top_profile"))) == 1) {
            result = cls.attr("_combine_top_bottom_layouts")(result, added);
        } else if (isclose_shared(a, result.attr("right_boundary"), added.attr("left_boundary")) ||
                   isclose_shared(a, result.attr("left_boundary"), added.attr("right_boundary"))) {
            result = cls.attr("_combine_top_bottom_layouts")(added, result);
        } else {
            raise_error(PyExc_ValueError, "Combined soil layout 2d's have no intersection");
        }
    }
    return result;
}

nb::object combine_top_bottom_layouts(const Args& a) {
    // Thousands of new points and polylines, none of them garbage yet.
    PausedCollection paused;
    nb::handle top = a["top_soil_layout"], bottom = a["bottom_soil_layout"];
    nb::object bottom_half_round = bottom.attr("get_left_boundary_polyline")()
                                       .attr("combine_with")(bottom.attr("top_profile"))
                                       .attr("combine_with")(bottom.attr("get_right_boundary_polyline")()
                                                                 .attr("get_reversed_polyline")());
    nb::object top_half_round = top.attr("get_left_boundary_polyline")()
                                    .attr("get_reversed_polyline")()
                                    .attr("combine_with")(top.attr("bottom_profile"))
                                    .attr("combine_with")(top.attr("get_right_boundary_polyline")());
    nb::object seams = bottom_half_round.attr("find_overlaps")(top_half_round);
    if (nb::len(seams) != 1)
        raise_error(PyExc_ValueError, "Two soil layouts to combine should have exactly one intersection.");
    nb::object seem = first(seams);
    nb::list layers = new_list(a.global("_loop_through_bottom_layout")(bottom, top, seem));
    for (nb::handle layer : a.global("_loop_through_top_layout")(bottom, top, seem)) layers.append(layer);
    return a["cls"](layers);
}

// The two loops differ in which layout's layers they walk and which extensions they call.
struct LoopRoles {
    bool top_layers;
    const char* left_follow;
    const char* right_follow;
};
constexpr LoopRoles bottom_loop{false, "_follow_left_portion_of_top_profile", "_follow_right_portion_of_top_profile"};
constexpr LoopRoles top_loop{true, "_follow_left_portion_of_bottom_profile", "_follow_right_portion_of_bottom_profile"};

nb::object loop_through_layout(const Args& a) {
    const LoopRoles& roles = a.constant<LoopRoles>();
    nb::handle bottom = a["bottom_soil_layout"], top = a["top_soil_layout"], seem = a["seem"];
    nb::handle walked = roles.top_layers ? top : bottom, other = roles.top_layers ? bottom : top;
    const double bl = real_number(bottom.attr("left_boundary")), tl = real_number(top.attr("left_boundary"));
    const double br = real_number(bottom.attr("right_boundary")), tr = real_number(top.attr("right_boundary"));
    const double left = bl < tl ? bl : tl, right = br > tr ? br : tr;
    const double own_left = roles.top_layers ? tl : bl, own_right = roles.top_layers ? tr : br;
    nb::object layer_2d = a.global("SoilLayer2D"), old_profiles = a.global("_follow_old_layer_profiles");
    nb::list made;
    for (nb::handle layer : walked.attr("layers")) {
        nb::object new_bottom = empty_polyline(a), new_top = empty_polyline(a);
        auto join = [&](nb::handle pieces) {
            auto [b, t] = unpack_pair(pieces);
            new_bottom = new_bottom.attr("combine_with")(b);
            new_top = new_top.attr("combine_with")(t);
        };
        if (own_left > left)
            join(a.global(roles.left_follow)(walked.attr("get_left_boundary_polyline")(), other, layer, seem));
        join(old_profiles(layer, seem));
        if (own_right < right)
            join(a.global(roles.right_follow)(walked.attr("get_right_boundary_polyline")(), other, layer, seem));
        made.append(layer_2d(layer.attr("soil"), new_top, new_bottom, layer.attr("properties"),
                             layer.attr("piezo_line_top"), layer.attr("piezo_line_bottom")));
    }
    return made;
}

// --- Following layer profiles across the seam

struct FollowRoles {
    bool left;                 // a left extension (else a right one)
    bool along_top_layout;     // the followed path runs along the top layout (else the bottom layout)
    const char* boundary;      // the name of the boundary parameter
    const char* other_layout;  // the name of the other layout's parameter
};
constexpr FollowRoles left_top{true, true, "bottom_left_boundary", "top_soil_layout"};
constexpr FollowRoles right_top{false, true, "bottom_right_boundary", "top_soil_layout"};
constexpr FollowRoles left_bottom{true, false, "top_left_boundary", "bottom_soil_layout"};
constexpr FollowRoles right_bottom{false, false, "top_right_boundary", "bottom_soil_layout"};

// The followed path: the part of the other layout's outline between the new boundary and the seam.
nb::object followed_path(const FollowRoles& roles, nb::handle other, nb::handle seem) {
    nb::object path;
    if (roles.along_top_layout) {
        path = roles.left ? other.attr("bottom_profile").attr("combine_with")(other.attr("get_right_boundary_polyline")())
                          : other.attr("get_left_boundary_polyline")()
                                .attr("get_reversed_polyline")()
                                .attr("combine_with")(other.attr("bottom_profile"));
    } else {
        path = roles.left ? other.attr("top_profile")
                                .attr("combine_with")(other.attr("get_right_boundary_polyline")()
                                                          .attr("get_reversed_polyline")())
                          : other.attr("get_left_boundary_polyline")().attr("combine_with")(other.attr("top_profile"));
    }
    nb::object parts = path.attr("split")(seem.attr(roles.left ? "start_point" : "end_point"));
    return item(parts, roles.left ? 0 : 1);
}

// The stretch along the layout's own boundary from one end of the followed path to a corner of the layer.
nb::object connector_piece(const Args& a, nb::handle layer, nb::handle from, nb::handle to, nb::handle along) {
    nb::list ends;
    ends.append(from);
    ends.append(to);
    nb::object stretches = polyline(a, ends).attr("find_overlaps")(along);
    if (nb::len(stretches) == 0)
        raise_error(PyExc_ValueError,
                    message("Layer {!r} cannot be followed across the seam: no stretch of its layout's boundary "
                            "leads from the seam to its corner at ({}, {})",
                            layer, to.attr("x"), to.attr("y")));
    return first(stretches);
}

nb::object follow_portion(const Args& a) {
    const FollowRoles& roles = a.constant<FollowRoles>();
    nb::handle layer = a["layer"], seem = a["seem"];
    nb::object path = followed_path(roles, a[roles.other_layout], seem);
    nb::object along = a[roles.boundary].attr("combine_with")(seem);
    nb::object pieces[2];
    const char* profiles[2] = {"bottom_profile", "top_profile"};
    for (int k = 0; k < 2; ++k) {
        nb::object profile = layer.attr(profiles[k]);
        if (roles.left) {
            pieces[k] = path;
            nb::object path_end = path.attr("end_point"), corner = profile.attr("start_point");
            if (!path_end.equal(corner))
                pieces[k] = pieces[k].attr("combine_with")(connector_piece(a, layer, path_end, corner, along));
        } else {
            pieces[k] = empty_polyline(a);
            nb::object corner = profile.attr("end_point"), path_start = path.attr("start_point");
            if (!corner.equal(path_start)) {
                // The corner is the connector's start here; name it in a refusal.
                nb::list ends;
                ends.append(corner);
                ends.append(path_start);
                nb::object stretches = polyline(a, ends).attr("find_overlaps")(along);
                if (nb::len(stretches) == 0)
                    raise_error(PyExc_ValueError,
                                message("Layer {!r} cannot be followed across the seam: no stretch of its layout's "
                                        "boundary leads from its corner at ({}, {}) to the seam",
                                        layer, corner.attr("x"), corner.attr("y")));
                pieces[k] = pieces[k].attr("combine_with")(first(stretches));
            }
        }
    }
    if (!roles.left)
        for (auto& piece : pieces) piece = piece.attr("combine_with")(path);
    return nb::make_tuple(pieces[0], pieces[1]);
}

nb::object follow_old_layer_profiles(const Args& a) {
    nb::handle layer = a["layer"], seem = a["seem"];
    nb::object pieces[2];
    const char* profiles[2] = {"bottom_profile", "top_profile"};
    for (int k = 0; k < 2; ++k) {
        nb::object profile = layer.attr(profiles[k]);
        nb::object stretches = profile.attr("find_overlaps")(seem);
        pieces[k] = nb::len(stretches) == 1 ? profile.attr("combine_with")(first(stretches)) : profile;
    }
    return nb::make_tuple(pieces[0], pieces[1]);
}

// --- Splitting a layout

nb::object split_layout(const Args& a) {
    nb::list pieces;
    pieces.append(a["self"]);
    for (nb::handle line : a["split_lines"]) {
        nb::list result;
        for (nb::handle piece : pieces) {
            try {
                auto [lower, upper] = unpack_pair(piece.attr("_split_into_top_and_bottom")(line));
                result.append(lower);
                result.append(upper);
            } catch (nb::python_error& e) {
                if (!e.matches(PyExc_ValueError)) throw;
                result.append(piece);
            }
        }
        pieces = result;
    }
    return pieces;
}

bool on(nb::handle polyline, nb::handle point) { return truthy(polyline.attr("point_is_on_polyline")(point)); }

nb::object split_into_top_and_bottom(const Args& a) {
    // Thousands of new points and polylines, none of them garbage yet.
    PausedCollection paused;
    nb::handle self = a["self"], cut = a["polyline"];
    if (!truthy(cut.attr("is_monotonic_ascending_x")(false)))
        raise_error(PyExc_ValueError,
                    "A SoilLayout2D can only be split by a polyline that is monotonic ascending in x direction");
    nb::object polyline_class = a.global("Polyline");
    nb::object concatenate = polyline_class.attr("_concatenate");
    nb::object T = self.attr("top_profile"), B = self.attr("bottom_profile");
    nb::object L = self.attr("get_left_boundary_polyline")(), R = self.attr("get_right_boundary_polyline")();
    nb::object own_boundary =
        concatenate(concatenate(concatenate(B, R), T.attr("get_reversed_polyline")()), L.attr("get_reversed_polyline")());
    for (const char* end : {"start_point", "end_point"}) {
        nb::object point = cut.attr(end);
        nb::object y = point.attr("y");
        std::size_t below = 0;
        for (nb::handle crossing : own_boundary.attr("intersections_with_x_location")(point.attr("x")))
            if (crossing.attr("y") < y) ++below;
        if (below % 2 == 1)
            raise_error(PyExc_ValueError, "Start point or end point of split line lies within the soil_layout to split");
    }
    nb::list intersections = new_list(cut.attr("intersections_with_polyline")(own_boundary));
    if (nb::len(intersections) < 2)
        raise_error(PyExc_ValueError,
                    message("A SoilLayout2D can only be split by a polyline that has at least 2 intersections with its "
                            "boundary; {} intersections found.",
                            nb::len(intersections)));
    nb::object split_line = cut.attr("get_polyline_between")(first(intersections), last(intersections), true);
    nb::object S = split_line.attr("start_point"), E = split_line.attr("end_point");
    const double left = real_number(self.attr("left_boundary")), right = real_number(self.attr("right_boundary"));
    nb::object top_limit = split_line, bottom_limit = split_line;
    auto part = [](nb::handle profile, nb::handle point, int index) { return item(profile.attr("split")(point), index); };
    auto join = [](nb::handle one, nb::handle other) { return one.attr("combine_with")(other); };
    if ((on(T, S) || on(L, S)) && (on(B, E) || on(R, E))) {
        if (real_number(S.attr("x")) > left) top_limit = join(part(T, S, 0), split_line);
        if (real_number(E.attr("x")) < right) bottom_limit = join(split_line, part(B, E, 1));
    } else if ((on(T, E) || on(R, E)) && (on(B, S) || on(L, S))) {
        if (real_number(E.attr("x")) < right) top_limit = join(split_line, part(T, E, 1));
        if (real_number(S.attr("x")) > left) bottom_limit = join(part(B, S, 0), split_line);
    } else if (on(T, S) && on(T, E)) {
        top_limit = join(join(part(T, S, 0), split_line), part(T, E, 1));
    } else {
        bottom_limit = join(join(part(B, S, 0), split_line), part(B, E, 1));
    }
    nb::object layer_2d = a.global("SoilLayer2D");
    nb::list lower_layers, upper_layers;
    // The new profiles of every layer are envelopes of envelopes: worked out in
    // plain C++ over the profiles read once, only the kept ones made as objects.
    const pr::Line top_line = read_line(T), bottom_line = read_line(B);
    const pr::Line upper_limit = read_line(top_limit), lower_limit = read_line(bottom_limit);
    auto equal = [](const pr::Line& one, const pr::Line& other) {
        return pr::equal(one, other, pr::tolerance({&one, &other}));
    };
    for (nb::handle layer : self.attr("layers")) {
        const pr::Line bottom = read_line(layer.attr("bottom_profile")), top = read_line(layer.attr("top_profile"));
        const pr::Line upper_bottom = plain_envelope(plain_envelope(bottom, lower_limit, false), top_line, true);
        const pr::Line upper_top = plain_envelope(plain_envelope(top, lower_limit, false), top_line, true);
        const pr::Line lower_bottom = plain_envelope(plain_envelope(bottom, upper_limit, true), bottom_line, false);
        const pr::Line lower_top = plain_envelope(plain_envelope(top, upper_limit, true), bottom_line, false);
        nb::object soil = layer.attr("soil"), properties = layer.attr("properties");
        nb::object piezo_top = layer.attr("piezo_line_top"), piezo_bottom = layer.attr("piezo_line_bottom");
        if (!equal(lower_bottom, lower_top))
            lower_layers.append(layer_2d(soil, polyline_of(a, lower_top), polyline_of(a, lower_bottom), properties,
                                         piezo_top, piezo_bottom));
        if (!equal(upper_bottom, upper_top))
            upper_layers.append(layer_2d(soil, polyline_of(a, upper_top), polyline_of(a, upper_bottom), properties,
                                         piezo_top, piezo_bottom));
    }
    nb::object layout = a.global("SoilLayout2D");
    nb::object lower = layout(lower_layers);
    nb::object upper = layout(upper_layers);
    return nb::make_tuple(lower, upper);
}

}  // namespace

void declare_soil_layer_2d(ModuleBody& body) {
    ClassStatement cls(body, "SoilLayer2D");
    cls.method("__init__",
               "(self, soil: Soil, top_profile: Polyline, bottom_profile: Polyline, "
               "properties: Union[dict, Munch] = None, piezo_line_top: PiezoLine = None, "
               "piezo_line_bottom: PiezoLine = None)",
               layer_init,
               "A layer of one soil between a bottom and a top profile over the same x range; the top may\n"
               "touch or run along the bottom, never below it.\n\n"
               "soil: the soil of the layer.\n"
               "top_profile, bottom_profile: the upper and lower boundary, from left to right.\n"
               "properties: the layer's own properties, besides those of its soil.\n"
               "piezo_line_top, piezo_line_bottom: piezo lines that belong to the top and the bottom.");
    cls.method("serialize", "(self) -> dict", layer_serialize);
    cls.class_method("from_dict", "(cls, soil_layer_dict: Union[dict, Munch]) -> 'SoilLayer2D'", layer_from_dict,
                     "The layer of a dictionary as serialize writes it.");
    cls.property("left_boundary", {.get = layer_left_boundary, .get_signature = "(self) -> float"});
    cls.property("right_boundary", {.get = layer_right_boundary, .get_signature = "(self) -> float"});
    cls.method("__repr__", "(self) -> str", layer_repr);
    cls.method("update_soil_properties", "(self, properties: Union[dict, Munch]) -> None",
               layer_update_soil_properties,
               "Replaces the properties of the layer's soil, as seen from every layer of that soil object.");
    cls.method("update_properties", "(self, properties: Union[dict, Munch]) -> None", layer_update_properties,
               "Replaces the layer's own properties as a whole.");
    cls.method("polygons", "(self) -> List[Polygon]", layer_polygons,
               "One polygon per region where the layer has thickness, from left to right.");
    cls.method("visualize_geometry",
               "(self, visualize_border: bool = False, opacity: float = 1.0, material: Material = None) "
               "-> Tuple[Group, List[Label]]",
               layer_visualize_geometry,
               "The layer's polygons in the soil's colour with a label of the soil's name on each, and on\n"
               "request red tubes along their outlines.\n\n"
               "opacity: from 0 (transparent) to 1 (opaque); ignored when a material is given.");
    cls.method("height_at_x", "(self, x: float) -> float", layer_height_at_x,
               "The thickness of the layer at x: top minus bottom.");
    cls.method("top_y_coordinate", "(self, x: float) -> float", layer_top_y);
    cls.method("bottom_y_coordinate", "(self, x: float) -> float", layer_bottom_y);
    cls.finish();
}

void declare_layout_2d(ModuleBody& body) {
    {
        ClassStatement cls(body, "SoilLayout2D");
        cls.method("__init__", "(self, soil_layers: List[SoilLayer2D], piezo_lines: List[PiezoLine] = None)",
                   layout_init,
                   "A soil cross-section: layers stacked from the bottom up, each from the left boundary to\n"
                   "the right boundary and lying on the layer below it, with piezo lines that span the width.\n\n"
                   "soil_layers: the layers, bottom layer first; the list itself is kept.\n"
                   "piezo_lines: piezo lines from the left to the right boundary.");
        cls.class_method("from_positional_soil_layouts",
                         "(cls, positional_soil_layouts: List[PositionalSoilLayout], top_profile: Polyline, "
                         "piezo_lines: List[PiezoLine] = None) -> 'SoilLayout2D'",
                         from_positional_soil_layouts,
                         "The layout whose layer boundaries run straight between positional layouts (ascending\n"
                         "in x, the same layers bottom layer first), cut off by the ground profile top_profile;\n"
                         "the topmost layer reaches up to the ground profile.");
        cls.class_method("from_single_soil_layout",
                         "(cls, soil_layout: SoilLayout, left_boundary: float, right_boundary: float, "
                         "top_profile: Polyline, piezo_lines: List[PiezoLine] = None) -> 'SoilLayout2D'",
                         from_single_soil_layout,
                         "The layout of one soil layout (bottom layer first) stretched from left_boundary to\n"
                         "right_boundary under the ground profile top_profile, with horizontal boundaries.");
        cls.class_method("combine_soil_layouts_2d", "(cls, *soil_layouts_2d) -> 'SoilLayout2D'",
                         combine_soil_layouts_2d,
                         "One layout of several that connect without holes, joined one after the other along\n"
                         "their seam: a left and a right layout sharing part of a vertical boundary, or a top\n"
                         "layout standing on part of a bottom layout. Every layer is continued with zero\n"
                         "thickness to the new left and right boundaries; the result's top and bottom profiles\n"
                         "must ascend in x. Layouts without a seam, overlapping layouts, or layouts whose\n"
                         "combined profiles would not ascend in x cannot be combined.");
        cls.class_method("from_dict", "(cls, soil_layout_2d_dict: Union[dict, Munch]) -> 'SoilLayout2D'",
                         layout_from_dict, "The layout of a dictionary as serialize writes it, without piezo lines.");
        cls.method("serialize", "(self) -> dict", layout_serialize, "The layers' dictionaries; no piezo lines.");
        cls.property("top_profile", {.get = layout_top_profile, .get_signature = "(self) -> Polyline"});
        cls.property("bottom_profile", {.get = layout_bottom_profile, .get_signature = "(self) -> Polyline"});
        cls.method("visualize_geometry",
                   "(self, visualize_border: bool = False, opacity: float = 1.0) -> Tuple[Group, List[Label]]",
                   layout_visualize_geometry,
                   "A group of one group per layer, bottom layer first, and the labels of all layers.\n\n"
                   "opacity: from 0 (transparent) to 1 (opaque).");
        cls.class_method("_combine_top_bottom_layouts",
                         "(cls, top_soil_layout: 'SoilLayout2D', bottom_soil_layout: 'SoilLayout2D') "
                         "-> 'SoilLayout2D'",
                         combine_top_bottom_layouts);
        cls.method("split", "(self, *split_lines: Polyline) -> List['SoilLayout2D']", split_layout,
                   "The pieces after cutting along each polyline in turn, lower piece first; a piece that a\n"
                   "polyline does not cut stays whole, and no polyline leaves the layout whole.");
        cls.method("_split_into_top_and_bottom", "(self, polyline: Polyline) -> Tuple['SoilLayout2D', 'SoilLayout2D']",
                   split_into_top_and_bottom);
        cls.method("get_left_boundary_polyline", "(self) -> Polyline", layout_left_boundary_polyline,
                   "The left edge, bottom to top, with a point on every layer boundary.");
        cls.method("get_right_boundary_polyline", "(self) -> Polyline", layout_right_boundary_polyline,
                   "The right edge, bottom to top, with a point on every layer boundary.");
        cls.finish();
    }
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

}  // namespace tessam::geo
