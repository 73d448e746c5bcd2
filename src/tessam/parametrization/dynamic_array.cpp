// DynamicArray, the repeating group of fields: its rows, their bounds and their validation.
#include "tessam/parametrization/containers.hpp"

#include <utility>

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

nb::object dynamic_array_init(const Args& a) {
    nb::handle self = a["self"], ui_name = a["ui_name"], row_label = a["row_label"];
    a.super().attr("__init__")();
    if (!row_label.is_none() && nb::len(row_label) > 30)
        raise_error(PyExc_ValueError, message("The 'row_label' in DynamicArray '{!s}' exceeds the maximum number of "
                                              "characters ({} / 30)",
                                              ui_name, nb::len(row_label)));
    check_description(a["description"], ui_name, "DynamicArray");
    for (const char* name : {"visible", "min", "max"}) check_callback(a, a[name], ui_name);
    set_attributes(a, {"_ui_name", "_description", "_min", "_max", "_copylast", "_visible"});
    // A new list each time: two arrays never share their default rows.
    nb::handle given = a["default"];
    nb::setattr(self, "_default", truthy(given) ? nb::borrow(given) : nb::object(nb::list()));
    set_attributes(a, {"_row_label"});
    return nb::none();
}

nb::object dynamic_array_validate(const Args& a) {
    nb::handle self = a["self"], name = a["name"], params = a["params"], valid_params = a["valid_params"];
    nb::object rows = nb::list();
    nb::object visible = visible_while_validating(a, nb::getattr(self, "_visible"), params);
    if (truthy(visible)) {
        nb::object value = a.global("_get_key_recursive")(params, name);
        if (!nb::isinstance<nb::list>(value))
            raise_error(PyExc_ValueError, message("Parameter for dynamic array {!s} does not contain a list", name));
        if (truthy(value)) {
            nb::handle field = a.global("Field");
            for_each_child(self, [&](nb::handle key, nb::handle element) {
                if (!nb::isinstance(element, field)) return;
                nb::object element_rows = element.attr("_validate")(child_path(name, key), params, valid_params,
                                                                    "dynamic_array_name"_a = name);
                if (!truthy(rows)) {
                    rows = element_rows;
                    return;
                }
                // Row i of the array holds what every element gave for row i.
                std::size_t i = 0;
                for (nb::handle mapping : element_rows) rows[nb::int_(i++)].attr("update")(mapping);
            });
        }
    }
    a.global("_add_key_recursive")(valid_params, name, rows);
    return nb::borrow(valid_params);
}

// Elements an array cannot repeat per row, in the order they are tested.
struct RefusedElement {
    const char* kind;
    const char* message;
};
constexpr RefusedElement refused_elements[] = {
    {"_ActionButton", "Action buttons are not allowed in a dynamic array. Please remove field '{}'."},
    {"HiddenField", "A HiddenField is not allowed in a dynamic array. Please remove field '{}'."},
    {"OutputField", "An OutputField is not allowed in a dynamic array. Please remove field '{}'."},
    {"Text", "A Text is not allowed in a dynamic array. Please remove field '{}'."},
};

// Set by the array's _generate for the one _generate_entity_type it calls
// next: the request's row elements come from their own _generate, so the
// array's own specification leaves theirs out (its checks of them still run).
bool without_items = false;

nb::object dynamic_array_generate_entity_type(const Args& a) {
    nb::handle self = a["self"], name = a["name"];
    const bool with_items = !std::exchange(without_items, false);
    nb::list items;
    for_each_child(self, [&](nb::handle key, nb::handle element) {
        for (const RefusedElement& refused : refused_elements)
            if (nb::isinstance(element, a.global(refused.kind)))
                raise_error(PyExc_ValueError, message(refused.message, child_path(name, key)));
        if (has_dotted_own_name(element))
            raise_error(PyExc_ValueError, message("Setting 'name' using dot-notation of a field within a dynamic "
                                                  "array is not supported. Please fix field '{}'.",
                                                  child_path(name, key)));
        // Elements are described per row, under their attribute names alone.
        if (with_items) items.append(element.attr("_generate_entity_type")(key));
    });
    nb::dict specification;
    specification["ui_name"] = nb::getattr(self, "_ui_name");
    specification["name"] = name;
    specification["description"] = nb::getattr(self, "_description");
    specification["row_label"] = nb::getattr(self, "_row_label");
    specification["parametrization_path"] = name;
    specification["type"] = nb::getattr(self, "_type");
    specification["dynamic"] = nb::bool_(true);
    specification["options"] = nb::dict();
    specification["arrayItems"] = items;
    specification["default"] = own_rows(nb::getattr(self, "_default"));
    specification["visible"] = nb::none();
    specification["callback_exceptions"] = nb::list();
    nb::object copylast = nb::getattr(self, "_copylast");
    if (!copylast.is_none()) {
        nb::dict options;
        options["copylast"] = copylast;
        specification["options"] = options;
    }
    return specification;
}

nb::object dynamic_array_generate(const Args& a) {
    nb::handle self = a["self"], name = a["name"], params = a["params"];
    nb::handle entity_id = a["entity_id"], entity_name = a["entity_name"];
    nb::object make = self.attr("_generate_entity_type");
    without_items = runs_body(make, dynamic_array_generate_entity_type);
    nb::object specification;
    try {
        specification = make(name);
    } catch (...) {
        without_items = false;
        throw;
    }
    without_items = false;
    nb::list exceptions, items;
    for_each_child(self, [&](nb::handle key, nb::handle element) {
        // Each element evaluates its own rules per row of the array.
        nb::object state = element.attr("_generate")(key, params, "dynamic_array_name"_a = name,
                                                     "entity_id"_a = entity_id, "entity_name"_a = entity_name);
        nb::object element_state = item(state, "parametrization");
        items.append(element_state);
        add_callback_exception_entries(exceptions, specification["ui_name"], name,
                                       element_state.attr("get")("callback_exceptions", nb::list()));
    });

    nb::object path = specification["name"];
    auto bound = [&](const char* handler) {
        nb::object result = self.attr(handler)(params, "entity_id"_a = entity_id, "entity_name"_a = entity_name,
                                               "param_path"_a = path);
        nb::object record = result[nb::int_(1)];
        if (!record.is_none()) exceptions.append(record);
        return std::pair{nb::object(result[nb::int_(0)]), truthy(result[nb::int_(2)])};
    };
    auto [minimum, below_minimum] = bound("_handle_min_constraint");
    auto [maximum, above_maximum] = bound("_handle_max_constraint");
    auto [visibility, visibility_record] = unpack_pair(a.global("Field").attr("_handle_visible_constraint")(
        nb::getattr(self, "_visible"), params, "entity_id"_a = entity_id, "entity_name"_a = entity_name));
    if (!visibility_record.is_none()) exceptions.append(visibility_record);
    const bool violated = truthy(visibility) && (below_minimum || above_maximum);

    // Too few or too many default rows are told, never corrected.
    nb::object default_rows = nb::int_(nb::len(nb::getattr(self, "_default")));
    nb::object ui_name = specification["ui_name"];
    nb::dict options = nb::borrow<nb::dict>(nb::handle(&PyDict_Type)(specification.attr("get")("options", nb::dict())));
    if (!minimum.is_none()) {
        options["min"] = minimum;
        if (default_rows > nb::int_(0) && default_rows < minimum)
            warn(a, PyExc_UserWarning,
                 message("There are not enough default values provided for dynamic array `{!s}`. Default values: "
                         "{}, minimum length {!s}.",
                         ui_name, default_rows, options["min"]));
    }
    if (!maximum.is_none()) {
        options["max"] = maximum;
        if (maximum < default_rows)
            warn(a, PyExc_UserWarning,
                 message("There are too many default values provided for dynamic array `{!s}`. Default values: {}, "
                         "maximum length {!s}.",
                         ui_name, default_rows, options["max"]));
    }
    specification["arrayItems"] = items;
    specification["visible"] = visibility;
    specification["options"] = options;
    specification["callback_exceptions"] = exceptions;

    return request_state(specification, callback_exception_entries(self, name, exceptions),
                         constraint_violations(self, name, violated));
}

nb::object dynamic_array_handle_min_max_constraint(const Args& a) {
    nb::handle self = a["self"], params = a["params"], origin = a["origin"];
    const bool is_min = !origin.is_none() && origin.equal(nb::str("min"));
    const bool is_max = !origin.is_none() && origin.equal(nb::str("max"));
    if (!is_min && !is_max) raise_error(PyExc_ValueError, "'origin' should be 'min' or 'max'");

    // An app callback that fails costs the request its bound, not the request.
    auto [bound, record] = guarded(a, is_min ? "min" : "max", [&] {
        return a.global("Field").attr("_get_min_max")(nb::getattr(self, is_min ? "_min" : "_max"), params,
                                                      "entity_id"_a = a["entity_id"],
                                                      "entity_name"_a = a["entity_name"]);
    });
    if (!record.is_none()) return nb::make_tuple(nb::none(), record, false);
    if (bound.is_none()) return nb::make_tuple(nb::none(), nb::none(), false);

    bool violated = false;
    try {
        nb::object value = a.global("_get_key_recursive")(params, a["param_path"]);
        if (!value.is_none()) {
            nb::object rows = nb::int_(nb::len(value));
            violated = is_min ? rows < bound : rows > bound;
        }
    } catch (nb::python_error& error) {
        // An array without a value in the params breaks no bound.
        if (!error.matches(a.global("_ParamNotFoundError"))) throw;
    }
    return nb::make_tuple(bound, nb::none(), violated);
}

nb::object dynamic_array_handle_bound(const Args& a, const char* origin) {
    return a["self"].attr("_handle_min_max_constraint")(a["params"], "origin"_a = origin,
                                                        "entity_id"_a = a["entity_id"],
                                                        "entity_name"_a = a["entity_name"],
                                                        "param_path"_a = a["param_path"]);
}

nb::object dynamic_array_handle_min_constraint(const Args& a) { return dynamic_array_handle_bound(a, "min"); }
nb::object dynamic_array_handle_max_constraint(const Args& a) { return dynamic_array_handle_bound(a, "max"); }

}  // namespace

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
    cls.method("_validate", "(self, name: str, params: Union[dict, Munch], valid_params: dict) -> dict",
               dynamic_array_validate);
    cls.method("_generate_entity_type", "(self, name: str) -> dict", dynamic_array_generate_entity_type);
    cls.method("_generate", "(self, name: str, params: Munch, *, entity_id: int, entity_name: str) -> dict",
               dynamic_array_generate);
    cls.method("_handle_min_max_constraint",
               "(self, params: Munch, *, origin: str, entity_id: int, entity_name: str, param_path: str) "
               "-> Tuple[Optional[float], Optional[dict], bool]",
               dynamic_array_handle_min_max_constraint);
    cls.method("_handle_min_constraint",
               "(self, params: Munch, *, entity_id: int, entity_name: str, param_path: str) "
               "-> Tuple[Optional[float], Optional[dict], bool]",
               dynamic_array_handle_min_constraint);
    cls.method("_handle_max_constraint",
               "(self, params: Munch, *, entity_id: int, entity_name: str, param_path: str) "
               "-> Tuple[Optional[float], Optional[dict], bool]",
               dynamic_array_handle_max_constraint);
    cls.finish();
}

}  // namespace tessam::parametrization
