// The geographic fields: points, lines and polygons (one or several) chosen on a map, and their stored forms.
#include "tessam/parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// Every argument goes up by keyword and unchanged except the default, which the caller chooses.
// For a multi field the calls chain: its own `__init__` passes the default as given to that of
// _GeoMultiField, which may replace it, then on to that of _GeoField and so to Field.
nb::object hand_on(const Args& a, nb::handle given_default) {
    a.super().attr("__init__"_name)("ui_name"_a = a["ui_name"], "name"_a = a["name"], "default"_a = given_default,
                               "visible"_a = a["visible"], "description"_a = a["description"]);
    return nb::none();
}

// Shared by _GeoField and the concrete fields, which differ only in signature and documentation.
// Replacing an empty default is left to _GeoMultiField, so a None given to a single field stays
// None.
nb::object geo_field_init(const Args& a) { return hand_on(a, a["default"]); }

// --- Stored values: a point is {"lat", "lon"}, a line or polygon its list of points, a polygon's ring closed
// by its first point again.

nb::dict point_record(nb::handle point) {
    nb::dict record;
    record["lat"_name] = get_own(point, "lat"_name);
    record["lon"_name] = get_own(point, "lon"_name);
    return record;
}

// The geographic objects keep their points in order in `_points` (a polygon's ring open).
nb::list line_records(nb::handle line) {
    nb::list records;
    // Order is kept and nothing is added at the end: a line through A and B gives two records, and
    // a line without points gives an empty list.
    for (nb::handle point : get_own(line, "_points"_name)) records.append(point_record(point));
    return records;
}

// The ring is closed here and opened again by polygon_from_records: points A, B, C are stored as
// the four records A, B, C, A.
nb::list ring_records(nb::handle polygon) {
    // Taken into a list first, because the length and the first point are needed as well as one
    // pass in order.
    nb::list points = new_list(get_own(polygon, "_points"_name));
    nb::list records;
    for (nb::handle point : points) records.append(point_record(point));
    // A polygon without points has no first point to close its ring: it is stored as the empty list it is
    // read back from.
    if (nb::len(points) > 0) records.append(point_record(points[0]));
    return records;
}

// The writer is a template argument, fixed at compile time, so each multi field gets its own
// instance. An empty list of members gives an empty list, which is what a multi field's empty
// default is stored as.
template <nb::object (*record)(nb::handle)>
nb::list member_records(nb::handle members) {
    nb::list records;
    for (nb::handle member : members) records.append(record(member));
    return records;
}

// These three wrappers only widen the return type to nb::object. A function returning nb::dict or
// nb::list does not match the pointer type that member_records takes.
nb::object point_record_of(nb::handle point) { return point_record(point); }
nb::object line_records_of(nb::handle line) { return line_records(line); }
nb::object ring_records_of(nb::handle polygon) { return ring_records(polygon); }

// A coordinate reads back only if exactly an int or float: no bool, text or numpy scalar.
bool is_coordinate(nb::handle value) { return is_exact_number(value); }

// `cls(*arguments)`, or None when the class refuses them with ValueError.
nb::object made_or_none(nb::handle cls, nb::handle arguments) {
    try {
        return call(cls, arguments, nb::dict());
    } catch (nb::python_error& error) {
        // Only ValueError means that the class refused the arguments; any other exception goes on
        // to the caller. The caught python_error already holds the error taken from the
        // interpreter, so returning None leaves no error pending.
        if (!error.matches(PyExc_ValueError)) throw;
        return nb::none();
    }
}

// None stands for both "no value" and "does not read as a point", and callers do not tell them
// apart. A key that is absent is different: the lookup raises, and that error is not caught here.
nb::object point_from_record(const Args& a, nb::handle value) {
    if (value.is_none()) return nb::none();
    nb::object lat = value["lat"_name];
    // Latitude is settled before longitude is looked up, so the record {"lat": "52.1"} gives None
    // although it has no "lon" at all.
    if (!is_coordinate(lat)) return nb::none();
    nb::object lon = value["lon"_name];
    if (!is_coordinate(lon)) return nb::none();
    return made_or_none(a.global("GeoPoint"), nb::make_tuple(lat, lon));
}

// The points of `records` in order, or None as soon as one does not read as a point.
nb::object points_from_records(const Args& a, nb::handle records) {
    nb::list points;
    for (nb::handle record : records) {
        nb::object point = point_from_record(a, record);
        // One unreadable record spoils the whole: if the second of three has a text latitude, the
        // result is None and the third is not looked at. A partly read line or polygon would have
        // another shape than the one stored.
        if (point.is_none()) return nb::none();
        points.append(point);
    }
    // A tuple, since the points become the positional arguments of the class. No records give an
    // empty tuple, not None, so the class itself decides whether it accepts zero points.
    return nb::tuple(points);
}

nb::object polyline_from_records(const Args& a, nb::handle value) {
    if (value.is_none()) return nb::none();
    nb::object records = iterate(value, "GeoPolyline must be constructed from a sequence of GeoPoints.");
    nb::object points = points_from_records(a, records);
    // None comes out in two ways: a record did not read as a point, or GeoPolyline raised
    // ValueError for the points it was given.
    return points.is_none() ? points : made_or_none(a.global("GeoPolyline"), points);
}

// A stored ring ends with its first point again. That closing point is dropped; a last point that differs
// from the first is the polygon's.
nb::object polygon_from_records(const Args& a, nb::handle value) {
    if (value.is_none()) return nb::none();
    nb::list records;
    try {
        // The full slice, value[:], demands a real sequence: a set or a generator can be iterated
        // but raises TypeError here. The list is a new one, so dropping the closing record below
        // leaves the caller's value as it was.
        records = new_list(value[nb::slice(nb::none(), nb::none(), nb::none())]);
    } catch (nb::python_error& error) {
        // Only a TypeError is turned into the message about GeoPoints; other errors from slicing
        // or copying pass through unchanged.
        if (!error.matches(PyExc_TypeError)) throw;
        Handling handling(error);
        raise_error_from(PyExc_TypeError, "GeoPolygon must be constructed from a sequence of GeoPoints.", nb::none());
    }
    const std::size_t count = nb::len(records);
    // With a single record, first and last are the same one, and it would be dropped as its own
    // closing point. The check also keeps count - 1 from wrapping round when there are no records.
    if (count >= 2) {
        nb::object first = records[0], last = records[count - 1];
        // The stored records are compared, not points made from them. So A, B, C, A becomes A, B,
        // C, while A, B, C stays whole. Numbers compare by value: a closing {"lat": 52, "lon": 4}
        // matches a first {"lat": 52.0, "lon": 4.0}.
        if (last.equal(first)) records.attr("pop"_name)();
    }
    nb::object points = points_from_records(a, records);
    return points.is_none() ? points : made_or_none(a.global("GeoPolygon"), points);
}

// A multi value is read member by member; one member that does not read empties the whole value.
template <nb::object (*member)(const Args&, nb::handle)>
nb::object members_from_records(const Args& a, const char* message) {
    // Unlike the single readers, this has no branch of its own for None: the value goes straight
    // to iterate, together with the message naming the expected type.
    nb::object records = iterate(a["value"], message);
    nb::list members;
    for (nb::handle record : records) {
        nb::object read = member(a, record);
        // A None member counts as unreadable too, so [point, None, point] gives an empty list. The
        // result is a list in either case, never None. Errors raised by the member reader are not
        // caught and end the whole read.
        if (read.is_none()) return nb::list();
        members.append(read);
    }
    return members;
}

void declare_geo_field(ModuleBody& body) {
    ClassStatement cls(body, "_GeoField", {body["Field"]});
    // Abstract, yet with a working body: the `__init__` of each subclass reaches it through super.
    cls.abstract_method("__init__",
                        "(self, ui_name: str, *, name: str = None, default: Union['GeoPoint', 'GeoPolyline', "
                        "'GeoPolygon', List['GeoPoint'], List['GeoPolyline'], List['GeoPolygon']] = None, "
                        "visible: VisibleType = True, description: str = None)",
                        geo_field_init);
    cls.abstract_property("_type", {.get = does_nothing, .get_signature = "(self) -> str",
                                    .doc = "Type of the field required for frontend."});
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None", does_nothing);
    // Placeholders for the pair that each concrete field supplies. `_generate_entity_type` below
    // calls `_serialize_param` through self and so gets the subclass's version.
    cls.static_method("_serialize_param", "(value: Any) -> Union[dict, list, None]", not_implemented);
    cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> Any", not_implemented);
    // The default travels in its stored form.
    cls.method("_generate_entity_type", "(self, name: str) -> dict", [](const Args& a) {
        nb::handle self = a["self"], name = a["name"];
        nb::object given = get_own(self, "_default"_name);
        nb::dict specification = specification_head(self, name);
        // None must not reach `_serialize_param`, whose bodies read attributes of a point, line or
        // polygon or iterate over a list. A multi field's empty default does go through it and
        // comes out as an empty list.
        specification["default"_name] = given.is_none() ? nb::none() : self.attr("_serialize_param"_name)(given);
        // Visibility is evaluated against params, which this method does not receive, so the entry
        // is None here. The list of exceptions is new on each call, so no two specifications share
        // it.
        specification["visible"_name] = nb::none();
        specification["callback_exceptions"_name] = nb::list();
        return specification;
    });
    // None of the geographic classes below overrides this, so single and multi fields all generate
    // through the same body.
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
               "dynamic_array_name: str = None) -> Dict[str, Any]",
               visibility_only_generate_everywhere);
    cls.finish();
}

void declare_geo_point_field(ModuleBody& body) {
    ClassStatement cls(body, "GeoPointField", {body["_GeoField"]});
    // A plain class attribute takes the place of the abstract `_type` property inherited from
    // _GeoField.
    cls.attribute("_type", nb::str("geo_point"));
    cls.method("__init__",
               "(self, ui_name: str, *, name: str = None, default: 'GeoPoint' = None, "
               "visible: VisibleType = True, description: str = None)",
               "Can be used to select a geographical location on a MapView.\n\n"
               "See Field for the parameters.\n\n"
               "Data: tessam.geometry.GeoPoint\n",
               geo_field_init);
    cls.static_method("_serialize_param", "(value: 'GeoPoint') -> dict",
                      [](const Args& a) { return point_record(a["value"]); });
    // `api` is part of the common signature, but the body does not read it.
    cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> Optional['GeoPoint']",
                      [](const Args& a) { return point_from_record(a, a["value"]); });
    cls.finish();
}

void declare_geo_polyline_field(ModuleBody& body) {
    ClassStatement cls(body, "GeoPolylineField", {body["_GeoField"]});
    cls.attribute("_type", nb::str("geo_polyline"));
    cls.method("__init__",
               "(self, ui_name: str, *, name: str = None, default: 'GeoPolyline' = None, "
               "visible: VisibleType = True, description: str = None)",
               "Can be used to select a geographical (poly)line on a MapView.\n\n"
               "See Field for the parameters.\n\n"
               "Data: tessam.geometry.GeoPolyline\n",
               geo_field_init);
    cls.static_method("_serialize_param", "(value: 'GeoPolyline') -> List[dict]",
                      [](const Args& a) { return line_records(a["value"]); });
    // Nothing is dropped at the end, unlike for a polygon: a line that returns to its start keeps
    // its last point, so A, B, A reads back as three points.
    cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> Optional['GeoPolyline']",
                      [](const Args& a) { return polyline_from_records(a, a["value"]); });
    cls.finish();
}

void declare_geo_polygon_field(ModuleBody& body) {
    ClassStatement cls(body, "GeoPolygonField", {body["_GeoField"]});
    cls.attribute("_type", nb::str("geo_polygon"));
    cls.method("__init__",
               "(self, ui_name: str, *, name: str = None, default: 'GeoPolygon' = None, "
               "visible: VisibleType = True, description: str = None)",
               "Can be used to select a geographical polygon on a MapView.\n\n"
               "See Field for the parameters.\n\n"
               "Data: tessam.geometry.GeoPolygon\n",
               geo_field_init);
    cls.static_method("_serialize_param", "(value: 'GeoPolygon') -> List[dict]",
                      [](const Args& a) { return ring_records(a["value"]); });
    // Rings stored with or without the closing point both read: A, B, C, A and A, B, C give
    // GeoPolygon the same three points.
    cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> Optional['GeoPolygon']",
                      [](const Args& a) { return polygon_from_records(a, a["value"]); });
    cls.finish();
}

void declare_geo_multi_field(ModuleBody& body) {
    ClassStatement cls(body, "_GeoMultiField", {body["_GeoField"]});
    // A multi field's default is never None: a new empty list stands for "nothing".
    cls.abstract_method("__init__",
                        "(self, ui_name: str, *, name: str = None, default: Union[List['GeoPoint'], "
                        "List['GeoPolyline'], List['GeoPolygon']] = None, visible: VisibleType = True, "
                        "description: str = None)",
                        [](const Args& a) {
                            nb::handle given = a["default"];
                            // Any falsy default, such as None or an empty tuple, is replaced by a
                            // list made for this call, so fields never share one. A non-empty
                            // default is handed on as the same object. The cast gives both
                            // branches of the conditional one type.
                            return hand_on(a, truthy(given) ? nb::borrow(given) : nb::object(nb::list()));
                        });
    cls.abstract_property("_type", {.get = does_nothing, .get_signature = "(self) -> str",
                                    .doc = "Type of the field required for frontend."});
    // Here `params` may be left out, whereas the method of _GeoField requires it.
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch] = None) -> None",
               does_nothing);
    cls.finish();
}

void declare_geo_multi_point_field(ModuleBody& body) {
    ClassStatement cls(body, "_GeoMultiPointField", {body["_GeoMultiField"]});
    cls.attribute("_type", nb::str("geo_multi_point"));
    cls.method("__init__",
               "(self, ui_name: str, *, name: str = None, default: List['GeoPoint'] = None, "
               "visible: VisibleType = True, description: str = None)",
               "Can be used to select multiple geographical locations on a MapView.\n\n"
               "See Field for the parameters.\n\n"
               "Data: list of tessam.geometry.GeoPoint\n",
               geo_field_init);
    cls.static_method("_serialize_param", "(value: List['GeoPoint']) -> List[dict]",
                      [](const Args& a) { return member_records<point_record_of>(a["value"]); });
    cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> List['GeoPoint']",
                      [](const Args& a) {
                          return members_from_records<point_from_record>(
                              a, "Could not create a list of GeoPoint objects: value is not a sequence.");
                      });
    cls.finish();
}

void declare_geo_multi_polyline_field(ModuleBody& body) {
    ClassStatement cls(body, "_GeoMultiPolylineField", {body["_GeoMultiField"]});
    cls.attribute("_type", nb::str("geo_multi_polyline"));
    cls.method("__init__",
               "(self, ui_name: str, *, name: str = None, default: List['GeoPolyline'] = None, "
               "visible: VisibleType = True, description: str = None)",
               "Can be used to select multiple (poly)lines on a MapView.\n\n"
               "See Field for the parameters.\n\n"
               "Data: list of tessam.geometry.GeoPolyline\n",
               geo_field_init);
    // One inner list per line, in order: lines of two and three points give two lists, of two and
    // three records.
    cls.static_method("_serialize_param", "(value: List['GeoPolyline']) -> List[List[dict]]",
                      [](const Args& a) { return member_records<line_records_of>(a["value"]); });
    cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> List['GeoPolyline']",
                      [](const Args& a) {
                          return members_from_records<polyline_from_records>(
                              a, "Could not create a list of GeoPolyline objects: value is not a sequence.");
                      });
    cls.finish();
}

void declare_geo_multi_polygon_field(ModuleBody& body) {
    ClassStatement cls(body, "_GeoMultiPolygonField", {body["_GeoMultiField"]});
    cls.attribute("_type", nb::str("geo_multi_polygon"));
    cls.method("__init__",
               "(self, ui_name: str, *, name: str = None, default: List['GeoPolygon'] = None, "
               "visible: VisibleType = True, description: str = None)",
               "Can be used to select multiple polygons on a MapView.\n\n"
               "See Field for the parameters.\n\n"
               "Data: list of tessam.geometry.GeoPolygon\n",
               geo_field_init);
    // Each ring is closed on its own, so two triangles give two lists of four records each.
    cls.static_method("_serialize_param", "(value: List['GeoPolygon']) -> List[List[dict]]",
                      [](const Args& a) { return member_records<ring_records_of>(a["value"]); });
    // Each ring is opened on its own. A point that does not read empties the whole result, but a
    // member that cannot be sliced, such as a number, raises the TypeError of polygon_from_records
    // instead.
    cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> List['GeoPolygon']",
                      [](const Args& a) {
                          return members_from_records<polygon_from_records>(
                              a, "Could not create a list of GeoPolygon objects: value is not a sequence.");
                      });
    cls.finish();
}

}  // namespace

// The order matters: each class looks up its base by name in `body`, so _GeoField must come before
// all the others and _GeoMultiField before the three multi fields.
void declare_geo_fields(ModuleBody& body) {
    declare_geo_field(body);
    declare_geo_point_field(body);
    declare_geo_polyline_field(body);
    declare_geo_polygon_field(body);
    declare_geo_multi_field(body);
    declare_geo_multi_point_field(body);
    declare_geo_multi_polyline_field(body);
    declare_geo_multi_polygon_field(body);
}

}  // namespace tessam::parametrization
