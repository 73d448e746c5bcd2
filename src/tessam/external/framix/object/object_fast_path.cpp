// The fast-path core of the structural object module, written against the C API: every reference in a piece of
// the model document is written as the referenced object's `object_id`, a property whose getter only reads
// `_object_id` back. Through the attribute protocol that is a descriptor, a call of a compiled function and a
// second lookup for each reference; a model's pieces hold several references each, hundreds of thousands in all.
// Here a reference whose `object_id` resolves to the module's own property, on a class that reads attributes as
// every object does, gives `_object_id` by one lookup; any other (an app's property, a patched class, an own
// `__getattribute__`) is read through the property as before. A piece of fixed keys is a copy of a dict of them,
// filled in, rather than a dict grown key by key. Measured by benchmarks/framix_object_benchmark.py
// and benchmarks/framix_model_benchmark.py.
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
    // One dict of the keys for each class name, kept for the process: a copy of it has the keys in order and its
    // room made.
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
        nb::object value = self.attr(attribute);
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
