// The fast-path core of the structural object module, written against the C API: every reference in a piece of
// the model document is written as the referenced object's `object_id`, a property whose getter only reads
// `_object_id` back. Through the attribute protocol that is a descriptor, a call of a compiled function and a
// second lookup for each reference; a model's pieces hold several references each, hundreds of thousands in all.
// Here a reference whose `object_id` resolves to the module's own property, on a class that reads attributes as
// every object does, gives `_object_id` by one lookup; any other (an app's property, a patched class, an own
// `__getattribute__`) is read through the property as before. Measured by benchmarks/framix_object_benchmark.py
// and benchmarks/framix_model_benchmark.py.
#include "tessam/external/framix/object/object.hpp"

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

nb::object id_of(nb::handle reference) {
    PyTypeObject* type = Py_TYPE(reference.ptr());
    if (own_object_id && type->tp_getattro == PyObject_GenericGetAttr &&
        _PyType_Lookup(type, "object_id"_name.ptr()) == own_object_id.ptr())
        return reference.attr("_object_id"_name);
    return reference.attr("object_id"_name);
}

}  // namespace tessam::framix_object
