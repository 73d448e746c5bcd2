// Table, the field whose columns are fields: column checks, specification and per-request state.
#include "tessam/parametrization/containers.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// Membership is tested on the element's exact type, so an instance of a subclass of TextField is
// not supported unless that subclass is itself in the set. The set is read through `self`, which
// lets a subclass of Table replace it.
bool supported_column(nb::handle self, nb::handle element) {
    return contains(nb::getattr(self, "_SUPPORTED_FIELDS"_name), element.type());
}

// Only warns; both callers return from their loop body right after it, which leaves the column out
// of the result.
void warn_unsupported_column(const Args& a, nb::handle element, nb::handle key) {
    warn(a, PyExc_UserWarning,
         message("Field of type '{!s}' not allowed in a table, '{!s}' will be ignored.", element.type(), key));
}

void warn_numeric_options(const Args& a, nb::handle name, nb::handle key) {
    warn(a, PyExc_UserWarning,
         message("Using a number as an option value within a table is not supported. Please fix field '{}'.",
                 child_path(name, key)));
}

// Compares with Python's `==`, not by identity. With the candidates None, False and "" used for
// column defaults, a default of 0 matches as well, because 0 == False, and gives no warning, while
// a default of 5 does.
bool equals_any(nb::handle value, std::initializer_list<nb::handle> candidates) {
    for (nb::handle candidate : candidates)
        if (value.equal(candidate)) return true;
    return false;
}

// Warnings for column settings a table does not apply, by column key.
constexpr const char* ignored_default =
    "Setting default values of a field within a table is not supported. Default of table field '{!s}' will be "
    "ignored.";
// Each of these patterns has one placeholder, filled with the column key by the `ignored` lambda
// of table_validate_column.
constexpr const char* ignored_flex =
    "Setting a flex value of a field within a table is not supported. Flex of table field '{!s}' will be ignored.";
constexpr const char* ignored_min =
    "Setting a minimum value of a field within a table is not supported. Min. boundary of table field '{!s}' will "
    "be ignored.";
constexpr const char* ignored_max =
    "Setting a maximum value of a field within a table is not supported. Max. boundary of table field '{!s}' will "
    "be ignored.";
constexpr const char* ignored_visibility =
    "Setting visibility of a field within a table is not supported. Visibility of table field '{!s}' will be "
    "ignored.";
constexpr const char* ignored_option_visibility =
    "Setting visibility of an OptionListElement within a table is not supported. Visibility of table field '{!s}' "
    "options will be ignored.";

// Reports settings without changing the column or raising for them. table_generate_entity_type
// calls it by its Python name on the table, so an override in a subclass takes effect.
nb::object table_validate_column(const Args& a) {
    nb::handle self = a["self"], key = a["field_name"];
    // Subscribing raises KeyError for a key that is not a column of this table.
    nb::object element = nb::getattr(self, "_attrs"_name)[key];
    auto ignored = [&](const char* pattern) { warn(a, PyExc_UserWarning, message(pattern, key)); };
    // The fallbacks for absent attributes: a column class without `_min`, for instance, reads as
    // None and counts as not set, and one without `_visible` reads as True.
    nb::object none = nb::none(), yes = nb::bool_(true);
    // Settings a table cannot apply per column stay in the column's own
    // specification; the editor ignores them.
    if (!equals_any(nb::getattr(element, "_default"_name, none), {none, nb::bool_(false), nb::str("")}))
        ignored(ignored_default);
    if (!nb::getattr(element, "_flex"_name, none).is_none()) ignored(ignored_flex);
    // Tested against None rather than for truth, so a minimum of 0 is reported too.
    if (!nb::getattr(element, "_min"_name, none).is_none()) ignored(ignored_min);
    if (!nb::getattr(element, "_max"_name, none).is_none()) ignored(ignored_max);
    // An identity test: anything but the True object itself is reported, be it False, a callback
    // or a constraint object.
    if (!nb::getattr(element, "_visible"_name, yes).is(yes)) ignored(ignored_visibility);
    if (nb::isinstance(element, a.global("_SelectField"))) {
        // There is no break here, so the warning is issued once for each option that has its own
        // visibility: two such options give two warnings with the same text.
        for (nb::handle option : nb::getattr(element, "_options"_name))
            if (!nb::getattr(option, "_visible"_name, yes).is(yes)) ignored(ignored_option_visibility);
    }
    return nb::none();
}

// Builds the description of the table that needs no params. Unsupported columns are skipped with a
// warning, while a dotted name or a single-option autoselect raises and ends the whole call.
// table_generate starts from this result and replaces the parts that depend on the request.
nb::object table_generate_entity_type(const Args& a) {
    nb::handle self = a["self"], name = a["name"];
    nb::object option_field = a.global("OptionField"), number = a.global("numbers").attr("Number"_name);
    nb::list columns;
    for_each_child(self, [&](nb::handle key, nb::handle element) {
        // Tested first, so a skipped column is not held to the checks below: a dotted name on an
        // unsupported field gives the warning, not the ValueError.
        if (!supported_column(self, element)) {
            warn_unsupported_column(a, element, key);
            return;
        }
        if (has_dotted_own_name(element))
            raise_error(PyExc_ValueError, message("Setting 'name' using dot-notation of a field within a table is not "
                                                  "supported. Please fix field '{}'.",
                                                  child_path(name, key)));
        if (nb::isinstance(element, option_field)) {
            if (truthy(nb::getattr(element, "_autoselect_single_option"_name)))
                raise_error(PyExc_ValueError, message("Setting 'autoselect_single_option=True' for an OptionField "
                                                      "within a table is not supported. Please fix field '{}'.",
                                                      child_path(name, key)));
            // The break makes this one warning per column, however many of its options are
            // numbers. `numbers.Number` covers int and float, and bool as a subclass of int.
            for (nb::handle option : nb::getattr(element, "_options"_name, nb::list())) {
                if (nb::isinstance(get_own(option, "value"_name), number)) {
                    warn_numeric_options(a, name, key);
                    break;
                }
            }
        }
        // A column is described once for all rows, under its column key.
        columns.append(element.attr("_generate_entity_type"_name)(key));
        // Comes after the column's own specification was made, so an error raised there means none
        // of these warnings are issued for the column.
        self.attr("_validate_column"_name)(key);
    });
    // Counts the columns kept, not the attributes set: a table holding only unsupported fields
    // ends up here as well. It still gets a specification, with an empty "column_fields".
    if (nb::len(columns) == 0) warn(a, PyExc_UserWarning, message("No columns defined on table '{!s}'!", name));

    nb::dict specification = specification_head(self, name);
    specification["options"_name] = nb::list();
    specification["default"_name] = own_rows(nb::getattr(self, "_default"_name));
    specification["column_fields"_name] = columns;
    // Neutral entries: visibility and callback exceptions are known only with params, and
    // table_generate overwrites both.
    specification["visible"_name] = nb::none();
    specification["callback_exceptions"_name] = nb::list();
    return specification;
}

// Runs in three stages: the static specification, then the state of each column for these params,
// then the table's own visibility. The columns generated here replace the static ones under
// "column_fields". Records of failed callbacks gather in `records` along the way, columns first
// and the table's visibility last.
nb::object table_generate(const Args& a) {
    nb::handle self = a["self"], name = a["name"], params = a["params"];
    nb::handle entity_id = a["entity_id"], entity_name = a["entity_name"], array = a["dynamic_array_name"];
    // Doing this first means a dotted column name or a single-option autoselect raises before the
    // `_generate` of a column is called.
    nb::object specification = self.attr("_generate_entity_type"_name)(name);
    nb::object option_field = a.global("OptionField"), number = a.global("numbers").attr("Number"_name);
    nb::list columns, records;
    for_each_child(self, [&](nb::handle key, nb::handle element) {
        // The loop visits all children again, so the filter has to be repeated to keep the same
        // columns as the static specification.
        if (!supported_column(self, element)) {
            warn_unsupported_column(a, element, key);
            return;
        }
        // Once for the whole table: options and visibility hold for every row.
        nb::object state = element.attr("_generate"_name)(key, params, "dynamic_array_name"_a = array,
                                                     "entity_id"_a = entity_id, "entity_name"_a = entity_name);
        // Only the "parametrization" part of the column's state goes into the table; the column's
        // exceptions are taken from inside that part further down.
        nb::object column = item(state, "parametrization");
        columns.append(column);
        if (nb::isinstance(element, option_field)) {
            // Looks at the options as generated for this request, which are mappings with a
            // "value" key, whereas table_generate_entity_type reads the option objects in
            // `_options`.
            for (nb::handle option : column["options"_name]) {
                if (nb::isinstance(option["value"_name], number)) {
                    warn_numeric_options(a, name, key);
                    break;
                }
            }
        }
        // Files the column's records under the table's ui_name and name, not the column's. A
        // column without the "callback_exceptions" key contributes an empty list.
        add_callback_exception_entries(records, specification["ui_name"_name], name,
                                       column.attr("get"_name)("callback_exceptions"_name, nb::list()));
    });
    // The table's own `_visible` is resolved once, with the same params and entity as the columns.
    // The result is a pair: the visibility, and a record that is None when there is nothing to
    // report.
    auto [visibility, visibility_record] = unpack_pair(a.global("Field").attr("_handle_visible_constraint"_name)(
        nb::getattr(self, "_visible"_name), params, array, "entity_id"_a = entity_id, "entity_name"_a = entity_name));
    if (!visibility_record.is_none()) records.append(visibility_record);
    specification["column_fields"_name] = columns;
    specification["visible"_name] = visibility;
    // The records stay in the specification in either case; only the separate entries below depend
    // on `array`.
    specification["callback_exceptions"_name] = records;

    // Inside a dynamic array the array reports the table's records itself.
    nb::list entries = array.is_none() ? callback_exception_entries(self, name, records) : nb::list();
    return request_state(specification, entries, nb::list());
}

}  // namespace

void declare_table(ModuleBody& body) {
    // Field and _AttrGroup must already be in the module body, as both are looked up here. Field
    // comes first among the bases, so its attributes win over those of _AttrGroup where both
    // define one.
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
    // Holds the class objects themselves, which supported_column compares with a column's type.
    cls.attribute_eval("_SUPPORTED_FIELDS",
                       "{TextField, NumberField, IntegerField, BooleanField, OptionField, AutocompleteField}");
    cls.method("__init__",
               "(self, ui_name: str, name: str = None, *, default: List[dict] = None, visible: VisibleType = True, "
               "description: str = None)",
               "\n:param ui_name: See Field.\n"
               ":param name: See Field.\n"
               ":param default: Default content of the table, a list of row mappings keyed by the column "
               "attribute names.\n"
               ":param visible: See Field.\n"
               ":param description: See Field.\n\n"
               "Data: a list of dictionaries, an empty list when there are no rows; an empty cell holds the "
               "empty value of its column's field.\n",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   nb::handle given = a["default"];
                   // None and an empty list both become a new list, so tables without a default do
                   // not share one. A non-empty default is passed on as the caller's own object,
                   // not a copy.
                   nb::object rows = truthy(given) ? nb::borrow(given) : nb::object(nb::list());
                   // The attribute store must exist before Field's constructor stores into it.
                   a.global("_AttrGroup").attr("__init__"_name)(self);
                   a.global("Field").attr("__init__"_name)(self, "ui_name"_a = a["ui_name"], "name"_a = a["name"],
                                                           "default"_a = rows, "visible"_a = a["visible"],
                                                           "description"_a = a["description"]);
               });
    // No check is made of the table's value here; the checks of this class concern its columns.
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch] = None) -> None", does_nothing);
    // Registered under the names by which the functions above call each other through `self`, so
    // the Python names and the calls must change together.
    cls.method("_validate_column", "(self, field_name: str) -> None", table_validate_column);
    cls.method("_generate_entity_type", "(self, name: str) -> dict", table_generate_entity_type);
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
               "dynamic_array_name: str = None) -> Dict[str, Any]",
               table_generate);
    cls.finish();
}

}  // namespace tessam::parametrization
