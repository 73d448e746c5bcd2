// DynamicArray, the repeating group of fields: its rows, their bounds and their validation.
#include "tessam/parametrization/form_walk.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// The array's `_handle_min_max_constraint` for one origin: (bound, exception
// record or None, violated).
struct BoundOutcome {
    // array_bound_direct fills these in three ways: (None, record, false) when the bound could not
    // be evaluated, (None, None, false) when there is no bound, and (bound, None, violated)
    // otherwise. An overriding handler may combine them differently, so callers test record and
    // bound separately.
    nb::object bound, record;
    bool violated = false;
};

// Works out one bound and compares it with the number of rows in the params. Only the evaluation
// of the bound is guarded: an error while the value is looked up, counted or compared goes on to
// the caller.
BoundOutcome array_bound_direct(Walk& a, nb::handle self, nb::handle params, bool is_min, Identity who,
                                nb::handle param_path) {
    // An app callback that fails costs the request its bound, not the request.
    auto [bound, record] = guarded(a, is_min ? "min" : "max", [&] {
        // DynamicArray is declared on _AttrGroup, so the Field class itself is handed over here
        // instead of the array. The visibility of the array is evaluated in the same way.
        nb::object field = a.global("Field");
        nb::object given = group_attribute(self, is_min ? "_min"_name : "_max"_name);
        return min_max_of(a, field, given, params, nb::handle(), who);
    });
    // The record is tested before the bound, since a failed evaluation also ends without a bound
    // and its record would otherwise be lost.
    if (!record.is_none()) return {nb::none(), record, false};
    if (bound.is_none()) return {nb::none(), nb::none(), false};

    bool violated = false;
    // An array without a value in the params breaks no bound.
    nb::object value = get_key_or_none(a, params, param_path);
    // A missing value and an empty list differ. Without a value nothing is violated, though the
    // bound is still returned; an empty list counts as 0 rows and so breaks a minimum of 1.
    if (!value.is_none()) {
        nb::object rows = nb::int_(nb::len(value));
        // The comparison is Python's own, so a callback may return a float as well as an int. It
        // is strict: with a bound of 2, two rows satisfy both the minimum and the maximum, one row
        // breaks the minimum and three break the maximum.
        violated = is_min ? rows < bound : rows > bound;
    }
    return {bound, nb::none(), violated};
}

// The bound handlers, called directly by _generate's walk while they are the
// array's own.
nb::object dynamic_array_handle_min_constraint(const Args& a);
// Declared ahead of their bodies because array_bound_of needs their addresses to tell whether the
// array still uses them.
nb::object dynamic_array_handle_max_constraint(const Args& a);
nb::object dynamic_array_handle_min_max_constraint(const Args& a);

// `self._handle_min_constraint(...)` or `self._handle_max_constraint(...)`.
BoundOutcome array_bound_of(Walk& a, nb::handle self, nb::handle params, bool is_min, Identity who,
                            nb::handle param_path) {
    nb::handle handler = is_min ? "_handle_min_constraint"_name : "_handle_max_constraint"_name;
    // The short cut needs both methods to be the array's own. The min and max handlers call
    // self._handle_min_max_constraint, so an override of that one alone must also lead to the
    // ordinary call below.
    if (admitted_text(param_path) &&
        a.owns(self, handler, is_min ? dynamic_array_handle_min_constraint : dynamic_array_handle_max_constraint) &&
        a.owns(self, "_handle_min_max_constraint"_name, dynamic_array_handle_min_max_constraint))
        return array_bound_direct(a, self, params, is_min, who, param_path);
    nb::object result = self.attr(handler)(params, "entity_id"_a = who.id, "entity_name"_a = who.name,
                                           "param_path"_a = param_path);
    // An override answers by position: item 0 is the bound, item 1 the record and item 2 the
    // violation, which counts by its truth value and need not be a bool.
    nb::object bound = result[nb::int_(0)], record = result[nb::int_(1)];
    return {bound, record, truthy(result[nb::int_(2)])};
}

// The array's own specification for a request. The row elements' come from
// their own _generate. So while the array's _generate_entity_type is the
// module's own, its specification leaves theirs out (still checking them).
nb::object array_specification(Walk& a, nb::handle self, nb::handle name) {
    // Looked up on the object rather than called directly, so that an override in a subclass is
    // found and takes part.
    nb::object make = self.attr("_generate_entity_type"_name);
    if (runs_body(make, dynamic_array_generate_entity_type))
        return dynamic_array_entity_type_direct(a, self, name, false);
    // The mapping an override returns is used as it is: dynamic_array_generate_direct reads its
    // ui_name and name and then writes the request's results into it.
    return make(name);
}

// --- The bodies of DynamicArray's methods, in the order of its class statement

nb::object dynamic_array_init(const Args& a) {
    nb::handle self = a["self"], ui_name = a["ui_name"], row_label = a["row_label"];
    a.super().attr("__init__"_name)();
    // The limit is inclusive: a label of 30 characters passes and one of 31 raises. None means no
    // label and is not measured.
    if (!row_label.is_none() && nb::len(row_label) > 30)
        raise_error(PyExc_ValueError, message("The 'row_label' in DynamicArray '{!s}' exceeds the maximum number of "
                                              "characters ({} / 30)",
                                              ui_name, nb::len(row_label)));
    check_description(a["description"], ui_name, "DynamicArray");
    // Runs before the attributes are set, so a refused callback raises while the array has none of
    // them yet.
    for (const char* name : {"visible", "min", "max"}) check_callback(a, a[name], ui_name);
    set_attributes(a, {"_ui_name", "_description", "_min", "_max", "_copylast", "_visible"});
    // A new list each time: two arrays never share their default rows.
    nb::handle given = a["default"];
    // Rows that were given are kept by reference, not copied. None and an empty list both give way
    // to the new list, so dynamic_array_generate_direct can take the length without testing for
    // None.
    set_own(self, "_default"_name, truthy(given) ? nb::borrow(given) : nb::object(nb::list()));
    set_attributes(a, {"_row_label"});
    return nb::none();
}

}  // namespace

// Collects the rows field by field and stores them in valid_params, the same object it returns.
// Each Field under the array yields a list with one mapping per row, and these lists are merged by
// position. For example [{'depth': 1}, {'depth': 2}] and [{'material': 'sand'}, {'material':
// 'clay'}] become [{'depth': 1, 'material': 'sand'}, {'depth': 2, 'material': 'clay'}].
nb::object dynamic_array_validate_direct(Walk& a, nb::handle self, nb::handle name, nb::handle params,
                                         nb::handle valid_params) {
    // Stays empty for a hidden array and for one without rows, and is stored all the same, so the
    // array ends up with an empty list in both cases.
    nb::object rows = nb::list();
    nb::object field = a.global("Field");
    nb::object given = group_attribute(self, "_visible"_name);
    nb::object visible = visible_evaluation_of(a, field, given, params, a.validating());
    // The value of a hidden array is not looked at: rows in the params are dropped, and a value
    // that is not a list raises nothing.
    if (truthy(visible)) {
        nb::object value = get_key(a, params, name);
        // Subclasses of list pass; None, a tuple or a single mapping raises. This comes before the
        // test for emptiness, so an empty tuple is refused too.
        if (!nb::isinstance<nb::list>(value))
            raise_error(PyExc_ValueError, message("Parameter for dynamic array {!s} does not contain a list", name));
        if (truthy(value)) {
            nb::object field = a.global("Field");
            for_each_child(self, [&](nb::handle key, nb::handle element) {
                // Leaves this one child and goes on with the next. A child that is not a Field
                // adds nothing to the rows.
                if (!is_instance(element, field)) return;
                nb::object element_rows = validate_of(a, element, child_path(name, key), params, valid_params, name);
                // The first list that is not empty becomes the result itself, and later elements
                // are merged into its mappings in place. Testing for emptiness rather than for the
                // first child lets an element that gave no rows be passed over.
                if (!truthy(rows)) {
                    rows = element_rows;
                    return;
                }
                // Row i of the array holds what every element gave for row i.
                std::size_t i = 0;
                for (nb::handle mapping : element_rows) {
                    // The lists are matched by index alone. An element with fewer mappings leaves
                    // the remaining rows as they are; one with more would ask for a row past the
                    // end and raise.
                    nb::object row = rows[nb::int_(i++)];
                    // Plain dicts are updated directly. Other mappings go through their own update
                    // method, so a subclass that overrides it is respected. On equal keys the
                    // later element wins.
                    if (is_exactly<nb::dict>(row) && is_exactly<nb::dict>(mapping))
                        nb::borrow<nb::dict>(row).update(mapping);
                    else
                        row.attr("update"_name)(mapping);
                }
            });
        }
    }
    add_key(a, valid_params, name, rows);
    return nb::borrow(valid_params);
}

nb::object dynamic_array_validate(const Args& a) {
    // A call from Python gets a Walk of its own, while C++ callers of the direct form pass the one
    // they already have.
    Walk walk(a);
    return dynamic_array_validate_direct(walk, a["self"], a["name"], a["params"], a["valid_params"]);
}

namespace {

// Elements an array cannot repeat per row, in the order they are tested.
struct RefusedElement {
    // Looked up by this name among the module's globals at the time of the test, so no class
    // object has to be kept here.
    const char* kind;
    const char* message;
};
// The first match decides the message, so the order matters for an element that is an instance of
// more than one of these. The path of the element fills the braces.
constexpr RefusedElement refused_elements[] = {
    {"_ActionButton", "Action buttons are not allowed in a dynamic array. Please remove field '{}'."},
    {"HiddenField", "A HiddenField is not allowed in a dynamic array. Please remove field '{}'."},
    {"OutputField", "An OutputField is not allowed in a dynamic array. Please remove field '{}'."},
    {"Text", "A Text is not allowed in a dynamic array. Please remove field '{}'."},
};

}  // namespace

// Describes the array without evaluating anything for a request. Children are tested in walking
// order and the first unsuitable one raises. With with_items false the tests still run but
// arrayItems stays empty, for dynamic_array_generate_direct to replace.
nb::object dynamic_array_entity_type_direct(Walk& a, nb::handle self, nb::handle name, bool with_items) {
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
        if (with_items) items.append(entity_type_of(a, element, key));
    });
    // Built once, on the first call, and shared by later ones. Each key named here is assigned
    // below, so a key added to the list needs its assignment as well.
    static const SpecificationShape shape{"ui_name", "name", "description", "row_label", "parametrization_path",
                                          "type", "dynamic", "options", "arrayItems", "default", "visible",
                                          "callback_exceptions"};
    nb::dict specification = shape.made();
    specification["ui_name"_name] = group_attribute(self, "_ui_name"_name);
    specification["name"_name] = name;
    specification["description"_name] = group_attribute(self, "_description"_name);
    specification["row_label"_name] = group_attribute(self, "_row_label"_name);
    specification["parametrization_path"_name] = name;
    specification["type"_name] = group_attribute(self, "_type"_name);
    specification["dynamic"_name] = nb::bool_(true);
    specification["options"_name] = nb::dict();
    specification["arrayItems"_name] = items;
    specification["default"_name] = own_rows(group_attribute(self, "_default"_name));
    // The visibility and the exceptions depend on a request. These neutral values remain when the
    // specification is asked for on its own, and dynamic_array_generate_direct overwrites them.
    specification["visible"_name] = nb::none();
    specification["callback_exceptions"_name] = nb::list();
    nb::object copylast = group_attribute(self, "_copylast"_name);
    // Only None leaves the option out; an explicit False is passed on as a value.
    if (!copylast.is_none()) {
        nb::dict options;
        options["copylast"_name] = copylast;
        specification["options"_name] = options;
    }
    return specification;
}

nb::object dynamic_array_generate_entity_type(const Args& a) {
    Walk walk(a);
    return dynamic_array_entity_type_direct(walk, a["self"], a["name"], true);
}

// Builds the state for one request: the specification first, then the state of each element, the
// two bounds, the visibility, and last the options and the collected exceptions. An element the
// array refuses therefore raises before any element or bound is evaluated, as long as
// _generate_entity_type is not overridden.
nb::object dynamic_array_generate_direct(Walk& a, nb::handle self, nb::handle name, nb::handle params,
                                         Identity who) {
    nb::object specification = array_specification(a, self, name);
    nb::list exceptions, items;
    for_each_child(self, [&](nb::handle key, nb::handle element) {
        // Each element evaluates its own rules per row of the array.
        nb::object state = generate_of(a, element, key, params, name, who);
        nb::object element_state = item(state, "parametrization");
        items.append(element_state);
        // The messages of an element are reported under the array's own label and path, not the
        // element's. An element without the key counts as having no exceptions.
        add_callback_exception_entries(exceptions, specification["ui_name"_name], name,
                                       element_state.attr("get"_name)("callback_exceptions"_name, nb::list()));
    });

    // Read back from the specification rather than taken from the argument, because an override of
    // _generate_entity_type may have given another name.
    nb::object path = specification["name"_name];
    // The order of evaluation is also the order of the reported exceptions: elements, minimum,
    // maximum, visibility.
    BoundOutcome low = array_bound_of(a, self, params, true, who, path);
    if (!low.record.is_none()) exceptions.append(low.record);
    BoundOutcome high = array_bound_of(a, self, params, false, who, path);
    if (!high.record.is_none()) exceptions.append(high.record);
    nb::object minimum = low.bound, maximum = high.bound;
    nb::object field = a.global("Field");
    nb::object given_visible = group_attribute(self, "_visible"_name);
    auto [visibility, visibility_record] = visible_constraint(a, field, given_visible, params, nb::handle(), who);
    if (!visibility_record.is_none()) exceptions.append(visibility_record);
    // A hidden array reports no violation. With a minimum of 2 and one row, it is reported while
    // the array is visible and dropped when it is not.
    const bool violated = truthy(visibility) && (low.violated || high.violated);

    // Too few or too many default rows are told, never corrected.
    nb::object default_rows = nb::int_(nb::len(group_attribute(self, "_default"_name)));
    nb::object ui_name = specification["ui_name"_name];
    // Copies the options, so the bounds are added to a dict of this request's own while an option
    // such as copylast is kept.
    nb::dict options = nb::borrow<nb::dict>(
        nb::handle(&PyDict_Type)(specification.attr("get"_name)("options"_name, nb::dict())));
    if (!minimum.is_none()) {
        options["min"_name] = minimum;
        // An array without default rows gives no warning, whatever the minimum. With a minimum of
        // 2, one default row warns and two do not.
        if (default_rows > nb::int_(0) && default_rows < minimum)
            warn(a, PyExc_UserWarning,
                 message("There are not enough default values provided for dynamic array `{!s}`. Default values: "
                         "{}, minimum length {!s}.",
                         ui_name, default_rows, options["min"_name]));
    }
    if (!maximum.is_none()) {
        options["max"_name] = maximum;
        // Strict as well: with a maximum of 3, four default rows warn and three do not.
        if (maximum < default_rows)
            warn(a, PyExc_UserWarning,
                 message("There are too many default values provided for dynamic array `{!s}`. Default values: {}, "
                         "maximum length {!s}.",
                         ui_name, default_rows, options["max"_name]));
    }
    // Replaces whatever arrayItems held, including items from an override, by the elements as
    // evaluated for this request.
    specification["arrayItems"_name] = items;
    specification["visible"_name] = visibility;
    specification["options"_name] = options;
    specification["callback_exceptions"_name] = exceptions;

    // The list mixes entries from the elements with plain records from the bounds and the
    // visibility. Both have a message, the one key that is read from them here, so they can be
    // turned into entries together.
    nb::object entries = callback_exception_entries(self, name, exceptions);
    return request_state(specification, entries, constraint_violations(self, name, violated));
}

nb::object dynamic_array_generate(const Args& a) {
    Walk walk(a);
    return dynamic_array_generate_direct(walk, a["self"], a["name"], a["params"], identity_of(a));
}

namespace {

nb::object dynamic_array_handle_min_max_constraint(const Args& a) {
    Walk walk(a);
    nb::handle origin = a["origin"];
    // None is sorted out before the comparison and then refused like any other text. The match is
    // exact, so 'Min' raises too, and it does so before a callback is evaluated.
    const bool is_min = !origin.is_none() && origin.equal(nb::str("min"));
    const bool is_max = !origin.is_none() && origin.equal(nb::str("max"));
    if (!is_min && !is_max) raise_error(PyExc_ValueError, "'origin' should be 'min' or 'max'");
    BoundOutcome outcome = array_bound_direct(walk, a["self"], a["params"], is_min, identity_of(a), a["param_path"]);
    // The order of the tuple is fixed: array_bound_of reads an overriding handler's result by the
    // same positions.
    return nb::make_tuple(outcome.bound, outcome.record, outcome.violated);
}

nb::object dynamic_array_handle_bound(const Args& a, const char* origin) {
    // Goes through the attribute instead of calling array_bound_direct, so one override of
    // _handle_min_max_constraint serves both bounds.
    return a["self"].attr("_handle_min_max_constraint"_name)(a["params"], "origin"_a = origin,
                                                             "entity_id"_a = a["entity_id"],
                                                             "entity_name"_a = a["entity_name"],
                                                             "param_path"_a = a["param_path"]);
}

nb::object dynamic_array_handle_min_constraint(const Args& a) { return dynamic_array_handle_bound(a, "min"); }
nb::object dynamic_array_handle_max_constraint(const Args& a) { return dynamic_array_handle_bound(a, "max"); }

}  // namespace

void declare_dynamic_array(ModuleBody& body) {
    // The base is taken from the module body, so _AttrGroup must have been declared before this
    // runs.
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
    // The bodies read their arguments by the names in these signatures, such as a["row_label"], so
    // a parameter must be renamed in both places.
    cls.method("__init__",
               "(self, ui_name: str, min: Union[int, Lookup, FunctionLookup, Callable] = None, "
               "max: Union[int, Lookup, FunctionLookup, Callable] = None, copylast: bool = None, "
               "visible: Union[bool, BoolOperator, Lookup, FunctionLookup, Callable] = True, "
               "default: List[dict] = None, *, description: str = None, row_label: str = None)",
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
               "the last row are copied instead and the field defaults are ignored.\n",
               dynamic_array_init);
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
