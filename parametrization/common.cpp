// Small helpers every part of the form module uses: shared bodies, argument checks and specification heads.
#include "parametrization/parametrization.hpp"

namespace tessam::parametrization {

using namespace nb::literals;

nb::object does_nothing(const Args&) { return nb::none(); }

// raise_error must not return here, as there is no value to give back after it.
nb::object not_implemented(const Args&) { raise_error(PyExc_NotImplementedError); }

std::string text(nb::handle value) { return to_utf8(value); }

nb::object parent(const Args& a, const char* name) { return a.super().attr(name); }

// An argument called label is stored as self._label, so each name must be one that a can look up.
void keep(const Args& a, std::initializer_list<const char*> names) {
    nb::handle self = a[0];
    for (const char* name : names) nb::setattr(self, (std::string("_") + name).c_str(), a[name]);
}

// A value that is not callable passes unchecked. The test searches the printed signature for the
// literal text, so the catch-all must be named kwargs: func(params, **options) is refused.
void check_callback(const Args& a, nb::handle callback, nb::handle ui_name) {
    if (!PyCallable_Check(callback.ptr())) return;
    const std::string signature = text(a.global("signature")(callback));
    if (signature.find("**kwargs") != std::string::npos) return;
    raise_error(PyExc_TypeError, "Signature of callback function '" + text(callback.attr("__name__")) +
                                     "' in field '" + text(ui_name) + "' should be of format func(..., **kwargs)");
}

// The where text has to end with an opening quote, since only the closing one is added here. A
// length of 200 passes, while 201 is refused with (201 / 200).
void check_description(nb::handle description, nb::handle ui_name, const char* where) {
    if (description.is_none()) return;
    const std::size_t n = nb::len(description);
    if (n <= 200) return;
    raise_error(PyExc_ValueError, where + text(ui_name) + "' exceeds the maximum number of characters (" +
                                      std::to_string(n) + " / 200)");
}

std::string shown(nb::handle value) {
    // A null format spec means an empty one, as in an f-string without a spec, so the type's own
    // __format__ decides the text.
    PyObject* formatted = PyObject_Format(value.ptr(), nullptr);
    if (!formatted) throw nb::python_error();
    return text(nb::steal(formatted));
}

// No separators are added between the parts, so opening and what must bring their own spaces.
void refuse_value(const char* opening, nb::handle value, const char* what) {
    raise_error(PyExc_ValueError, opening + shown(value) + what + text(value.type()));
}

nb::object iterate_or_refuse(nb::handle value, const char* message) {
    PyObject* iterator = PyObject_GetIter(value.ptr());
    if (iterator) return nb::steal(iterator);
    nb::python_error error;
    if (!error.matches(PyExc_TypeError)) throw error;
    Handling handling(error);
    raise_error_from(PyExc_TypeError, message, nb::none());
}

nb::object visible_while_validating(const Args& a, nb::handle visible, nb::handle params) {
    return a.global("Field").attr("_get_valid_visible_evaluation")(
        visible, params, "entity_id"_a = validation_entity_id, "entity_name"_a = validation_entity_name);
}

// A _name that is None or empty falls back to the given name.
nb::object value_name(nb::handle field, nb::handle name) {
    nb::object own = field.attr("_name");
    return truthy(own) ? own : nb::borrow(name);
}

// For a field called width whose _name is w, the name entry is w while parametrization_path stays
// width.
nb::dict specification_head(nb::handle field, nb::handle name) {
    nb::dict specification;
    specification["name"] = value_name(field, name);
    specification["description"] = field.attr("_description");
    specification["parametrization_path"] = name;
    specification["type"] = field.attr("_type");
    specification["ui_name"] = field.attr("_ui_name");
    return specification;
}

// Anything but a list, a dict or tuple for instance, comes back as the same object and stays
// shared with its owner.
nb::object own_copy(nb::handle value) {
    if (PyList_Check(value.ptr())) return new_list(value);
    return nb::borrow(value);
}

// Copies nested plain lists and dicts at every level, so changing the result leaves the original
// rows alone: [{"a": [1]}] gives a new outer list, dict and inner list. Tuples, other objects and
// subclasses of list or dict are shared, as are dict keys.
nb::object own_rows(nb::handle rows) {
    if (PyList_CheckExact(rows.ptr())) {
        // Without a depth limit, a list that contains itself would recurse until the native stack
        // ran out. The guard is a named local so that it lasts through the nested calls.
        RecursionGuard depth(" while copying default rows");
        nb::list copied;
        for (nb::handle row : rows) copied.append(own_rows(row));
        return copied;
    }
    if (PyDict_CheckExact(rows.ptr())) {
        RecursionGuard depth(" while copying default rows");
        nb::dict copied;
        for (auto [key, value] : nb::borrow<nb::dict>(rows)) {
            // Held: a key's own comparison may run code that changes the row.
            nb::object k = nb::borrow(key), v = nb::borrow(value);
            copied[k] = own_rows(v);
        }
        return copied;
    }
    return nb::borrow(rows);
}

}  // namespace tessam::parametrization
