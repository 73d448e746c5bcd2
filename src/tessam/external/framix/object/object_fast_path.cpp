// The structural object module's fast path, on the C API. A model's pieces hold hundreds of thousands of
// references, each written as its `object_id`: through the attribute protocol a descriptor, a compiled call
// and a second lookup. While `object_id` is our own property on a class with the usual lookup, one lookup of
// `_object_id` does; otherwise the property runs. Pieces of fixed keys are filled-in copies of one dict.
// Measured by benchmarks/framix_object_benchmark.py and benchmarks/framix_model_benchmark.py.
#include "tessam/external/framix/object/object.hpp"

#include <unordered_map>

namespace tessam::framix_object {

namespace {

// The property `_FramixObject.object_id` as the module made it, kept for the process.
nb::handle own_object_id;

}  // namespace

void keep_own_object_id(nb::handle base) {
    own_object_id = kept(nb::borrow(PyDict_GetItemWithError(reinterpret_cast<PyTypeObject*>(base.ptr())->tp_dict,
                                                            "object_id"_name.ptr())));
    if (!own_object_id) throw std::logic_error("the object base has no property object_id");
}

nb::dict fixed_entries(nb::handle self, nb::handle class_name, std::initializer_list<nb::handle> keys) {
    // One dict of the keys per class name, kept for the process: a copy has the keys in order and its room
    // made.
    static auto* templates = new std::unordered_map<PyObject*, PyObject*>();
    PyObject*& made = (*templates)[class_name.ptr()];
    if (!made) {
        nb::dict entries;
        entries["object_id"_name] = nb::none();
        entries["name"_name] = nb::none();
        for (nb::handle key : keys) entries[key] = nb::none();
        made = entries.release().ptr();
    }
    nb::object copy = nb::steal(PyDict_Copy(made));
    if (!copy) throw nb::python_error();
    nb::object object_id = get_own(self, "_object_id"_name), name = get_own(self, "_name"_name);
    if (PyDict_SetItem(copy.ptr(), "object_id"_name.ptr(), object_id.ptr()) < 0 ||
        PyDict_SetItem(copy.ptr(), "name"_name.ptr(), name.ptr()) < 0)
        throw nb::python_error();
    return nb::borrow<nb::dict>(copy);
}

nb::dict plain_piece(nb::handle self, nb::handle class_name, std::initializer_list<nb::handle> attributes) {
    nb::dict entries = fixed_entries(self, class_name, attributes);
    for (nb::handle attribute : attributes) {
        nb::object value = get_own(self, attribute);
        if (PyDict_SetItem(entries.ptr(), attribute.ptr(), value.ptr()) < 0) throw nb::python_error();
    }
    return piece(class_name, entries);
}

nb::object id_of(nb::handle reference) {
    PyTypeObject* type = Py_TYPE(reference.ptr());
    if (own_object_id && type->tp_getattro == PyObject_GenericGetAttr &&
        _PyType_Lookup(type, "object_id"_name.ptr()) == own_object_id.ptr())
        return get_own(reference, "_object_id"_name);
    return get_own(reference, "object_id"_name);
}

}  // namespace tessam::framix_object
