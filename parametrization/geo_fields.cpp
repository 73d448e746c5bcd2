/*
 * Declares the form fields that select points, polylines and polygons, one at a time or as lists,
 * as Python classes in the module body. `_GeoField` extends `Field`, `_GeoMultiField` extends
 * `_GeoField`, and the concrete classes sit below one of these two. Constructors form a chain:
 * each forwards its arguments to the next class in the method resolution order, and the multi
 * level turns an empty default into a list on the way. Bases are looked up by name in the body, so
 * a base must be declared before its subclasses.
 */
#include "parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// Passes everything by keyword, since the parameters after `ui_name` are keyword-only in these
// constructors. `given_default` is separate from `a` so that a caller can replace the default
// without touching its own arguments.
nb::object hand_on(const Args& a, nb::handle given_default) {
    parent(a, "__init__")("ui_name"_a = a["ui_name"], "name"_a = a["name"], "default"_a = given_default,
                          "visible"_a = a["visible"], "description"_a = a["description"]);
    return nb::none();
}

// Also the constructor of the concrete multi fields: with no default, `_GeoMultiPointField`
// forwards None to `geo_multi_field_init`, which forwards `[]` through `_GeoField` to `Field`.
nb::object geo_field_init(const Args& a) { return hand_on(a, a["default"]); }

// A multi field's default is never None: a new empty list stands for "nothing".
nb::object geo_multi_field_init(const Args& a) {
    nb::handle given = a["default"];
    // The new list is owned by a temporary that lives until `hand_on` returns, which is why a bare
    // handle is enough there. Making it per call keeps two fields from sharing one mutable
    // default.
    return hand_on(a, truthy(given) ? nb::borrow(given) : nb::object(nb::list()));
}

// The annotation is pasted in as text, so class names inside it carry their own quotes:
// `'GeoPoint'` gives `default: 'GeoPoint' = None`.
std::string constructor_signature(const char* default_annotation) {
    return std::string("(self, ui_name: str, *, name: str = None, default: ") + default_annotation +
           " = None, visible: VisibleType = True, description: str = None)";
}

std::string constructor_doc(const char* selection, const char* data) {
    return std::string("Can be used to select ") + selection + " on a MapView.\n\nSee Field for the parameters.\n\n"
           "Data: " + data + "\n";
}

// Filled by position in the calls below, and since each member is a `const char*`, two swapped
// entries would still compile.
struct Concrete {
    const char* name;
    const char* type;
    const char* default_annotation;
    const char* serialize;
    const char* deserialize;
    const char* selection;
    const char* data;
};

void declare_concrete(ModuleBody& body, const char* base, Body init, const Concrete& c) {
    ClassStatement cls(body, c.name, {body[base]});
    // `declare_params` uses this text as the key of `_FIELD_TYPE_MAPPING`, so it must differ
    // between the registered classes; with a duplicate, the later class would replace the earlier
    // one.
    cls.attribute("_type", nb::str(c.type));
    cls.method("__init__", constructor_signature(c.default_annotation).c_str(), init,
               constructor_doc(c.selection, c.data).c_str());
    cls.static_method("_serialize_param", c.serialize, not_built);
    cls.static_method("_deserialize_param", c.deserialize, not_built);
    cls.finish();
}

}  // namespace

void declare_geo_fields(ModuleBody& body) {
    {
        ClassStatement cls(body, "_GeoField", {body["Field"]});
        // Abstract, yet with a working body: the constructors of the subclasses reach it through
        // `parent`, and it passes the arguments on to `Field`.
        cls.abstract_method("__init__",
                            constructor_signature("Union['GeoPoint', 'GeoPolyline', 'GeoPolygon', List['GeoPoint'], "
                                                  "List['GeoPolyline'], List['GeoPolygon']]")
                                .c_str(),
                            geo_field_init);
        abstract_property(cls, "_type", "(self) -> str", does_nothing, "Type of the field required for frontend.");
        cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None", does_nothing);
        // Raises unless a subclass supplies its own converter, which `declare_concrete` declares
        // for each concrete field.
        cls.static_method("_serialize_param", "(value: Any) -> Union[dict, list, None]", not_implemented);
        cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> Any", not_implemented);
        cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
        cls.method("_generate",
                   "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
                   "dynamic_array_name: str = None) -> Dict[str, Any]",
                   not_built);
        cls.finish();
    }
    // The serializer in params.cpp looks up the three single fields by these class names when it
    // meets a geometry object, so renaming one means changing it there too.
    declare_concrete(body, "_GeoField", geo_field_init,
                     {"GeoPointField", "geo_point", "'GeoPoint'", "(value: 'GeoPoint') -> dict",
                      "(value: Any, api: _API = None) -> Optional['GeoPoint']", "a geographical location",
                      "tessam.geometry.GeoPoint"});
    declare_concrete(body, "_GeoField", geo_field_init,
                     {"GeoPolylineField", "geo_polyline", "'GeoPolyline'", "(value: 'GeoPolyline') -> List[dict]",
                      "(value: Any, api: _API = None) -> Optional['GeoPolyline']", "a geographical (poly)line",
                      "tessam.geometry.GeoPolyline"});
    declare_concrete(body, "_GeoField", geo_field_init,
                     {"GeoPolygonField", "geo_polygon", "'GeoPolygon'", "(value: 'GeoPolygon') -> List[dict]",
                      "(value: Any, api: _API = None) -> Optional['GeoPolygon']", "a geographical polygon",
                      "tessam.geometry.GeoPolygon"});
    {
        ClassStatement cls(body, "_GeoMultiField", {body["_GeoField"]});
        cls.abstract_method(
            "__init__",
            constructor_signature("Union[List['GeoPoint'], List['GeoPolyline'], List['GeoPolygon']]").c_str(),
            geo_multi_field_init);
        abstract_property(cls, "_type", "(self) -> str", does_nothing, "Type of the field required for frontend.");
        // Differs from the inherited hook only in its signature: `params` may be left out here.
        cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch] = None) -> None",
                   does_nothing);
        cls.finish();
    }
    declare_concrete(body, "_GeoMultiField", geo_field_init,
                     {"_GeoMultiPointField", "geo_multi_point", "List['GeoPoint']",
                      "(value: List['GeoPoint']) -> List[dict]", "(value: Any, api: _API = None) -> List['GeoPoint']",
                      "multiple geographical locations", "list of tessam.geometry.GeoPoint"});
    declare_concrete(body, "_GeoMultiField", geo_field_init,
                     {"_GeoMultiPolylineField", "geo_multi_polyline", "List['GeoPolyline']",
                      "(value: List['GeoPolyline']) -> List[List[dict]]",
                      "(value: Any, api: _API = None) -> List['GeoPolyline']", "multiple (poly)lines",
                      "list of tessam.geometry.GeoPolyline"});
    declare_concrete(body, "_GeoMultiField", geo_field_init,
                     {"_GeoMultiPolygonField", "geo_multi_polygon", "List['GeoPolygon']",
                      "(value: List['GeoPolygon']) -> List[List[dict]]",
                      "(value: Any, api: _API = None) -> List['GeoPolygon']", "multiple polygons",
                      "list of tessam.geometry.GeoPolygon"});
}

}  // namespace tessam::parametrization
