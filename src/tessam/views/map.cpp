// The map features of a map view: entity links, points, lines and polygons, legend and labels.
#include "tessam/views/views.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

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

// Repeats the names of the icons array for Python's help, so a new icon has to be entered in both
// places and the array's size of 44 raised with it. Too small a size does not compile; too large a
// one leaves empty names at the end.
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
    // GeoJSON puts longitude first, the reverse of MapPoint's own argument order: MapPoint(52.0,
    // 4.5) gives [4.5, 52.0]. The pair has no third number, so the altitude does not reach the
    // geometry.
    nb::list pair;
    pair.append(get_own(point, "lon"_name));
    pair.append(get_own(point, "lat"_name));
    return pair;
}

nb::list positions(nb::handle points) {
    nb::list result;
    for (nb::handle point : points) result.append(position(point));
    return result;
}

// A polygon's ring: its points, closed by the first again, whatever the caller
// gave.
nb::list ring(nb::handle points) {
    nb::list result = positions(points);
    // A GeoJSON ring ends where it starts: points A, B, C give A, B, C, A. Reading index 0 needs
    // at least one point, which polygon_init sees to by refusing fewer than three.
    result.append(position(points[nb::int_(0)]));
    return result;
}

// Map points of the geographic points, made by MapPoint whatever class is
// asked.
nb::list map_points(const Args& a, nb::handle geographic) {
    // MapPoint is looked up when the call runs, not when the module is built. The caller's keyword
    // arguments are not passed on to the points; from_geo_polyline and from_geo_polygon give them
    // to the line or polygon itself.
    nb::object from_geo_point = a.global("MapPoint").attr("from_geo_point"_name);
    nb::list points;
    for (nb::handle point : get_own(geographic, "points"_name)) points.append(from_geo_point(point));
    return points;
}

// `points` of a polyline and a polygon: a list of their own.
nb::object points_copy(const Args& a) { return new_list(get_own(a["self"], "_points"_name)); }

// The getters of the properties that each kind of feature supplies.
nb::object feature_abstract(const Args&) { raise_error(PyExc_NotImplementedError); }

// --- MapEntityLink

void declare_entity_link(ModuleBody& body) {
    ClassStatement cls(body, "MapEntityLink");
    cls.doc("A link from a feature of a map view to an entity of the platform, offered when the feature is "
            "clicked.");
    cls.method("__init__", "(self, label: str, entity_id: int)",
               "label: the text shown to the user.\nentity_id: id of the linked entity.",
               [](const Args& a) { set_attributes(a, {"_label", "_entity_id"}); });
    cls.method("_serialize", "(self) -> dict", [](const Args& a) {
        // The label goes out under the key name: MapEntityLink('Open', 12) gives {'id': 12,
        // 'name': 'Open'}.
        nb::dict link;
        link["id"_name] = get_own(a["self"], "_entity_id"_name);
        link["name"_name] = get_own(a["self"], "_label"_name);
        return link;
    });
    cls.finish();
}

// --- MapFeature

nb::object feature_geojson(const Args& a) {
    // Builds the Feature from scratch on each read, so a changed attribute shows the next time.
    // Common properties come first, then those of the kind, then the geometry, the last two
    // through the abstract properties that the subclass supplies.
    nb::handle self = a["self"];
    nb::dict properties;
    nb::object title = get_own(self, "_title"_name);
    // None and an empty title leave the key out altogether, rather than sending a null. The
    // description and the links follow the same rule.
    if (truthy(title)) properties["title"_name] = title;
    nb::object description = get_own(self, "_description"_name);
    if (truthy(description)) properties["description"_name] = description;
    nb::object links = get_own(self, "_entity_links"_name);
    if (truthy(links)) {
        nb::list serialized;
        for (nb::handle link : links) serialized.append(link.attr("_serialize"_name)());
        properties["entity-links"_name] = serialized;
    }
    // The kind's own properties win over the common ones.
    properties.update(get_own(self, "_geojson_properties"_name));
    // For MapPoint(52.0, 4.5, title='Borehole') the properties by now hold title, marker-color and
    // icon.
    nb::dict feature;
    feature["type"_name] = "Feature";
    feature["properties"_name] = properties;
    feature["geometry"_name] = get_own(self, "_geojson_geometry"_name);
    nb::object identifier = get_own(self, "_identifier"_name);
    // The id is a member of the Feature itself, beside properties and not within it, as GeoJSON
    // lays it down. A falsy identifier, None among them, leaves it out.
    if (truthy(identifier)) feature["id"_name] = identifier;
    return feature;
}

// The base keeps the common attributes and assembles the GeoJSON; MapPoint, MapPolyline and
// MapPolygon add the two parts that differ, their properties and their geometry. ABC must already
// be in the module body when this runs, since the base is looked up here.
void declare_feature(ModuleBody& body) {
    ClassStatement cls(body, "MapFeature", {body["ABC"]});
    cls.doc("The base of every feature that a map view shows.");
    // Keyword-only arguments leave the positional ones to the subclasses, which pass their kwargs
    // on unchanged. A misspelt keyword is therefore refused here and not in the subclass.
    cls.method("__init__",
               "(self, *, title: str = None, description: str = None, color: Color = Color.tessam_black(), "
               "entity_links: List[MapEntityLink] = None, identifier: Union[int, str] = None)",
               "title: title of the clickable feature.\n"
               "description: description of the clickable feature.\n"
               "color: colour of the feature.\n"
               "entity_links: links to entities, offered when the feature is clicked.\n"
               "identifier: identifier of the feature, by which view interactions refer to it.",
               [](const Args& a) {
                   set_attributes(a, {"_title", "_description", "_color"});
                   // A list of the feature's own: later changes to the caller's
                   // list do not reach it.
                   nb::handle links = a["entity_links"];
                   // None and an empty list both become a new empty list, so readers of
                   // _entity_links need not test for None.
                   set_own(a["self"], "_entity_links"_name, truthy(links) ? new_list(links) : nb::list());
                   set_attributes(a, {"_identifier"});
               });
    cls.property("_geojson", {.get = feature_geojson, .get_signature = "(self) -> dict",
                              .doc = "The feature as one GeoJSON Feature."});
    // A subclass has to supply both abstract properties before it can be instantiated. The getter
    // raises as well, for a subclass that calls up to it through super.
    cls.abstract_property("_geojson_properties", {.get = feature_abstract, .get_signature = "(self) -> dict"});
    cls.abstract_property("_geojson_geometry", {.get = feature_abstract, .get_signature = "(self) -> dict"});
    cls.finish();
}

// --- MapPoint

nb::object point_init(const Args& a) {
    nb::handle self = a["self"];
    call(a.super().attr("__init__"_name), nb::tuple(), a["kwargs"]);
    nb::object icon = nb::borrow(a["icon"]);
    // None and '' skip the check and are stored as they are, without a warning.
    if (!icon.is_none() && nb::len(icon) > 0) {
        const std::string name = to_utf8(icon);
        // The match is exact, capitals included: 'star' passes, while 'Star' becomes 'pin'. An
        // unknown name warns rather than raises, so the point is still made.
        if (std::find(icons.begin(), icons.end(), name) == icons.end()) {
            warn(a, PyExc_UserWarning,
                 message("'{}' is not a valid icon (see docstring for all available icons). Icon is set to default "
                         "('pin').",
                         icon));
            icon = nb::str("pin");
        }
    }
    // The icon is left out of this list and set on its own, because set_attributes works from the
    // arguments and would store the refused name.
    set_attributes(a, {"_lat", "_lon", "_alt"});
    set_own(self, "_icon"_name, icon);
    // Python demands None from __init__; any other result is a TypeError.
    return nb::none();
}

void declare_point(ModuleBody& body) {
    ClassStatement cls(body, "MapPoint", {body["MapFeature"]});
    cls.doc("A point on the earth's surface, given by a latitude and longitude pair.");
    cls.method("__init__", "(self, lat: float, lon: float, alt: float = 0.0, *, icon: str = None, **kwargs)",
               map_point_init_doc, point_init);
    cls.class_method("from_geo_point", "(cls, point: GeoPoint, *, icon: str = None, **kwargs) -> 'MapPoint'",
                     "A map point at the position of a GeoPoint.", [](const Args& a) {
                         nb::dict fixed;
                         fixed["lat"_name] = get_own(a["point"], "lat"_name);
                         fixed["lon"_name] = get_own(a["point"], "lon"_name);
                         // Passed on even when None, which point_init takes to mean that no icon
                         // was given. A name meets the same check as in a direct call.
                         fixed["icon"_name] = a["icon"];
                         // Called through cls, so a subclass of MapPoint gets an instance of its
                         // own kind.
                         return call_with_keywords(a["cls"], nb::tuple(), fixed, a["kwargs"]);
                     });
    cls.property("lat", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_lat"_name); },
                         .get_signature = "(self) -> float"});
    cls.property("lon", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_lon"_name); },
                         .get_signature = "(self) -> float"});
    cls.property("alt", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_alt"_name); },
                         .get_signature = "(self) -> float"});
    cls.property("_geojson_properties", {.get = [](const Args& a) {
                                             nb::dict properties;
                                             // The key for the colour differs by kind:
                                             // marker-color here, stroke for a line, stroke and
                                             // fill for a polygon.
                                             properties["marker-color"_name] =
                                                 get_own(get_own(a["self"], "_color"_name), "hex"_name);
                                             // Stays in the dict even when None, unlike an absent
                                             // title.
                                             properties["icon"_name] = get_own(a["self"], "_icon"_name);
                                             return properties;
                                         },
                                         .get_signature = "(self) -> dict"});
    cls.property("_geojson_geometry", {.get = [](const Args& a) {
                                           nb::dict geometry;
                                           geometry["type"_name] = "Point";
                                           geometry["coordinates"_name] = position(a["self"]);
                                           return geometry;
                                       },
                                       .get_signature = "(self) -> dict"});
    cls.finish();
}

// --- MapPolyline and MapLine

void declare_polyline(ModuleBody& body) {
    ClassStatement cls(body, "MapPolyline", {body["MapFeature"]});
    cls.doc("A polyline on the earth's surface through several latitude and longitude pairs.");
    cls.method("__init__", "(self, *points: MapPoint, **kwargs)",
               "points: the points, each as one positional argument.\n"
               "kwargs: keyword arguments of MapFeature (title, description, color, entity_links, identifier).",
               [](const Args& a) {
                   call(a.super().attr("__init__"_name), nb::tuple(), a["kwargs"]);
                   // One point makes no line: GeoJSON asks for two positions or more in a
                   // LineString. The number is all that counts, so the same point twice is
                   // accepted. The check stands before the storing, so a refused line has no
                   // _points.
                   if (nb::len(a["points"]) < 2)
                       raise_error(PyExc_ValueError, "MapPolyline should have at least two points.");
                   // The star argument arrives as a tuple, so later changes to a list the caller
                   // unpacked do not reach the line.
                   set_attributes(a, {"_points"});
               });
    cls.class_method("from_geo_polyline", "(cls, polyline: GeoPolyline, **kwargs) -> 'MapPolyline'",
                     "A map polyline through the points of a GeoPolyline.", [](const Args& a) {
                         // The tuple spreads the list into separate positional arguments, as
                         // *points expects: three points become three arguments. The polygon's
                         // counterpart passes one list instead. A GeoPolyline of fewer than two
                         // points fails in the constructor.
                         return call(a["cls"], nb::tuple(map_points(a, a["polyline"])), a["kwargs"]);
                     });
    cls.property("points", {.get = points_copy, .get_signature = "(self) -> List[MapPoint]"});
    cls.property("_geojson_properties", {.get = [](const Args& a) {
                                             nb::dict properties;
                                             nb::object color = get_own(a["self"], "_color"_name);
                                             properties["stroke"_name] = get_own(color, "hex"_name);
                                             return properties;
                                         },
                                         .get_signature = "(self) -> dict"});
    cls.property("_geojson_geometry", {.get = [](const Args& a) {
                                           nb::dict geometry;
                                           geometry["type"_name] = "LineString";
                                           geometry["coordinates"_name] = positions(get_own(a["self"], "_points"_name));
                                           return geometry;
                                       },
                                       .get_signature = "(self) -> dict"});
    cls.finish();
}

// Adds names for the two ends and nothing else: the geometry, colour and points list come from
// MapPolyline, which has to be declared before it.
void declare_line(ModuleBody& body) {
    ClassStatement cls(body, "MapLine", {body["MapPolyline"]});
    cls.doc("A line on the earth's surface between two points; a MapPolyline serves for several segments.");
    cls.method("__init__", "(self, start_point: MapPoint, end_point: MapPoint, **kwargs)",
               "start_point: the first point.\nend_point: the last point.\n"
               "kwargs: keyword arguments of MapFeature (title, description, color, entity_links, identifier).",
               [](const Args& a) {
                   nb::object init = a.super().attr("__init__"_name);
                   // Two positional arguments satisfy the check for two points, and MapPolyline
                   // stores them as a pair, start before end. The kwargs travel on from there to
                   // MapFeature.
                   return call(init, nb::make_tuple(a["start_point"], a["end_point"]), a["kwargs"]);
               });
    cls.property("start_point",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_points"_name)[0]; },
                  .get_signature = "(self) -> MapPoint"});
    cls.property("end_point",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_points"_name)[-1]; },
                  .get_signature = "(self) -> MapPoint"});
    cls.finish();
}

// --- MapPolygon

nb::object polygon_init(const Args& a) {
    nb::handle self = a["self"];
    call(a.super().attr("__init__"_name), nb::tuple(), a["kwargs"]);
    nb::handle points = a["points"], holes = a["holes"];
    // Counted before closing: a triangle is three points here and four positions in GeoJSON. A
    // caller who repeats the first point has that one counted too.
    if (nb::len(points) < 3) raise_error(PyExc_ValueError, "MapPolygon should have at least three points");
    const bool has_holes = truthy(holes);
    if (has_holes) {
        // The holes of a hole are not drawn.
        for (nb::handle hole : holes) {
            // Reads _holes of the hole, so the holes have to be MapPolygon objects. A hole with
            // holes of its own is kept and its outer boundary drawn; the warning is given once,
            // whatever the number of such holes.
            if (truthy(get_own(hole, "_holes"_name))) {
                warn(a, PyExc_UserWarning,
                     "The keyword argument 'holes' should not be used on a MapPolygon which is already a hole itself.");
                break;
            }
        }
    }
    set_attributes(a, {"_points"});
    // The caller's list is handed on as it is, not copied as MapFeature does with entity_links, so
    // a hole added to that list later shows in the geometry. Without holes a new list is made,
    // which lets the geometry loop over _holes without a test.
    set_own(self, "_holes"_name, has_holes ? nb::object(nb::borrow(holes)) : nb::list());
    return nb::none();
}

void declare_polygon(ModuleBody& body) {
    ClassStatement cls(body, "MapPolygon", {body["MapFeature"]});
    cls.doc("A polygon on the earth's surface formed by latitude and longitude pairs, with optional holes.");
    cls.method("__init__", "(self, points: List[MapPoint], *, holes: List['MapPolygon'] = None, **kwargs)",
               "points: the points of the outer boundary, without repeating the first.\n"
               "holes: interior polygons that form holes in this one.\n"
               "kwargs: keyword arguments of MapFeature (title, description, color, entity_links, identifier).",
               polygon_init);
    cls.class_method("from_geo_polygon", "(cls, polygon: GeoPolygon, **kwargs) -> 'MapPolygon'",
                     "A map polygon with the points of a GeoPolygon.", [](const Args& a) {
                         // make_tuple wraps the list as one argument, where nb::tuple would spread
                         // it over several and break the call. Holes, if wanted, come through
                         // kwargs.
                         return call(a["cls"], nb::make_tuple(map_points(a, a["polygon"])), a["kwargs"]);
                     });
    cls.property("points", {.get = points_copy, .get_signature = "(self) -> List[MapPoint]"});
    // A new list of the same polygons: adding to it leaves this polygon as it was, while a change
    // to one of the holes themselves still shows.
    cls.property("holes", {.get = [](const Args& a) { return new_list(get_own(a["self"], "_holes"_name)); },
                           .get_signature = "(self) -> List['MapPolygon']"});
    cls.property("_geojson_properties", {.get = [](const Args& a) {
                                             nb::object color = get_own(get_own(a["self"], "_color"_name), "hex"_name);
                                             nb::dict properties;
                                             properties["stroke"_name] = color;
                                             properties["fill"_name] = color;
                                             return properties;
                                         },
                                         .get_signature = "(self) -> dict"});
    cls.property("_geojson_geometry", {.get = [](const Args& a) {
                                           nb::list rings;
                                           // GeoJSON takes the first ring as the outer boundary
                                           // and the rest as holes, so this order must stay. A
                                           // triangle with one square hole gives two rings, of
                                           // four and five positions.
                                           rings.append(ring(get_own(a["self"], "_points"_name)));
                                           // Just the hole's own points are read; its colour and
                                           // its own _holes have no part in the result.
                                           for (nb::handle hole : get_own(a["self"], "_holes"_name))
                                               rings.append(ring(get_own(hole, "_points"_name)));
                                           nb::dict geometry;
                                           geometry["type"_name] = "Polygon";
                                           geometry["coordinates"_name] = rings;
                                           return geometry;
                                       },
                                       .get_signature = "(self) -> dict"});
    cls.finish();
}

// --- MapLegend and MapLabel

void declare_legend(ModuleBody& body) {
    ClassStatement cls(body, "MapLegend");
    cls.doc("A legend placed over a map view::\n\n"
            "    MapLegend([(Color(255, 0, 0), 'Boreholes'), (Color(0, 0, 255), 'Wells')])\n");
    cls.method("__init__", "(self, entries: List[Tuple[Color, str]])",
               "entries: the legend's items, each a colour and its label.",
               [](const Args& a) { set_attributes(a, {"_entries"}); });
    cls.method("_serialize", "(self) -> List[dict]", [](const Args& a) {
        nb::list serialized;
        for (nb::handle entry : get_own(a["self"], "_entries"_name)) {
            // An entry has to be a pair in the order colour, label. The items come out in the
            // order of the entries.
            auto [color, label] = unpack_pair(entry);
            nb::dict item;
            item["color"_name] = get_own(color, "hex"_name);
            item["label"_name] = label;
            serialized.append(item);
        }
        return serialized;
    });
    cls.finish();
}

void declare_map_label(ModuleBody& body) {
    ClassStatement cls(body, "MapLabel");
    cls.doc("A text placed over a map view.");
    cls.method("__init__", "(self, lat: float, lon: float, text: str, scale: float, *, fixed_size: bool = False)",
               "lat: latitude of the text, in degrees.\n"
               "lon: longitude of the text, in degrees.\n"
               "text: the text shown on the map.\n"
               "scale: size of the text on an exponential scale: about 0 to 5 suits countries, 6 to 10 "
               "cities, 11 to 15 neighbourhoods and streets, 16 to 18 single houses.\n"
               "fixed_size: true keeps the size of the text fixed whatever the zoom level.",
               [](const Args& a) { set_attributes(a, {"_lat", "_lon", "_text", "_scale", "_fixed_size"}); });
    cls.method("_serialize", "(self) -> dict", [](const Args& a) {
        // Pairs the key sent out with the attribute that holds the value. A new field needs a line
        // here as well as a name in the constructor's list.
        const std::pair<nb::handle, nb::handle> fields[] = {{"lat"_name, "_lat"_name},
                                                            {"lon"_name, "_lon"_name},
                                                            {"text"_name, "_text"_name},
                                                            {"scale"_name, "_scale"_name},
                                                            {"fixed_size"_name, "_fixed_size"_name}};
        nb::dict label;
        for (const auto& [key, attribute] : fields) label[key] = get_own(a["self"], attribute);
        return label;
    });
    cls.finish();
}

}  // namespace

// A base has to be in the body before a class names it: MapFeature before MapPoint, MapPolyline
// and MapPolygon, and MapPolyline before MapLine. The link, the legend and the label have no base
// and could stand anywhere.
void declare_map(ModuleBody& body) {
    declare_entity_link(body);
    declare_feature(body);
    declare_point(body);
    declare_polyline(body);
    declare_line(body);
    declare_polygon(body);
    declare_legend(body);
    declare_map_label(body);
}

}  // namespace tessam::views
