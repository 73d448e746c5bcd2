// Words the fast-path files share: C API references made owned, a failed
// call's error thrown at once, and the versions of dicts and types that their
// caches hold on to (support/internals.h). Not included by support.hpp.
#pragma once

#include <nanobind/nanobind.h>

#include "support/internals.h"

#include <cstddef>

namespace tessam {

namespace nb = nanobind;

// A new reference, owned; null throws the error the call set.
inline nb::object owned(PyObject* result) {
    if (!result) throw nb::python_error();
    return nb::steal(result);
}

// `object.name` for an interned name (`"name"_name.ptr()`).
inline nb::object attribute(PyObject* object, PyObject* name) { return owned(PyObject_GetAttr(object, name)); }

// A new list of `count` items, each stored in place. `item(i)` gives an object
// (new or borrowed, made owned).
template <class Item>
nb::object filled_list(std::size_t count, Item&& item) {
    nb::object list = owned(PyList_New(static_cast<Py_ssize_t>(count)));
    for (std::size_t i = 0; i < count; ++i)
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), nb::object(item(i)).release().ptr());
    return list;
}

}  // namespace tessam
