// The map features of a map view: entity links, points, lines and polygons, legend and labels.
#include "tessam/views/views.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace tessam::views {

namespace {

// The marker icons the platform's map draws, in the order its documentation shows them.
constexpr std::array<std::string_view, 44> icons = {
    "arrow-down", "arrow-left", "arrow-right", "arrow-up", "chevron-down", "chevron-left", "chevron-right",
    "chevron-up", "circle", "circle-filled", "cross", "diamond", "diamond-horizontal", "drop",
    "exclamation-circle", "exclamation-circle-filled", "message", "minus", "minus-circle", "minus-circle-filled",
    "pin", "pin-add", "pin-edit", "plus", "plus-circle", "plus-circle-filled", "plus-thick", "question-circle",
    "question-circle-filled", "square", "square-filled", "star", "triangle", "triangle-down",
    "triangle-down-filled", "triangle-filled", "triangle-left", "triangle-left-filled", "triangle-right",
    "triangle-right-filled", "tessam", "warning", "warning-filled", "wye"};

const char* const map_point_init_doc =
    "lat: latitude.\n"
    "lon: longitude.\n"
    "alt: altitude.\n"
    "icon: name of the marker icon; the default icon is 'pin'. The icons are:\n"
    "    arrow-down, arrow-left, arrow-right, arrow-up, chevron-down, chevron-left, chevron-right,\n"
    "    chevron-up, circle, circle-filled, cross, diamond, diamond-horizontal, drop,\n"
    "    exclamation-circle, exclamation-circle-filled, message, minus, minus-circle,\n"
    "    minus-circle-filled, pin, pin-add, pin-edit, plus, plus-circle, plus-circle-filled, plus-thick,\n"
    "    question-circle, question-circle-filled, square, square-filled, star, triangle, triangle-down,\n"
    "    triangle-down-filled, triangle-filled, triangle-left, triangle-left-filled, triangle-right,\n"
    "    triangle-right-filled, tessam, warning, warning-filled, wye\n"
    "kwargs: keyword arguments of MapFeature (title, description, color, entity_links, identifier).";

// [longitude, latitude] of a map point, read through its properties.
nb::list position(nb::handle point) {
    nb::list pair;
    pair.append(point.attr("lon"));
    pair.append(point.attr("lat"));
    return pair;
}

nb::list positions(nb::handle points) {
    nb::list result;
    for (nb::handle point : points) result.append(position(point));
    return result;
}

// A polygon's ring: its points, then its first point again, closed whatever the caller gave.
nb::list ring(nb::handle points) {
    nb::list result = positions(points);
    result.append(position(points[nb::int_(0)]));
    return result;
}

// --- MapEntityLink

nb::object entity_link_init(const Args& a) {
    set_attributes(a, {"_label", "_entity_id"});
    return nb::none();
}

nb::object entity_link_serialize(const Args& a) {
    nb::dict link;
    link["id"] = a["self"].attr("_entity_id");
    link["name"] = a["self"].attr("_label");
    return link;
}

// --- MapFeature

nb::object feature_init(const Args& a) {
    nb::handle self = a["self"];
    set_attributes(a, {"_title", "_description", "_color"});
    // A list of the feature's own: later changes to the caller's list do not reach it.
    nb::handle links = a["entity_links"];
    nb::setattr(self, "_entity_links", truthy(links) ? new_list(links) : nb::list());
    set_attributes(a, {"_identifier"});
    return nb::none();
}

nb::object feature_geojson(const Args& a) {
    nb::handle self = a["self"];
    nb::dict properties;
    nb::object title = self.attr("_title");
    if (truthy(title)) properties["title"] = title;
    nb::object description = self.attr("_description");
    if (truthy(description)) properties["description"] = description;
    nb::object links = self.attr("_entity_links");
    if (truthy(links)) {
        nb::list serialized;
        for (nb::handle link : links) serialized.append(link.attr("_serialize")());
        properties["entity-links"] = serialized;
    }
    // The kind's own properties win over the common ones.
    properties.update(self.attr("_geojson_properties"));
    nb::dict feature;
    feature["type"] = "Feature";
    feature["properties"] = properties;
    feature["geometry"] = self.attr("_geojson_geometry");
    nb::object identifier = self.attr("_identifier");
    if (truthy(identifier)) feature["id"] = identifier;
    return feature;
}

nb::object feature_abstract(const Args&) { raise_error(PyExc_NotImplementedError); }

// --- MapPoint

nb::object point_init(const Args& a) {
    nb::handle self = a["self"];
    call(a.super().attr("__init__"), nb::tuple(), a["kwargs"]);
    nb::object icon = nb::borrow(a["icon"]);
    if (!icon.is_none() && nb::len(icon) > 0) {
        const std::string name = to_utf8(icon);
        if (std::find(icons.begin(), icons.end(), name) == icons.end()) {
            warn(a, PyExc_UserWarning,
                 message("'{}' is not a valid icon (see docstring for all available icons). Icon is set to default "
                         "('pin').",
                         icon));
            icon = nb::str("pin");
        }
    }
    set_attributes(a, {"_lat", "_lon", "_alt"});
    nb::setattr(self, "_icon", icon);
    return nb::none();
}

nb::object point_from_geo_point(const Args& a) {
    nb::dict fixed;
    fixed["lat"] = a["point"].attr("lat");
    fixed["lon"] = a["point"].attr("lon");
    fixed["icon"] = a["icon"];
    return call_with_keywords(a["cls"], nb::tuple(), fixed, a["kwargs"]);
}

nb::object point_lat(const Args& a) { return a["self"].attr("_lat"); }
nb::object point_lon(const Args& a) { return a["self"].attr("_lon"); }
nb::object point_alt(const Args& a) { return a["self"].attr("_alt"); }

nb::object point_properties(const Args& a) {
    nb::dict properties;
    properties["marker-color"] = a["self"].attr("_color").attr("hex");
    properties["icon"] = a["self"].attr("_icon");
    return properties;
}

nb::object point_geometry(const Args& a) {
    nb::dict geometry;
    geometry["type"] = "Point";
    geometry["coordinates"] = position(a["self"]);
    return geometry;
}

// --- MapPolyline and MapLine

nb::object polyline_init(const Args& a) {
    call(a.super().attr("__init__"), nb::tuple(), a["kwargs"]);
    if (nb::len(a["points"]) < 2) raise_error(PyExc_ValueError, "MapPolyline should have at least two points.");
    set_attributes(a, {"_points"});
    return nb::none();
}

// Map points of the geographic points, made by MapPoint itself whatever class is asked.
nb::list map_points(const Args& a, nb::handle geographic) {
    nb::object from_geo_point = a.global("MapPoint").attr("from_geo_point");
    nb::list points;
    for (nb::handle point : geographic.attr("points")) points.append(from_geo_point(point));
    return points;
}

nb::object polyline_from_geo_polyline(const Args& a) {
    return call(a["cls"], nb::tuple(map_points(a, a["polyline"])), a["kwargs"]);
}

nb::object points_copy(const Args& a) { return new_list(a["self"].attr("_points")); }

nb::object polyline_properties(const Args& a) {
    nb::dict properties;
    properties["stroke"] = a["self"].attr("_color").attr("hex");
    return properties;
}

nb::object polyline_geometry(const Args& a) {
    nb::dict geometry;
    geometry["type"] = "LineString";
    geometry["coordinates"] = positions(a["self"].attr("_points"));
    return geometry;
}

nb::object line_init(const Args& a) {
    nb::object init = a.super().attr("__init__");
    return call(init, nb::make_tuple(a["start_point"], a["end_point"]), a["kwargs"]);
}

nb::object line_start_point(const Args& a) { return a["self"].attr("_points")[0]; }

nb::object line_end_point(const Args& a) { return a["self"].attr("_points")[-1]; }

// --- MapPolygon

nb::object polygon_init(const Args& a) {
    nb::handle self = a["self"];
    call(a.super().attr("__init__"), nb::tuple(), a["kwargs"]);
    nb::handle points = a["points"], holes = a["holes"];
    if (nb::len(points) < 3) raise_error(PyExc_ValueError, "MapPolygon should have at least three points");
    const bool has_holes = truthy(holes);
    if (has_holes) {
        // The holes of a hole are not drawn.
        for (nb::handle hole : holes) {
            if (truthy(hole.attr("_holes"))) {
                warn(a, PyExc_UserWarning,
                     "The keyword argument 'holes' should not be used on a MapPolygon which is already a hole itself.");
                break;
            }
        }
    }
    set_attributes(a, {"_points"});
    nb::setattr(self, "_holes", has_holes ? nb::object(nb::borrow(holes)) : nb::list());
    return nb::none();
}

nb::object polygon_from_geo_polygon(const Args& a) {
    return call(a["cls"], nb::make_tuple(map_points(a, a["polygon"])), a["kwargs"]);
}

nb::object polygon_holes(const Args& a) { return new_list(a["self"].attr("_holes")); }

nb::object polygon_properties(const Args& a) {
    nb::object color = a["self"].attr("_color").attr("hex");
    nb::dict properties;
    properties["stroke"] = color;
    properties["fill"] = color;
    return properties;
}

nb::object polygon_geometry(const Args& a) {
    nb::list rings;
    rings.append(ring(a["self"].attr("_points")));
    for (nb::handle hole : a["self"].attr("_holes")) rings.append(ring(hole.attr("_points")));
    nb::dict geometry;
    geometry["type"] = "Polygon";
    geometry["coordinates"] = rings;
    return geometry;
}

// --- MapLegend and MapLabel

nb::object legend_init(const Args& a) {
    set_attributes(a, {"_entries"});
    return nb::none();
}

nb::object legend_serialize(const Args& a) {
    nb::list serialized;
    for (nb::handle entry : a["self"].attr("_entries")) {
        auto [color, label] = unpack_pair(entry);
        nb::dict item;
        item["color"] = color.attr("hex");
        item["label"] = label;
        serialized.append(item);
    }
    return serialized;
}

nb::object label_init(const Args& a) {
    set_attributes(a, {"_lat", "_lon", "_text", "_scale", "_fixed_size"});
    return nb::none();
}

nb::object label_serialize(const Args& a) {
    nb::dict label;
    for (const char* name : {"lat", "lon", "text", "scale", "fixed_size"})
        label[name] = a["self"].attr((std::string("_") + name).c_str());
    return label;
}

}  // namespace

void declare_map(ModuleBody& body) {
    {
        ClassStatement cls(body, "MapEntityLink");
        cls.doc("A link from a feature of a map view to an entity of the platform, offered when the feature is "
                "clicked.");
        cls.method("__init__", "(self, label: str, entity_id: int)", entity_link_init,
                   "label: the text shown to the user.\nentity_id: id of the linked entity.");
        cls.method("_serialize", "(self) -> dict", entity_link_serialize);
        cls.finish();
    }
    {
        ClassStatement cls(body, "MapFeature", {body["ABC"]});
        cls.doc("The base of every feature that a map view shows.");
        cls.method("__init__",
                   "(self, *, title: str = None, description: str = None, color: Color = Color.tessam_black(), "
                   "entity_links: List[MapEntityLink] = None, identifier: Union[int, str] = None)",
                   feature_init,
                   "title: title of the clickable feature.\n"
                   "description: description of the clickable feature.\n"
                   "color: colour of the feature.\n"
                   "entity_links: links to entities, offered when the feature is clicked.\n"
                   "identifier: identifier of the feature, by which view interactions refer to it.");
        cls.property("_geojson", {.get = feature_geojson, .get_signature = "(self) -> dict",
                                  .doc = "The feature as one GeoJSON Feature."});
        cls.abstract_property("_geojson_properties", {.get = feature_abstract, .get_signature = "(self) -> dict"});
        cls.abstract_property("_geojson_geometry", {.get = feature_abstract, .get_signature = "(self) -> dict"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "MapPoint", {body["MapFeature"]});
        cls.doc("A point on the earth's surface, given by a latitude and longitude pair.");
        cls.method("__init__", "(self, lat: float, lon: float, alt: float = 0.0, *, icon: str = None, **kwargs)",
                   point_init, map_point_init_doc);
        cls.class_method("from_geo_point", "(cls, point: GeoPoint, *, icon: str = None, **kwargs) -> 'MapPoint'",
                         point_from_geo_point, "A map point at the position of a GeoPoint.");
        cls.property("lat", {.get = point_lat, .get_signature = "(self) -> float"});
        cls.property("lon", {.get = point_lon, .get_signature = "(self) -> float"});
        cls.property("alt", {.get = point_alt, .get_signature = "(self) -> float"});
        cls.property("_geojson_properties", {.get = point_properties, .get_signature = "(self) -> dict"});
        cls.property("_geojson_geometry", {.get = point_geometry, .get_signature = "(self) -> dict"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "MapPolyline", {body["MapFeature"]});
        cls.doc("A polyline on the earth's surface through several latitude and longitude pairs.");
        cls.method("__init__", "(self, *points: MapPoint, **kwargs)", polyline_init,
                   "points: the points, each as one positional argument.\n"
                   "kwargs: keyword arguments of MapFeature (title, description, color, entity_links, identifier).");
        cls.class_method("from_geo_polyline", "(cls, polyline: GeoPolyline, **kwargs) -> 'MapPolyline'",
                         polyline_from_geo_polyline, "A map polyline through the points of a GeoPolyline.");
        cls.property("points", {.get = points_copy, .get_signature = "(self) -> List[MapPoint]"});
        cls.property("_geojson_properties", {.get = polyline_properties, .get_signature = "(self) -> dict"});
        cls.property("_geojson_geometry", {.get = polyline_geometry, .get_signature = "(self) -> dict"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "MapLine", {body["MapPolyline"]});
        cls.doc("A line on the earth's surface between two points; a MapPolyline serves for several segments.");
        cls.method("__init__", "(self, start_point: MapPoint, end_point: MapPoint, **kwargs)", line_init,
                   "start_point: the first point.\nend_point: the last point.\n"
                   "kwargs: keyword arguments of MapFeature (title, description, color, entity_links, identifier).");
        cls.property("start_point", {.get = line_start_point, .get_signature = "(self) -> MapPoint"});
        cls.property("end_point", {.get = line_end_point, .get_signature = "(self) -> MapPoint"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "MapPolygon", {body["MapFeature"]});
        cls.doc("A polygon on the earth's surface formed by latitude and longitude pairs, with optional holes.");
        cls.method("__init__", "(self, points: List[MapPoint], *, holes: List['MapPolygon'] = None, **kwargs)",
                   polygon_init,
                   "points: the points of the outer boundary, without repeating the first.\n"
                   "holes: interior polygons that form holes in this one.\n"
                   "kwargs: keyword arguments of MapFeature (title, description, color, entity_links, identifier).");
        cls.class_method("from_geo_polygon", "(cls, polygon: GeoPolygon, **kwargs) -> 'MapPolygon'",
                         polygon_from_geo_polygon, "A map polygon with the points of a GeoPolygon.");
        cls.property("points", {.get = points_copy, .get_signature = "(self) -> List[MapPoint]"});
        cls.property("holes", {.get = polygon_holes, .get_signature = "(self) -> List['MapPolygon']"});
        cls.property("_geojson_properties", {.get = polygon_properties, .get_signature = "(self) -> dict"});
        cls.property("_geojson_geometry", {.get = polygon_geometry, .get_signature = "(self) -> dict"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "MapLegend");
        cls.doc("A legend placed over a map view::\n\n"
                "    MapLegend([(Color(255, 0, 0), 'Boreholes'), (Color(0, 0, 255), 'Wells')])\n");
        cls.method("__init__", "(self, entries: List[Tuple[Color, str]])", legend_init,
                   "entries: the legend's items, each a colour and its label.");
        cls.method("_serialize", "(self) -> List[dict]", legend_serialize);
        cls.finish();
    }
    {
        ClassStatement cls(body, "MapLabel");
        cls.doc("A text placed over a map view.");
        cls.method("__init__", "(self, lat: float, lon: float, text: str, scale: float, *, fixed_size: bool = False)",
                   label_init,
                   "lat: latitude of the text, in degrees.\n"
                   "lon: longitude of the text, in degrees.\n"
                   "text: the text shown on the map.\n"
                   "scale: size of the text on an exponential scale: about 0 to 5 suits countries, 6 to 10 "
                   "cities, 11 to 15 neighbourhoods and streets, 16 to 18 single houses.\n"
                   "fixed_size: true keeps the size of the text fixed whatever the zoom level.");
        cls.method("_serialize", "(self) -> dict", label_serialize);
        cls.finish();
    }
}

}  // namespace tessam::views
