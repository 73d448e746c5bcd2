#include "parametrization/parametrization.hpp"

namespace tessam::parametrization {

void declare_params(ModuleBody& body) {
    body.def("_get_key_recursive", "(params: Union[dict, Munch], key: str) -> Any", not_built,
             "\n:param params: Parameter set that contains the value.\n"
             ":param key: One key, or a concatenation of keys naming the levels of the parameter set separated "
             "by dots: 'this.key' on {'this': {'key': 'a value'}} gives 'a value'.\n"
             ":raises _ParamNotFoundError: when the key is not in the parameter set.\n");
    body.def("_set_key_recursive", "(params: Union[dict, Munch], key: str, value: Any) -> None", not_built,
             "\n:param params: Mapping that is updated in place.\n"
             ":param key: The key as text, levels separated by '.'.\n"
             ":param value: New value, stored at the place the key names.\n");
    body.def("_add_key_recursive", "(dictionary: dict, keys: Union[str, List[str]], value: Any) -> dict", not_built,
             "Stores a value at a dotted key: existing content under the key stays and missing levels are added, "
             "which makes it the function for building nested mappings such as the valid params.\n\n"
             ":param dictionary: The dict that is updated.\n"
             ":param keys: The key as text, levels separated by '.' (a list of the level names is accepted as "
             "well).\n"
             ":param value: New value.\n");

    // Each class that converts stored values, under its element type.
    body.at(ModuleBody::Location::current());
    nb::dict mapping;
    for (const char* name : {"GeoPointField", "GeoPolylineField", "GeoPolygonField", "_GeoMultiPointField",
                             "_GeoMultiPolylineField", "_GeoMultiPolygonField", "DateField", "EntityOptionField",
                             "ChildEntityOptionField", "SiblingEntityOptionField", "EntityMultiSelectField",
                             "ChildEntityMultiSelectField", "SiblingEntityMultiSelectField", "FileField",
                             "MultiFileField"}) {
        nb::object cls = body[name];
        mapping[cls.attr("_type")] = cls;
    }
    body.bind("_FIELD_TYPE_MAPPING", mapping);

    body.def("_serialize_params", "(params: Union[dict, Munch]) -> dict", not_built,
             "A JSON-ready form of a parameter set, for the points where params leave the SDK (request bodies, "
             "controller results). It stays private, so that the stored form of objects (e.g. a GeoPoint as a "
             "mapping of 'lat' and 'lon') is not something apps build on.\n\n"
             ":param params: A parameter set.\n");
    body.def("_deserialize_params",
             "(param_types: Optional[dict], params: Union[dict, Munch], api: _API = None) -> Munch", not_built,
             "The parameter set with each value of a type found in _FIELD_TYPE_MAPPING converted into its "
             "object.\n\n"
             ":param param_types: Specification of an entity type's parametrization: a mapping from the dotted "
             "path of each element to a mapping with 'type' (the element type) and, for a dynamic array "
             "('DynamicArray') or a table ('table'), 'sub_types', a mapping from the name of each column or row "
             "member to its own mapping with 'type'.\n"
             ":param params: The parameter set.\n"
             ":param api: REST client handed to each converter, for values that refer to entities and files; may "
             "be None.\n");
    body.def("_deserialize_summary", "(summary: dict) -> Munch", not_built,
             "\n:param summary: An entity's stored summary.\n");
}

}  // namespace tessam::parametrization
