// The short road through a property of our own (property.hpp).
#include "support/property.hpp"

#include <cstdint>

#include "support/internals.h"
#include "support/own.hpp"

namespace tessam {

namespace {

nb::object owned(PyObject* value) {
    if (!value) throw nb::python_error();
    return nb::steal(value);
}

// Whether what the type gives for `name` is a plain property whose getter is
// the compiled function with `getter`. A property's `fget` is read-only and
// `property` itself cannot change, so the answer holds while the type's
// version tag does (short of a live property's __init__ called again).
bool found_ours(PyTypeObject* type, PyObject* name, Body::Function getter) {
    PyObject* found = _PyType_Lookup(type, name);
    if (!found || Py_TYPE(found) != &PyProperty_Type) return false;
    static PyObject* const fget = PyUnicode_InternFromString("fget");  // kept for the process
    if (!fget) throw nb::python_error();
    nb::object function = owned(PyObject_GetAttr(found, fget));
    return runs_body(function, getter);
}

// What was found for one type, name and getter, kept for the type's tag. The
// entry holds the name, so no other string comes to stand at its address.
struct Seen {
    unsigned int version = 0;
    PyObject* name = nullptr;
    Body::Function getter = nullptr;
    bool ours = false;
};

Seen seen[256];

Seen& entry_of(unsigned int version, PyObject* name, Body::Function getter) {
    return seen[(version * 2654435761u ^ (reinterpret_cast<std::uintptr_t>(name) >> 4) ^
                 (reinterpret_cast<std::uintptr_t>(getter) >> 4)) &
                255];
}

// The answer found afresh and kept, where the kept one is not for the class as it is now.
[[gnu::noinline]] bool runs_found(PyTypeObject* type, PyObject* name, Body::Function getter) {
    const unsigned int version = tessam_type_tag(type);
    Seen& entry = entry_of(version, name, getter);
    const bool ours = found_ours(type, name, getter);
    // The tag is read after the lookup, which gives the class one when it has none.
    const unsigned int found_for = tessam_type_tag(type);
    if (found_for != 0) {
        Py_INCREF(name);
        Py_XSETREF(entry.name, name);
        entry.version = found_for;
        entry.getter = getter;
        entry.ours = ours;
    }
    return ours;
}

// Asked at every read through a property: the kept answer is taken in place.
inline bool runs_on(PyTypeObject* type, PyObject* name, Body::Function getter) {
    if (type->tp_getattro != PyObject_GenericGetAttr || !PyUnicode_CheckExact(name)) return false;
    const unsigned int version = tessam_type_tag(type);
    const Seen& entry = entry_of(version, name, getter);
    if (version != 0 && entry.version == version && entry.name == name && entry.getter == getter)
        return entry.ours;
    return runs_found(type, name, getter);
}

}  // namespace

nb::object get_through(nb::handle self, nb::handle name, Body::Function getter, nb::handle attribute) {
    if (runs_on(Py_TYPE(self.ptr()), name.ptr(), getter)) return get_own(self, attribute);
    return owned(PyObject_GetAttr(self.ptr(), name.ptr()));
}

bool reads_plainly(nb::handle type, nb::handle name) noexcept {
    if (!PyType_Check(type.ptr()) || !PyUnicode_CheckExact(name.ptr())) return false;
    auto* cls = reinterpret_cast<PyTypeObject*>(type.ptr());
    if (cls->tp_getattro != PyObject_GenericGetAttr) return false;
    PyObject* found = _PyType_Lookup(cls, name.ptr());
    if (!found) return true;
    // The type of anything else may gain a __get__ at any time.
    PyTypeObject* kind = Py_TYPE(found);
    return (kind->tp_flags & Py_TPFLAGS_IMMUTABLETYPE) && !kind->tp_descr_get && !kind->tp_descr_set;
}

bool property_runs(nb::handle type, nb::handle name, Body::Function getter) {
    if (!PyType_Check(type.ptr())) return false;
    return runs_on(reinterpret_cast<PyTypeObject*>(type.ptr()), name.ptr(), getter);
}

}  // namespace tessam
