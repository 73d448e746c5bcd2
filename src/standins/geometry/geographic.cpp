// The geographic objects: GeoPoint, GeoPolyline and GeoPolygon.
#include "standins/geometry/geometry.hpp"

namespace tessam::geometry {

namespace {

// Polylines and polygons are made of GeoPoints. A polygon's ring is open: its
// first point is not repeated.
nb::object points_init(const Args& a) {
    // The class is looked up by name on each call, so it only has to exist by the time a shape is
    // constructed.
    nb::object point_class = a.global("GeoPoint");
    nb::list points;
    for (nb::handle point : nb::borrow<nb::tuple>(a["points"])) {
        // Instances of GeoPoint subclasses pass too. The first wrong argument raises, and no
        // minimum count is enforced: a call without points stores an empty list.
        if (!nb::isinstance(point, point_class))
            raise_error(PyExc_TypeError, "Input argument 'points' should hold GeoPoint objects.");
        points.append(point);
    }
    // Stored only after every point has passed, so a failed call sets no "_points".
    set_own(a["self"], "_points"_name, points);
    return nb::none();
}

nb::object points_get(const Args& a) { return get_own(a["self"], "_points"_name); }

void declare_geo_point(ModuleBody& body) {
    ClassStatement cls(body, "GeoPoint");
    cls.doc("A point on the earth, by latitude and longitude in degrees.");
    cls.method("__init__", "(self, lat: float, lon: float)", [](const Args& a) {
        // The two doubles serve the range checks only; what is stored below comes from the call's
        // arguments.
        const double lat = real_number(a["lat"]), lon = real_number(a["lon"]);
        // Written as a negated range so that NaN is refused: every comparison with NaN is false,
        // and a test for lat < -90 || lat > 90 would let it through. Both limits are allowed.
        if (!(lat >= -90 && lat <= 90)) raise_error(PyExc_ValueError, "Latitude should be between -90 and 90 degrees.");
        if (!(lon >= -180 && lon <= 180))
            raise_error(PyExc_ValueError, "Longitude should be between -180 and 180 degrees.");
        set_attributes(a, {"lat", "lon"});
    });
    cls.method("__repr__", "(self)", [](const Args& a) {
        nb::object lat = get_own(a["self"], "lat"_name), lon = get_own(a["self"], "lon"_name);
        return message("GeoPoint(lat={}, lon={})", lat, lon);
    });
    cls.finish();
}

void declare_geo_polyline(ModuleBody& body) {
    ClassStatement cls(body, "GeoPolyline");
    cls.doc("A line through GeoPoints, in order.");
    // The star makes the points arrive as one tuple, which is what points_init borrows them as.
    cls.method("__init__", "(self, *points)", points_init);
    cls.property("points", {.get = points_get, .doc = "The points, in order."});
    cls.finish();
}

void declare_geo_polygon(ModuleBody& body) {
    ClassStatement cls(body, "GeoPolygon");
    cls.doc("A polygon of GeoPoints; its ring is open, the first point is not repeated.");
    // The same constructor body as the polyline's: it does not add a closing point.
    cls.method("__init__", "(self, *points)", points_init);
    cls.property("points", {.get = points_get, .doc = "The points, in order."});
    cls.finish();
}

}  // namespace

void declare_geographic(ModuleBody& body) {
    declare_geo_point(body);
    declare_geo_polyline(body);
    declare_geo_polygon(body);
}

}  // namespace tessam::geometry
