#include "parametrization/parametrization.hpp"

#include <stdexcept>

namespace tessam::parametrization {

nb::object does_nothing(const Args&) { return nb::none(); }

nb::object not_implemented(const Args&) { raise_error(PyExc_NotImplementedError); }

std::string text(nb::handle value) { return nb::cast<std::string>(nb::str(value)); }

nb::object parent(const Args& a, const char* name) { return a.super().attr(name); }

void keep(const Args& a, std::initializer_list<const char*> names) {
    nb::handle self = a[0];
    for (const char* name : names) nb::setattr(self, (std::string("_") + name).c_str(), a[name]);
}

void check_callback(const Args& a, nb::handle callback, nb::handle ui_name) {
    if (!PyCallable_Check(callback.ptr())) return;
    const std::string signature = text(a.global("signature")(callback));
    if (signature.find("**kwargs") != std::string::npos) return;
    raise_error(PyExc_TypeError, "Signature of callback function '" + text(callback.attr("__name__")) +
                                     "' in field '" + text(ui_name) + "' should be of format func(..., **kwargs)");
}

void check_description(nb::handle description, nb::handle ui_name, const char* where) {
    if (description.is_none()) return;
    const std::size_t n = nb::len(description);
    if (n <= 200) return;
    raise_error(PyExc_ValueError, where + text(ui_name) + "' exceeds the maximum number of characters (" +
                                      std::to_string(n) + " / 200)");
}

nb::object value_name(nb::handle field, nb::handle name) {
    nb::object own = field.attr("_name");
    return truthy(own) ? own : nb::borrow(name);
}

nb::object own_copy(nb::handle value) {
    if (PyList_Check(value.ptr())) return new_list(value);
    return nb::borrow(value);
}

}  // namespace tessam::parametrization
