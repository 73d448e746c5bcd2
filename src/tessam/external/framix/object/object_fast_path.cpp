// The structural object module's fast path, on the C API. A model's pieces hold hundreds of thousands of
// references, each written as its `object_id`: through the attribute protocol a descriptor, a compiled call
// and a second lookup. While `object_id` is our own property on a class with the usual lookup, one lookup of
// `_object_id` does; otherwise the property runs. Pieces of fixed keys are filled-in copies of one dict.
// Measured by benchmarks/framix_object_benchmark.py and benchmarks/framix_model_benchmark.py.
#include "tessam/external/framix/object/object.hpp"

#include "support/fast_path.hpp"

#include <array>
#include <span>
#include <stdexcept>
#include <unordered_map>

namespace tessam::framix_object {

namespace {

// The property `_FramixObject.object_id` as the module made it, kept for the process.
nb::handle own_object_id;

}  // namespace

void keep_own_object_id(nb::handle base) {
    own_object_id = kept(nb::borrow(PyDict_GetItemWithError(class_namespace(base.ptr()), "object_id"_name.ptr())));
    if (!own_object_id) throw std::logic_error("the object base has no property object_id");
}

namespace {

// A piece of fixed keys, one per class name, kept for the process: the dict of its keys, whose copy has them in
// order and its room made, and where the class keeps what the piece reads.
struct Template {
    PyObject* entries = nullptr;
    detail::InlinePlaces id_and_name, attributes;
};

// The reference stays good across the reads of an app's attributes, which may
// make other classes' pieces: a map's elements do not move when it grows, and
// none is ever taken out.
Template& template_of(nb::handle class_name, std::initializer_list<nb::handle> keys) {
    static auto* templates = new std::unordered_map<PyObject*, Template>();
    Template& made = (*templates)[class_name.ptr()];
    if (!made.entries) {
        nb::dict entries;
        entries["object_id"_name] = nb::none();
        entries["name"_name] = nb::none();
        for (nb::handle key : keys) entries[key] = nb::none();
        made.entries = entries.release().ptr();
    }
    return made;
}

// Each attribute in turn: from its place where the class keeps it inline, else by get_own.
template <std::size_t Most>
void read_attributes(nb::handle self, detail::InlinePlaces& places, std::span<const nb::handle> names,
                     std::array<nb::object, Most>& values) {
    if (names.size() > Most) throw std::logic_error("a piece of more attributes than it reads at once");
    for (std::size_t i = detail::load_inline(self, places, names, values.data()); i < names.size(); ++i)
        values[i] = get_own(self, names[i]);
}

nb::dict filled_copy(Template& made, nb::handle self) {
    nb::object copy = nb::steal(PyDict_Copy(made.entries));
    if (!copy) throw nb::python_error();
    static const nb::handle names[] = {"_object_id"_name, "_name"_name};
    std::array<nb::object, 2> values;
    read_attributes(self, made.id_and_name, names, values);
    if (PyDict_SetItem(copy.ptr(), "object_id"_name.ptr(), values[0].ptr()) < 0 ||
        PyDict_SetItem(copy.ptr(), "name"_name.ptr(), values[1].ptr()) < 0)
        throw nb::python_error();
    return nb::borrow<nb::dict>(copy);
}

}  // namespace

nb::dict fixed_entries(nb::handle self, nb::handle class_name, std::initializer_list<nb::handle> keys) {
    return filled_copy(template_of(class_name, keys), self);
}

nb::dict plain_piece(nb::handle self, nb::handle class_name, std::initializer_list<nb::handle> attributes) {
    Template& made = template_of(class_name, attributes);
    nb::dict entries = filled_copy(made, self);
    std::array<nb::object, 8> values;
    read_attributes(self, made.attributes, std::span<const nb::handle>(attributes.begin(), attributes.size()), values);
    std::size_t i = 0;
    for (nb::handle attribute : attributes)
        if (PyDict_SetItem(entries.ptr(), attribute.ptr(), values[i++].ptr()) < 0) throw nb::python_error();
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
