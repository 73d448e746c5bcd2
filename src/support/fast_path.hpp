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

// A class's own namespace: the dict behind its `__dict__`, without its bases',
// borrowed from the class. The one read of a type's tp_dict, which a port to
// 3.12 must look at: there a built-in type's is null (PyType_GetDict).
inline PyObject* class_namespace(PyObject* cls) noexcept { return reinterpret_cast<PyTypeObject*>(cls)->tp_dict; }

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
