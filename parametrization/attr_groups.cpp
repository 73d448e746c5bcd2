/*
 * Gives Python classes native bodies for a form's attribute store, its repeating array and its
 * table. Children set as attributes land in an ordered mapping; the array and the table visit them
 * to describe themselves without params, and then to evaluate themselves against a request's
 * params. Evaluation starts from the description and overwrites its items or columns, visibility
 * and error records. A failing min or max callback becomes a record beside the result instead of
 * ending the request. The store's constructor has to run before another attribute is set, and
 * _AttrGroup has to be declared before the two classes that derive from it.
 */
#include "parametrization/containers.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// --- _AttrGroup: every attribute but `_attrs` itself lives, in order of first
// assignment, in the ordered mapping `_attrs`.

nb::object object_getattribute(nb::handle self, nb::handle name) {
    // Asks object itself, which neither consults __getattr__ nor falls back on it when the name is
    // missing.
    return nb::handle(reinterpret_cast<PyObject*>(&PyBaseObject_Type)).attr("__getattribute__")(self, name);
}

nb::object attr_group_init(const Args& a) {
    nb::setattr(a["self"], "_attrs", a.global("OrderedDict")());
    return nb::none();
}

// Python calls __getattr__ only after the ordinary look-up has failed, so methods and class
// attributes such as _type win over a stored entry of the same name.
nb::object attr_group_getattr(const Args& a) {
    nb::handle self = a["self"], name = a["name"];
    // `_attrs` is read from the instance itself, so an instance whose
    // constructor has not run answers AttributeError rather than recursing.
    nb::object attrs = object_getattribute(self, nb::str("_attrs"));
    if (!name.is_none() && nb::str(name).equal(nb::str("_attrs"))) return attrs;
    // Only a missing key becomes AttributeError, which hasattr and getattr with a default rely on;
    // an error raised by the mapping for another reason goes through unchanged.
    PyObject* value = PyObject_GetItem(attrs.ptr(), name.ptr());
    if (value) return nb::steal(value);
    if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw nb::python_error();
    // The KeyError must be gone before the next call into Python, which may not run with an error
    // pending.
    PyErr_Clear();
    nb::object error = nb::handle(PyExc_AttributeError)(name);
    PyException_SetCause(error.ptr(), nullptr);  // raise AttributeError(name) from None
    raise_instance(error);
}

nb::object attr_group_setattr(const Args& a) {
    nb::handle self = a["self"], name = a["name"], value = a["value"];
    if (!name.is_none() && nb::str(name).equal(nb::str("_attrs"))) {
        // _attrs goes into the instance itself, past the mapping: when the constructor assigns it
        // there is no mapping yet, and storing it in itself would leave nothing to find it by.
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
    // The parent constructor creates _attrs, without which the attribute assignments further down
    // would fail.
    parent(a, "__init__")();
    // A label of exactly 30 characters passes and one of 31 is refused; None is not measured.
    if (!row_label.is_none() && nb::len(row_label) > 30)
        raise_error(PyExc_ValueError, "The 'row_label' in DynamicArray '" + text(ui_name) +
                                          "' exceeds the maximum number of characters (" +
                                          std::to_string(nb::len(row_label)) + " / 30)");
    check_description(a["description"], ui_name, "The 'description' in DynamicArray '");
    for (const char* name : {"visible", "min", "max"}) check_callback(a, a[name], ui_name);
    keep(a, {"ui_name", "description", "min", "max", "copylast", "visible"});
    // A new list each time: two arrays never share their default rows.
    nb::handle given = a["default"];
    // None and an empty list both lead to the new list. A non-empty default is stored as the
    // caller's own object, not as a copy.
    nb::setattr(self, "_default", truthy(given) ? nb::borrow(given) : nb::object(nb::list()));
    keep(a, {"row_label"});
    return nb::none();
}

nb::object dynamic_array_validate(const Args& a) {
    nb::handle self = a["self"], name = a["name"], params = a["params"], valid_params = a["valid_params"];
    nb::object rows = nb::list();
    // Validation knows no entity: visibility callbacks get fixed stand-ins.
    nb::object visible = a.global("Field").attr("_get_valid_visible_evaluation")(
        nb::getattr(self, "_visible"), params, "entity_id"_a = 1, "entity_name"_a = "entity");
    // The value of a hidden array is not looked at: whatever params hold for it, valid_params gets
    // an empty list.
    if (truthy(visible)) {
        nb::object value = a.global("_get_key_recursive")(params, name);
        // A tuple is refused as well; an empty list passes and skips the elements.
        if (!PyList_Check(value.ptr()))
            raise_error(PyExc_ValueError, "Parameter for dynamic array " + text(name) + " does not contain a list");
        if (truthy(value)) {
            nb::handle field = a.global("Field");
            for_each_child(self, [&](nb::handle key, nb::handle element) {
                // Children that are not a Field contribute nothing to the validated rows.
                if (!nb::isinstance(element, field)) return;
                nb::object element_rows = element.attr("_validate")(child_path(name, key), params, valid_params,
                                                                    "dynamic_array_name"_a = name);
                if (!truthy(rows)) {
                    // The first non-empty answer becomes the list of rows itself, and the answers
                    // of later elements are merged into its mappings.
                    rows = element_rows;
                    return;
                }
                // Row i of the array holds what every element gave for row i.
                Py_ssize_t i = 0;
                // With rows [{'depth': 1}, {'depth': 2}], an element answering [{'material':
                // 'sand'}, {'material': 'clay'}] turns row 0 into {'depth': 1, 'material':
                // 'sand'}. A later element may not answer more rows than there are, since rows[i]
                // must exist.
                for (nb::handle mapping : element_rows) rows[nb::int_(i++)].attr("update")(mapping);
            });
        }
    }
    // Written in either case, so the key exists in valid_params even for a hidden or empty array.
    a.global("_add_key_recursive")(valid_params, name, rows);
    return nb::borrow(valid_params);
}

// Elements an array cannot repeat per row, in the order they are tested.
struct RefusedElement {
    // Name of the class in the module, looked up when an element is tested.
    const char* kind;
    // Ends in an opening quote; the element's path and the closing quote are appended when the
    // error is raised.
    const char* message;
};
constexpr RefusedElement refused_elements[] = {
    {"_ActionButton", "Action buttons are not allowed in a dynamic array. Please remove field '"},
    {"HiddenField", "A HiddenField is not allowed in a dynamic array. Please remove field '"},
    {"OutputField", "An OutputField is not allowed in a dynamic array. Please remove field '"},
    {"Text", "A Text is not allowed in a dynamic array. Please remove field '"},
};

// An element's own name, which replaces its attribute name in params.
nb::object own_name(nb::handle element) { return nb::getattr(element, "_name", nb::none()); }

// On a string this is a substring test: 'size.depth' has a point, 'depth' has none. The call
// answers -1 when Python raised an error, which is passed on.
bool has_point(nb::handle name) {
    const int found = PySequence_Contains(name.ptr(), nb::str(".").ptr());
    if (found < 0) throw nb::python_error();
    return found == 1;
}

// Describes the array without params: what depends on them, visible and callback_exceptions, is
// filled with None and an empty list, and _generate overwrites it. The first element that is
// refused or has a dotted name ends the whole description with ValueError.
nb::object dynamic_array_generate_entity_type(const Args& a) {
    nb::handle self = a["self"], name = a["name"];
    nb::list items;
    for_each_child(self, [&](nb::handle key, nb::handle element) {
        for (const RefusedElement& refused : refused_elements)
            if (nb::isinstance(element, a.global(refused.kind)))
                raise_error(PyExc_ValueError, refused.message + text(child_path(name, key)) + "'.");
        nb::object own = own_name(element);
        if (truthy(own) && has_point(own))
            raise_error(PyExc_ValueError,
                        "Setting 'name' using dot-notation of a field within a dynamic array is not supported. "
                        "Please fix field '" + text(child_path(name, key)) + "'.");
        // Elements are described per row, under their attribute names alone.
        items.append(element.attr("_generate_entity_type")(key));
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
    specification["default"] = nb::getattr(self, "_default");
    specification["visible"] = nb::none();
    specification["callback_exceptions"] = nb::list();
    nb::object copylast = nb::getattr(self, "_copylast");
    // Only None leaves the options empty; an explicit False is written out, so the two remain
    // distinguishable.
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
    // Starting from the description also repeats its checks, so a refused element raises before
    // any element is evaluated.
    nb::object specification = self.attr("_generate_entity_type")(name);
    nb::list exceptions, items;
    for_each_child(self, [&](nb::handle key, nb::handle element) {
        // Each element evaluates its own rules per row of the array.
        nb::object state = element.attr("_generate")(key, params, "dynamic_array_name"_a = name,
                                                     "entity_id"_a = entity_id, "entity_name"_a = entity_name);
        nb::object element_state = item(state, "parametrization");
        items.append(element_state);
        // A record from an element is filed under the array's own label and path; only its message
        // is taken over.
        for (nb::handle record : element_state.attr("get")("callback_exceptions", nb::list())) {
            nb::dict entry;
            entry["label"] = specification["ui_name"];
            entry["parametrization_path"] = name;
            entry["message"] = record["message"];
            exceptions.append(entry);
        }
    });

    nb::object path = specification["name"];
    // Runs one handler, files its error record if there is one, and returns the bound together
    // with whether it is violated. The handler answers with a triple of bound, record and
    // violated.
    auto bound = [&](const char* handler) {
        nb::object result = self.attr(handler)(params, "entity_id"_a = entity_id, "entity_name"_a = entity_name,
                                               "param_path"_a = path);
        nb::object record = result[nb::int_(1)];
        if (!record.is_none()) exceptions.append(record);
        return std::pair{nb::object(result[nb::int_(0)]), truthy(result[nb::int_(2)])};
    };
    // The order of these three calls is the order of their records in callback_exceptions, behind
    // those of the elements.
    auto [minimum, below_minimum] = bound("_handle_min_constraint");
    auto [maximum, above_maximum] = bound("_handle_max_constraint");
    auto [visibility, visibility_record] = unpack_pair(a.global("Field").attr("_handle_visible_constraint")(
        nb::getattr(self, "_visible"), params, "entity_id"_a = entity_id, "entity_name"_a = entity_name));
    if (!visibility_record.is_none()) exceptions.append(visibility_record);
    // A broken bound counts only while the array is visible; a hidden array reports no violation.
    const bool violated = truthy(visibility) && (below_minimum || above_maximum);

    // Too few or too many default rows are told, never corrected.
    nb::object default_rows = nb::int_(nb::len(nb::getattr(self, "_default")));
    nb::object ui_name = specification["ui_name"];
    // A new dict, so adding min and max leaves the description's own options object unchanged.
    nb::dict options = nb::borrow<nb::dict>(
        nb::handle(reinterpret_cast<PyObject*>(&PyDict_Type))(specification.attr("get")("options", nb::dict())));
    if (!minimum.is_none()) {
        options["min"] = minimum;
        // Having no default rows at all is accepted: with a minimum of 2, one default row warns
        // and none does not.
        if (default_rows > nb::int_(0) && default_rows < minimum)
            warn_user(a, "There are not enough default values provided for dynamic array `" + text(ui_name) +
                             "`. Default values: " + text(default_rows) + ", minimum length " +
                             text(options["min"]) + ".");
    }
    if (!maximum.is_none()) {
        options["max"] = maximum;
        // Reaching the maximum is fine: with 3, three default rows pass and four warn.
        if (maximum < default_rows)
            warn_user(a, "There are too many default values provided for dynamic array `" + text(ui_name) +
                             "`. Default values: " + text(default_rows) + ", maximum length " +
                             text(options["max"]) + ".");
    }
    // The items described without params give way to those evaluated with them.
    specification["arrayItems"] = items;
    specification["visible"] = visibility;
    specification["options"] = options;
    specification["callback_exceptions"] = exceptions;

    return request_state(specification, callback_exception_entries(self, name, exceptions),
                         constraint_violations(self, name, violated));
}

// Answers with bound, error record and violated. A failed callback gives None, a record and false;
// an absent bound gives None, None and false; otherwise the record is None.
nb::object dynamic_array_handle_min_max_constraint(const Args& a) {
    nb::handle self = a["self"], params = a["params"], origin = a["origin"];
    const bool is_min = !origin.is_none() && origin.equal(nb::str("min"));
    const bool is_max = !origin.is_none() && origin.equal(nb::str("max"));
    // Checked before anything is evaluated, because the rest reads everything that is not min as
    // max.
    if (!is_min && !is_max) raise_error(PyExc_ValueError, "'origin' should be 'min' or 'max'");

    nb::object bound;
    try {
        bound = a.global("Field").attr("_get_min_max")(nb::getattr(self, is_min ? "_min" : "_max"), params,
                                                       "entity_id"_a = a["entity_id"],
                                                       "entity_name"_a = a["entity_name"]);
    } catch (nb::python_error& error) {
        // KeyboardInterrupt and SystemExit do not derive from Exception and are passed on, so they
        // can still end the run.
        if (!error.matches(PyExc_Exception)) throw;
        // An app callback that fails costs the request its bound, not the request.
        nb::dict record;
        record["origin"] = origin;
        record["message"] = record_message(a, error.value());
        // exc_info is passed by hand: the error was caught in C++, so the interpreter has no
        // exception under handling from which the logger could take the traceback.
        a.global("logger").attr("exception")("", "exc_info"_a = error.value());
        return nb::make_tuple(nb::none(), record, false);
    }
    // Without a bound there is nothing to compare, so the params are not read.
    if (bound.is_none()) return nb::make_tuple(nb::none(), nb::none(), false);

    bool violated = false;
    try {
        nb::object value = a.global("_get_key_recursive")(params, a["param_path"]);
        if (!value.is_none()) {
            nb::object rows = nb::int_(nb::len(value));
            // The bound itself is allowed: a minimum of 2 is violated by one row but not by two, a
            // maximum of 3 by four but not by three.
            violated = is_min ? rows < bound : rows > bound;
        }
    } catch (nb::python_error& error) {
        // An array without a value in the params breaks no bound.
        if (!error.matches(a.global("_ParamNotFoundError"))) throw;
    }
    return nb::make_tuple(bound, nb::none(), violated);
}

nb::object dynamic_array_handle_bound(const Args& a, const char* origin) {
    // Goes through the Python attribute, so a subclass that replaces _handle_min_max_constraint is
    // used for both bounds.
    return a["self"].attr("_handle_min_max_constraint")(a["params"], "origin"_a = origin,
                                                        "entity_id"_a = a["entity_id"],
                                                        "entity_name"_a = a["entity_name"],
                                                        "param_path"_a = a["param_path"]);
}

nb::object dynamic_array_handle_min_constraint(const Args& a) { return dynamic_array_handle_bound(a, "min"); }
nb::object dynamic_array_handle_max_constraint(const Args& a) { return dynamic_array_handle_bound(a, "max"); }

// --- Table

nb::object table_init(const Args& a) {
    nb::handle self = a["self"];
    nb::handle given = a["default"];
    nb::object rows = truthy(given) ? nb::borrow(given) : nb::object(nb::list());
    // The attribute store must exist before Field's constructor stores anything in it.
    a.global("_AttrGroup").attr("__init__")(self);
    // Field receives the prepared rows, so a default of None reaches it as an empty list.
    a.global("Field").attr("__init__")(self, "ui_name"_a = a["ui_name"], "name"_a = a["name"], "default"_a = rows,
                                       "visible"_a = a["visible"], "description"_a = a["description"]);
    return nb::none();
}

// The text form of a class, as the interpreter prints a class object.
std::string class_text(nb::handle element) { return text(element.type()); }

bool supported_column(nb::handle self, nb::handle element) {
    // Membership goes by the exact class: a subclass of TextField is not in the set and counts as
    // unsupported.
    const int supported = PySequence_Contains(nb::getattr(self, "_SUPPORTED_FIELDS").ptr(), element.type().ptr());
    if (supported < 0) throw nb::python_error();
    return supported == 1;
}

void warn_unsupported_column(const Args& a, nb::handle element, nb::handle key) {
    warn_user(a, "Field of type '" + class_text(element) + "' not allowed in a table, '" + text(key) +
                     "' will be ignored.");
}

std::string column_place(nb::handle name, nb::handle key) { return text(child_path(name, key)); }

void warn_numeric_options(const Args& a, nb::handle name, nb::handle key) {
    warn_user(a, "Using a number as an option value within a table is not supported. Please fix field '" +
                     column_place(name, key) + "'.");
}

nb::object table_generate_entity_type(const Args& a) {
    nb::handle self = a["self"], name = a["name"];
    nb::handle option_field = a.global("OptionField"), number = a.global("numbers").attr("Number");
    nb::list columns;
    for_each_child(self, [&](nb::handle key, nb::handle element) {
        if (!supported_column(self, element)) {
            // The return leaves only this callback: the column is dropped and the next child
            // follows.
            warn_unsupported_column(a, element, key);
            return;
        }
        nb::object own = own_name(element);
        if (truthy(own) && has_point(own))
            raise_error(PyExc_ValueError,
                        "Setting 'name' using dot-notation of a field within a table is not supported. Please fix "
                        "field '" + column_place(name, key) + "'.");
        if (nb::isinstance(element, option_field)) {
            // This ends the whole description with an error, unlike a numeric option value, which
            // only warns.
            if (truthy(nb::getattr(element, "_autoselect_single_option")))
                raise_error(PyExc_ValueError,
                            "Setting 'autoselect_single_option=True' for an OptionField within a table is not "
                            "supported. Please fix field '" + column_place(name, key) + "'.");
            for (nb::handle option : nb::getattr(element, "_options", nb::list())) {
                // bool counts as a Number in Python, so True as an option value warns too.
                if (nb::isinstance(option.attr("value"), number)) {
                    warn_numeric_options(a, name, key);
                    // One warning covers the column, however many of its options are numbers.
                    break;
                }
            }
        }
        // A column is described once for all rows, under its column key.
        columns.append(element.attr("_generate_entity_type")(key));
        self.attr("_validate_column")(key);
    });
    // Counted after the unsupported columns were dropped, so a table that holds nothing else warns
    // here as well.
    if (nb::len(columns) == 0) warn_user(a, "No columns defined on table '" + text(name) + "'!");

    nb::object own = nb::getattr(self, "_name");
    nb::dict specification;
    // An own name replaces the attribute name here, while parametrization_path keeps the name the
    // table was called with.
    specification["name"] = truthy(own) ? own : nb::borrow(name);
    specification["description"] = nb::getattr(self, "_description");
    specification["parametrization_path"] = name;
    specification["type"] = nb::getattr(self, "_type");
    specification["ui_name"] = nb::getattr(self, "_ui_name");
    specification["options"] = nb::list();
    specification["default"] = nb::getattr(self, "_default");
    specification["column_fields"] = columns;
    specification["visible"] = nb::none();
    specification["callback_exceptions"] = nb::list();
    return specification;
}

// The handles own nothing, so the candidates must live until the call returns; temporaries written
// in the argument list do. An identical object counts as equal without a comparison, and a
// comparison that raises is passed on.
bool equals_any(nb::handle value, std::initializer_list<nb::handle> candidates) {
    for (nb::handle candidate : candidates) {
        const int equal = PyObject_RichCompareBool(value.ptr(), candidate.ptr(), Py_EQ);
        if (equal < 0) throw nb::python_error();
        if (equal) return true;
    }
    return false;
}

// Warns about one column's settings and changes nothing. The element comes straight from the
// mapping, so an unknown key raises KeyError. As Python holds 0 equal to False, a default of 0 is
// treated as unset, like None, False and an empty text.
nb::object table_validate_column(const Args& a) {
    nb::handle self = a["self"], key = a["field_name"];
    nb::object element = nb::getattr(self, "_attrs")[key];
    const std::string column = text(key);
    // Settings a table cannot apply per column stay in the column's own
    // specification; the editor ignores them.
    if (!equals_any(nb::getattr(element, "_default", nb::none()), {nb::none(), Py_False, nb::str("")}))
        warn_user(a, "Setting default values of a field within a table is not supported. Default of table field '" +
                         column + "' will be ignored.");
    // Only None means unset here and for the two bounds below, so a minimum of 0 warns.
    if (!nb::getattr(element, "_flex", nb::none()).is_none())
        warn_user(a, "Setting a flex value of a field within a table is not supported. Flex of table field '" +
                         column + "' will be ignored.");
    if (!nb::getattr(element, "_min", nb::none()).is_none())
        warn_user(a, "Setting a minimum value of a field within a table is not supported. Min. boundary of table "
                     "field '" + column + "' will be ignored.");
    if (!nb::getattr(element, "_max", nb::none()).is_none())
        warn_user(a, "Setting a maximum value of a field within a table is not supported. Max. boundary of table "
                     "field '" + column + "' will be ignored.");
    // Anything but True itself warns: False, but also a callback or look-up, whatever its outcome
    // would be.
    if (!nb::getattr(element, "_visible", Py_True).is(Py_True))
        warn_user(a, "Setting visibility of a field within a table is not supported. Visibility of table field '" +
                         column + "' will be ignored.");
    if (nb::isinstance(element, a.global("_SelectField"))) {
        // Each option with a visibility of its own gives a warning, as nothing ends this loop
        // early.
        for (nb::handle option : nb::getattr(element, "_options")) {
            if (!nb::getattr(option, "_visible", Py_True).is(Py_True))
                warn_user(a, "Setting visibility of an OptionListElement within a table is not supported. "
                             "Visibility of table field '" + column + "' options will be ignored.");
        }
    }
    return nb::none();
}

// Evaluates the table against params. The description made first supplies the names, the type and
// the default, and runs the column checks; column_fields, visible and callback_exceptions are
// replaced at the end. dynamic_array_name is None for a table that stands on its own.
nb::object table_generate(const Args& a) {
    nb::handle self = a["self"], name = a["name"], params = a["params"];
    nb::handle entity_id = a["entity_id"], entity_name = a["entity_name"], array = a["dynamic_array_name"];
    nb::object specification = self.attr("_generate_entity_type")(name);
    nb::handle option_field = a.global("OptionField"), number = a.global("numbers").attr("Number");
    nb::list columns, records;
    for_each_child(self, [&](nb::handle key, nb::handle element) {
        if (!supported_column(self, element)) {
            warn_unsupported_column(a, element, key);
            return;
        }
        // Once for the whole table: options and visibility hold for every row.
        nb::object state = element.attr("_generate")(key, params, "dynamic_array_name"_a = array,
                                                     "entity_id"_a = entity_id, "entity_name"_a = entity_name);
        nb::object column = item(state, "parametrization");
        columns.append(column);
        if (nb::isinstance(element, option_field)) {
            // The evaluated column holds its options as mappings, so they are read by key here and
            // not by attribute as in the description.
            for (nb::handle option : column["options"]) {
                if (nb::isinstance(option["value"], number)) {
                    warn_numeric_options(a, name, key);
                    break;
                }
            }
        }
        // Relabelled as the array does it: label and path name the table, and only the column's
        // message is kept.
        for (nb::handle record : column.attr("get")("callback_exceptions", nb::list())) {
            nb::dict entry;
            entry["label"] = specification["ui_name"];
            entry["parametrization_path"] = name;
            entry["message"] = record["message"];
            records.append(entry);
        }
    });
    // Runs after the columns, so an error from the table's own visibility stands last in records.
    auto [visibility, visibility_record] = unpack_pair(a.global("Field").attr("_handle_visible_constraint")(
        nb::getattr(self, "_visible"), params, array, "entity_id"_a = entity_id, "entity_name"_a = entity_name));
    if (!visibility_record.is_none()) records.append(visibility_record);
    specification["column_fields"] = columns;
    specification["visible"] = visibility;
    specification["callback_exceptions"] = records;

    // Inside a dynamic array the array reports the table's records itself.
    nb::list summary;
    // The records stay in the specification either way, and an enclosing array reads them from
    // there; summary is filled for a table on its own.
    if (array.is_none()) {
        nb::object label = nb::getattr(self, "_ui_name");
        for (nb::handle record : records) {
            nb::dict entry;
            entry["label"] = label;
            entry["parametrization_path"] = name;
            entry["message"] = record["message"];
            summary.append(entry);
        }
    }
    nb::dict result;
    result["parametrization"] = specification;
    result["callback_exceptions"] = summary;
    // Minimum and maximum of a column are ignored with a warning, so a table has no violations to
    // report.
    result["constraint_violations"] = nb::list();
    return result;
}

}  // namespace

void declare_attr_group(ModuleBody& body) {
    ClassStatement cls(body, "_AttrGroup");
    cls.method("__init__", "(self) -> None", attr_group_init);
    cls.method("__getattr__", "(self, name: str) -> Any", attr_group_getattr);
    // Python calls __setattr__ for every assignment, not just for missing names, so even the
    // constructor's own _attrs passes through it.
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
    // As a class attribute it is found without __getattr__ and takes no place among the children
    // in _attrs.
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

void declare_table(ModuleBody& body) {
    // Field stands first in the method resolution order, so where both bases define a name,
    // Field's is used unless Table has its own, as it does for __init__.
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
    // The expression is Python source that names six field classes, so they have to be defined by
    // the time it is evaluated.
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
    // The table fills this step with a function that does nothing.
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch] = None) -> None", does_nothing);
    cls.method("_validate_column", "(self, field_name: str) -> None", table_validate_column);
    cls.method("_generate_entity_type", "(self, name: str) -> dict", table_generate_entity_type);
    // dynamic_array_name is part of the signature because an array hands that keyword to each of
    // its elements.
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
               "dynamic_array_name: str = None) -> Dict[str, Any]",
               table_generate);
    cls.finish();
    // A second name for the same class object, so isinstance works alike with either; it is bound
    // last because it looks up Table in the body.
    body.bind("TableInput", body["Table"]);
}

}  // namespace tessam::parametrization
