#include "parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// --- _AttrGroup: every attribute but `_attrs` itself lives, in order of first
// assignment, in the ordered mapping `_attrs`.

nb::object object_getattribute(nb::handle self, nb::handle name) {
    return nb::handle(reinterpret_cast<PyObject*>(&PyBaseObject_Type)).attr("__getattribute__")(self, name);
}

nb::object attr_group_init(const Args& a) {
    nb::setattr(a["self"], "_attrs", a.global("OrderedDict")());
    return nb::none();
}

nb::object attr_group_getattr(const Args& a) {
    nb::handle self = a["self"], name = a["name"];
    // `_attrs` is read from the instance itself, so an instance whose
    // constructor has not run answers AttributeError rather than recursing.
    nb::object attrs = object_getattribute(self, nb::str("_attrs"));
    if (!name.is_none() && nb::str(name).equal(nb::str("_attrs"))) return attrs;
    PyObject* value = PyObject_GetItem(attrs.ptr(), name.ptr());
    if (value) return nb::steal(value);
    if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw nb::python_error();
    PyErr_Clear();
    nb::object error = nb::handle(PyExc_AttributeError)(name);
    PyException_SetCause(error.ptr(), nullptr);  // raise AttributeError(name) from None
    raise_instance(error);
}

nb::object attr_group_setattr(const Args& a) {
    nb::handle self = a["self"], name = a["name"], value = a["value"];
    if (!name.is_none() && nb::str(name).equal(nb::str("_attrs"))) {
        if (PyObject_GenericSetAttr(self.ptr(), name.ptr(), value.ptr()) < 0) throw nb::python_error();
        return nb::none();
    }
    nb::object attrs = nb::getattr(self, "_attrs");
    if (PyObject_SetItem(attrs.ptr(), name.ptr(), value.ptr()) < 0) throw nb::python_error();
    return nb::none();
}

// --- DynamicArray

nb::object dynamic_array_init(const Args& a) {
    nb::handle self = a["self"], ui_name = a["ui_name"], row_label = a["row_label"];
    parent(a, "__init__")();
    if (!row_label.is_none() && length(row_label) > 30)
        raise_error(PyExc_ValueError, "The 'row_label' in DynamicArray '" + text(ui_name) +
                                          "' exceeds the maximum number of characters (" +
                                          std::to_string(length(row_label)) + " / 30)");
    check_description(a["description"], ui_name, "The 'description' in DynamicArray '");
    for (const char* name : {"visible", "min", "max"}) check_callback(a, a[name], ui_name);
    keep(a, {"ui_name", "description", "min", "max", "copylast", "visible"});
    // A new list each time: two arrays never share their default rows.
    nb::handle given = a["default"];
    nb::setattr(self, "_default", truthy(given) ? nb::borrow(given) : nb::object(nb::list()));
    keep(a, {"row_label"});
    return nb::none();
}

// --- Table

nb::object table_init(const Args& a) {
    nb::handle self = a["self"];
    nb::handle given = a["default"];
    nb::object rows = truthy(given) ? nb::borrow(given) : nb::object(nb::list());
    // The attribute store must exist before Field's constructor stores anything in it.
    a.global("_AttrGroup").attr("__init__")(self);
    a.global("Field").attr("__init__")(self, "ui_name"_a = a["ui_name"], "name"_a = a["name"], "default"_a = rows,
                                       "visible"_a = a["visible"], "description"_a = a["description"]);
    return nb::none();
}

}  // namespace

void declare_attr_group(ModuleBody& body) {
    ClassStatement cls(body, "_AttrGroup");
    cls.method("__init__", "(self) -> None", attr_group_init);
    cls.method("__getattr__", "(self, name: str) -> Any", attr_group_getattr);
    cls.method("__setattr__", "(self, name: str, value: Any) -> None", attr_group_setattr);
    cls.finish();
}

void declare_dynamic_array(ModuleBody& body) {
    ClassStatement cls(body, "DynamicArray", {body["_AttrGroup"]});
    cls.doc(
        "A repeating group of fields: the user adds and removes rows, each row holding one value per field set on "
        "the array.\n\n"
        "Fields are set on the array as attributes::\n\n"
        "    layers = DynamicArray('Layers')\n"
        "    layers.depth = NumberField('Depth', suffix='m')\n"
        "    layers.material = OptionField('Material', options=['sand', 'clay'])\n\n"
        "The value in the params is a list of row mappings keyed by the attribute names of the fields, e.g. "
        "[{'depth': 1, 'material': 'sand'}, {'depth': 2, 'material': 'clay'}], and an empty list when there are "
        "no rows.\n\n"
        "These elements cannot be added under a dynamic array: ActionButton, DownloadButton, OptimizationButton, "
        "SetParamsButton, OutputField, HiddenField and Text.");
    cls.attribute("_type", nb::str("DynamicArray"));
    cls.method("__init__",
               "(self, ui_name: str, min: Union[int, Lookup, FunctionLookup, Callable] = None, "
               "max: Union[int, Lookup, FunctionLookup, Callable] = None, copylast: bool = None, "
               "visible: Union[bool, BoolOperator, Lookup, FunctionLookup, Callable] = True, "
               "default: List[dict] = None, *, description: str = None, row_label: str = None)",
               dynamic_array_init,
               "\n:param ui_name: Name which is visible in the user interface.\n"
               ":param min: Minimum number of rows in the array.\n"
               ":param max: Maximum number of rows in the array.\n"
               ":param copylast: When a row is added, copy the last row; takes precedence over the defaults of "
               "the fields.\n"
               ":param visible: Visibility of the array, when it depends on other input fields.\n"
               ":param default: Default values of the complete array (a list of row mappings), filled in before "
               "user interaction.\n"
               ":param description: More information shown to the user as a tooltip on hover "
               "(at most 200 characters).\n"
               ":param row_label: Label shown at each row, with the row number appended (at most 30 characters).\n\n"
               "The array's default rows are filled in when the editor is entered for the first time; the "
               "defaults of the fields under the array when the user adds a row. With copylast the values of "
               "the last row are copied instead and the field defaults are ignored.\n");
    cls.method("_validate", "(self, name: str, params: Union[dict, Munch], valid_params: dict) -> dict", not_built);
    cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
    cls.method("_generate", "(self, name: str, params: Munch, *, entity_id: int, entity_name: str) -> dict",
               not_built);
    cls.method("_handle_min_max_constraint",
               "(self, params: Munch, *, origin: str, entity_id: int, entity_name: str, param_path: str) "
               "-> Tuple[Optional[float], Optional[dict], bool]",
               not_built);
    cls.method("_handle_min_constraint",
               "(self, params: Munch, *, entity_id: int, entity_name: str, param_path: str) "
               "-> Tuple[Optional[float], Optional[dict], bool]",
               not_built);
    cls.method("_handle_max_constraint",
               "(self, params: Munch, *, entity_id: int, entity_name: str, param_path: str) "
               "-> Tuple[Optional[float], Optional[dict], bool]",
               not_built);
    cls.finish();
}

void declare_table(ModuleBody& body) {
    ClassStatement cls(body, "Table", {body["Field"], body["_AttrGroup"]});
    cls.doc(
        "A table input: a field whose columns are fields set on it as attributes, one column per attribute.\n\n"
        "Example::\n\n"
        "    planets = Table('Planets', default=[\n"
        "        {'name': 'Earth', 'period': 1, 'eccentricity': 0.0167},\n"
        "        {'name': 'Mars', 'period': 1.88, 'eccentricity': 0.0934},\n"
        "        {'name': 'Venus', 'period': 0.62, 'eccentricity': 0.0067},\n"
        "    ])\n"
        "    planets.name = TextField('Planet')\n"
        "    planets.period = NumberField('Orbital period', suffix='years')\n"
        "    planets.eccentricity = NumberField('Orbital eccentricity', num_decimals=3)\n\n"
        "Supported column fields: TextField, NumberField, IntegerField, BooleanField, OptionField and "
        "AutocompleteField. A default or a constraint on a field within a table is not supported.");
    cls.attribute("_type", nb::str("table"));
    cls.attribute_eval("_SUPPORTED_FIELDS",
                       "{TextField, NumberField, IntegerField, BooleanField, OptionField, AutocompleteField}");
    cls.method("__init__",
               "(self, ui_name: str, name: str = None, *, default: List[dict] = None, visible: VisibleType = True, "
               "description: str = None)",
               table_init,
               "\n:param ui_name: See Field.\n"
               ":param name: See Field.\n"
               ":param default: Default content of the table, a list of row mappings keyed by the column "
               "attribute names.\n"
               ":param visible: See Field.\n"
               ":param description: See Field.\n\n"
               "Data: a list of dictionaries, an empty list when there are no rows; an empty cell holds the "
               "empty value of its column's field.\n");
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch] = None) -> None", does_nothing);
    cls.method("_validate_column", "(self, field_name: str) -> None", not_built);
    cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
               "dynamic_array_name: str = None) -> Dict[str, Any]",
               not_built);
    cls.finish();
    body.bind("TableInput", body["Table"]);
}

}  // namespace tessam::parametrization
