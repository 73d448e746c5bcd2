/*
 * Builds the per-request state of fields that evaluate only their visibility, and refuses stored
 * values that are not integer ids or cannot be iterated. The state starts from the field's own
 * specification, gains the visibility and its exception records, and is returned with an empty
 * violations list. The id checks return silently on success and raise a Python exception
 * otherwise.
 */
#include "parametrization/choices_common.hpp"

namespace tessam::parametrization {

using namespace nb::literals;

nb::object visibility_only_state(const Args& a, Entries made) {
    nb::handle self = a["self"], name = a["name"], array = a["dynamic_array_name"];
    nb::object specification = self.attr("_generate_entity_type")(name);
    nb::list records;
    // This has to run before the entries are built, because records is the list that
    // callback_exception_entries reads below.
    nb::object visibility = request_visibility(self.attr("_handle_visible_constraint"), self.attr("_visible"),
                                               a["params"], array, a["entity_id"], a["entity_name"], records);
    specification["visible"] = visibility;
    specification["callback_exceptions"] = records;
    // Inside a dynamic array with outside_arrays the entries stay empty, yet the records are still
    // in the specification.
    const bool reported = made == Entries::everywhere || array.is_none();
    nb::object entries = reported ? nb::object(callback_exception_entries(self, name, records)) : nb::list();
    return request_state(specification, entries, nb::list());
}

namespace {

std::string type_text(nb::handle value) { return text(value.type()); }

}  // namespace

// Python's bool is a subclass of int, so True passes as well.
void check_id_or_none(nb::handle value, const char* single) {
    if (value.is_none() || PyLong_Check(value.ptr())) return;
    raise_error(PyExc_ValueError, std::string(single) + " value (" + text(value) + ") is of type '" +
                                      type_text(value) + "', but should be of type 'integer' or None.");
}

void check_id_list(nb::handle value, const char* multi) {
    if (!PyList_Check(value.ptr()))
        raise_error(PyExc_ValueError, std::string(multi) + " value (" + text(value) + ") is of type '" +
                                          type_text(value) + "', but should be of type 'list'.");
    // An empty list passes. The first bad item raises, so [1, "2", None] reports only "2".
    for (nb::handle item : value) {
        if (PyLong_Check(item.ptr())) continue;
        raise_error(PyExc_ValueError, std::string(multi) + " list value (" + text(item) + ") is of type '" +
                                          type_text(item) + "', but should be of type 'integer'.");
    }
}

nb::object iterate_or_refuse(nb::handle value, const char* message) {
    PyObject* iterator = PyObject_GetIter(value.ptr());
    if (iterator) return nb::steal(iterator);
    nb::python_error error;
    if (!error.matches(PyExc_TypeError)) throw error;
    Handling handling(error);
    raise_error_from(PyExc_TypeError, message, nb::none());
}

}  // namespace tessam::parametrization
