/*
 * Wraps calls of Python's C API so that callers get owning nanobind objects, and a failure
 * reported by a null or negative result becomes a thrown nb::python_error carrying the pending
 * Python error. unpack_pair and call_with_keywords redo by hand what the interpreter does for `a,
 * b = value` and for a call with several sources of keywords, with error messages in its style.
 * The latter merges the keywords and hands them to call(). Everything here works on Python
 * objects, so the caller must hold the GIL.
 */
#include "support/python.hpp"

#include <nanobind/stl/string.h>

namespace tessam {

bool truthy(nb::handle value) {
    const int result = PyObject_IsTrue(value.ptr());
    // -1 means that the object's __bool__ or __len__ raised; unchecked, it would count as true.
    if (result < 0) throw nb::python_error();
    return result != 0;
}

std::pair<nb::object, nb::object> unpack_pair(nb::handle value) {
    PyObject* iterator = PyObject_GetIter(value.ptr());
    if (!iterator) {
        // Only a TypeError is reworded; another error from __iter__ passes through as it is.
        if (PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Clear();
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(value.ptr())->tp_name);
        }
        throw nb::python_error();
    }
    nb::object items = nb::steal(iterator);
    nb::object found[2];
    for (int i = 0; i < 2; ++i) {
        PyObject* next = PyIter_Next(items.ptr());
        if (!next) {
            // A null from PyIter_Next means either the end or an error, and only the error
            // indicator tells them apart. At a plain end, `i` is the number of items found: a
            // one-item tuple gives "got 1".
            if (PyErr_Occurred()) throw nb::python_error();
            PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", i);
            throw nb::python_error();
        }
        found[i] = nb::steal(next);
    }
    // One step past the pair is enough to detect a surplus, so even an endless iterator is refused
    // at once.
    nb::object extra = nb::steal(PyIter_Next(items.ptr()));
    if (extra.is_valid()) {
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        throw nb::python_error();
    }
    if (PyErr_Occurred()) throw nb::python_error();
    return {found[0], found[1]};
}

nb::list new_list(nb::handle value) {
    PyObject* made = PySequence_List(value.ptr());
    if (!made) throw nb::python_error();
    return nb::steal<nb::list>(made);
}

nb::str text(std::initializer_list<nb::handle> pieces) {
    nb::list parts;
    // PyUnicode_Join takes strings only, so each piece goes through str() first.
    for (nb::handle piece : pieces) parts.append(nb::str(piece));
    PyObject* joined = PyUnicode_Join(nb::str("").ptr(), parts.ptr());
    if (!joined) throw nb::python_error();
    return nb::steal<nb::str>(joined);
}

nb::object super_of(nb::handle cls, nb::handle self) {
    return nb::handle(reinterpret_cast<PyObject*>(&PySuper_Type))(cls, self);
}

nb::object call(nb::handle callee, nb::handle args, nb::handle kwargs) {
    PyObject* result = PyObject_Call(callee.ptr(), args.ptr(), kwargs.ptr());
    if (!result) throw nb::python_error();
    return nb::steal(result);
}

namespace {

// How the interpreter names a callable in its call errors: "module.qualname()".
nb::object callable_name(nb::handle callee) {
    nb::object qualname = nb::getattr(callee, "__qualname__", nb::none());
    // Some callables, such as functools.partial objects, have no __qualname__ and are shown by
    // their str().
    if (qualname.is_none()) return nb::str(callee);
    nb::object module = nb::getattr(callee, "__module__", nb::none());
    if (PyUnicode_Check(module.ptr()) && !module.equal(nb::str("builtins")))
        return text({module, nb::str("."), qualname, nb::str("()")});
    return text({qualname, nb::str("()")});
}

}  // namespace

nb::object call_with_keywords(nb::handle callee, nb::handle args, nb::dict fixed, nb::handle more) {
    // Merging into a copy leaves the caller's `fixed` unchanged.
    PyObject* copy = PyDict_Copy(fixed.ptr());
    if (!copy) throw nb::python_error();
    nb::dict merged = nb::steal<nb::dict>(copy);
    PyObject *key, *value;
    Py_ssize_t position = 0;
    while (PyDict_Next(more.ptr(), &position, &key, &value)) {
        const int present = PyDict_Contains(merged.ptr(), key);
        if (present < 0) throw nb::python_error();
        // A name in both dicts is an error, never an overwrite.
        if (present) {
            PyErr_Format(PyExc_TypeError, "%U got multiple values for keyword argument '%S'",
                         callable_name(callee).ptr(), key);
            throw nb::python_error();
        }
        if (PyDict_SetItem(merged.ptr(), key, value) < 0) throw nb::python_error();
    }
    return call(callee, args, merged);
}

}  // namespace tessam
