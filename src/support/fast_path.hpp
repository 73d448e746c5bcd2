// The words a module's one fast-path file shares with the others: the C API's
// new references made owned, with the error a failed call set thrown at once.
// Included by fast-path files only, not by support.hpp.
#pragma once

#include <nanobind/nanobind.h>

#include <cstddef>

namespace tessam {

namespace nb = nanobind;

// The result of a C API call that returns a new reference, owned; a null
// result throws the error the call set.
inline nb::object owned(PyObject* result) {
    if (!result) throw nb::python_error();
    return nb::steal(result);
}

// `object.name` for an interned name (`"name"_name.ptr()`).
inline nb::object attribute(PyObject* object, PyObject* name) { return owned(PyObject_GetAttr(object, name)); }

// A new list of `count` items, `item(i)` giving the i-th as an object (a new
// or a borrowed reference made owned), each stored in place without appends.
template <class Item>
nb::object filled_list(std::size_t count, Item&& item) {
    nb::object list = owned(PyList_New(static_cast<Py_ssize_t>(count)));
    for (std::size_t i = 0; i < count; ++i)
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), nb::object(item(i)).release().ptr());
    return list;
}

}  // namespace tessam
