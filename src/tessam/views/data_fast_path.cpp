// The fast-path core of the data view, written against the C API: a data view
// holds up to thousands of items, and serialising each through the generic
// attribute protocol, a method call, a fresh dict grown entry by entry and the
// status enumeration's `value` property costs more than the same in Python
// bytecode. Here each item is a copy of one dict of its keys, filled in, an
// item or group whose `_serialize` resolves to the module's own body is
// serialised without a call through the interpreter, and display values of
// numbers are formatted without the format mini-language, and the empty
// group of an item without children is made without a call of its class.
// Measured by benchmarks/data_group_benchmark.py.
#include "tessam/views/data_fast_path.hpp"

#include <initializer_list>
#include <string>

namespace tessam::views::fast {

namespace {

nb::object owned(PyObject* value) {
    if (!value) throw nb::python_error();
    return nb::steal(value);
}

// The keys, interned once; never released (they serve until the process ends).
struct Keys {
    PyObject* label = interned("label").release().ptr();
    PyObject* value = interned("value").release().ptr();
    PyObject* display_value = interned("display_value").release().ptr();
    PyObject* prefix = interned("prefix").release().ptr();
    PyObject* suffix = interned("suffix").release().ptr();
    PyObject* children = interned("children").release().ptr();
    PyObject* status = interned("status").release().ptr();
    PyObject* status_message = interned("status_message").release().ptr();
    PyObject* explanation_label = interned("explanation_label").release().ptr();
    PyObject* key = interned("key").release().ptr();
    PyObject* own_label = interned("_label").release().ptr();
    PyObject* own_value = interned("_value").release().ptr();
    PyObject* own_display_value = interned("_display_value").release().ptr();
    PyObject* own_prefix = interned("_prefix").release().ptr();
    PyObject* own_suffix = interned("_suffix").release().ptr();
    PyObject* own_subgroup = interned("_subgroup").release().ptr();
    PyObject* own_status = interned("_status").release().ptr();
    PyObject* own_status_message = interned("_status_message").release().ptr();
    PyObject* own_explanation_label = interned("_explanation_label").release().ptr();
    PyObject* serialize = interned("_serialize").release().ptr();
    PyObject* init = interned("__init__").release().ptr();
    PyObject* no_arguments = PyTuple_New(0);
    PyObject* items = interned("items").release().ptr();
    PyObject* enum_value = interned("_value_").release().ptr();
    // A serialised item with its keys in order: copies of it take the values.
    PyObject* item_template = make_template({label, value, display_value, prefix, suffix, children, status,
                                             status_message, explanation_label});
    // The same as an entry of its group's list, with the item's key last.
    PyObject* entry_template = make_template({label, value, display_value, prefix, suffix, children, status,
                                              status_message, explanation_label, key});

    static PyObject* make_template(std::initializer_list<PyObject*> names) {
        PyObject* made = PyDict_New();
        if (!made) throw nb::python_error();
        for (PyObject* name : names)
            if (PyDict_SetItem(made, name, Py_None) < 0) throw nb::python_error();
        return made;
    }
};

const Keys& keys() {
    static const Keys* made = new Keys;
    return *made;
}

void put(PyObject* mapping, PyObject* key, nb::object value) {
    if (PyDict_SetItem(mapping, key, value.ptr()) < 0) throw nb::python_error();
}

nb::object attribute(PyObject* object, PyObject* name) { return owned(PyObject_GetAttr(object, name)); }

// `status.value`: a member of the module's own enumeration keeps it as `_value_`.
nb::object status_value(nb::handle status, const DataClasses& classes) {
    if (Py_TYPE(status.ptr()) == reinterpret_cast<PyTypeObject*>(classes.status.ptr()))
        return attribute(status.ptr(), keys().enum_value);
    return attribute(status.ptr(), keys().value);
}

nb::object serialize_item(nb::handle item, const DataClasses& classes, PyObject* key);

// `subgroup._serialize()`, run directly when it is the module's own.
nb::object serialized_group(nb::handle group, const DataClasses& classes) {
    Method method(group, keys().serialize);
    if (!method.runs(classes.group_serialize)) return method();
    RecursionGuard depth(" while serializing a data group");
    return serialize_group(group, classes);
}

// Most items have no children: their subgroup is an empty DataGroup, whose
// `_serialize` (the class's own, as nothing is set on the instance) gives [].
bool is_plain_empty_group(nb::handle group, const DataClasses& classes) {
    PyObject* o = group.ptr();
    if (!classes.plain_group || Py_TYPE(o) != reinterpret_cast<PyTypeObject*>(classes.plain_group.ptr()) ||
        PyDict_GET_SIZE(o) != 0 || (Py_TYPE(o)->tp_flags & Py_TPFLAGS_MANAGED_DICT))
        return false;
    PyObject** own = _PyObject_GetDictPtr(o);
    return !own || !*own || PyDict_GET_SIZE(*own) == 0;
}

// An item's mapping, with its key in a group when one is given.
nb::object serialize_item(nb::handle item, const DataClasses& classes, PyObject* key) {
    const Keys& k = keys();
    PyObject* self = item.ptr();
    // A copy of the template has the table of its final size: no growing while filled.
    nb::object result = owned(PyDict_Copy(key ? k.entry_template : k.item_template));
    PyObject* mapping = result.ptr();
    put(mapping, k.label, attribute(self, k.own_label));
    put(mapping, k.value, attribute(self, k.own_value));
    put(mapping, k.display_value, attribute(self, k.own_display_value));
    put(mapping, k.prefix, attribute(self, k.own_prefix));
    put(mapping, k.suffix, attribute(self, k.own_suffix));
    nb::object subgroup = attribute(self, k.own_subgroup);
    put(mapping, k.children,
        is_plain_empty_group(subgroup, classes) ? owned(PyList_New(0)) : serialized_group(subgroup, classes));
    put(mapping, k.status, status_value(attribute(self, k.own_status), classes));
    put(mapping, k.status_message, attribute(self, k.own_status_message));
    put(mapping, k.explanation_label, attribute(self, k.own_explanation_label));
    if (key) put(mapping, k.key, nb::borrow(key));
    return result;
}

}  // namespace

nb::object serialize_item(nb::handle item, const DataClasses& classes) { return serialize_item(item, classes, nullptr); }

nb::object serialize_group(nb::handle group, const DataClasses& classes) {
    const Keys& k = keys();
    nb::object result = owned(PyList_New(0));
    nb::object entries = owned(PyObject_CallMethodNoArgs(group.ptr(), k.items));
    nb::object iterator = owned(PyObject_GetIter(entries.ptr()));
    while (PyObject* next = PyIter_Next(iterator.ptr())) {
        nb::object entry = nb::steal(next);
        nb::object key, item;
        if (PyTuple_CheckExact(next) && PyTuple_GET_SIZE(next) == 2) {
            key = nb::borrow(PyTuple_GET_ITEM(next, 0));
            item = nb::borrow(PyTuple_GET_ITEM(next, 1));
        } else {
            auto pair = unpack_pair(entry);
            key = pair.first;
            item = pair.second;
        }
        // The module's own item serialisation has no "key" of its own: its
        // mapping takes the key in its last place.
        Method method(item, k.serialize);
        if (method.runs(classes.item_serialize)) {
            RecursionGuard depth(" while serializing a data group");
            if (PyList_Append(result.ptr(), serialize_item(item, classes, key.ptr()).ptr()) < 0)
                throw nb::python_error();
            continue;
        }
        nb::object mapping = method();
        const int present = PyDict_CheckExact(mapping.ptr()) ? PyDict_Contains(mapping.ptr(), k.key)
                                                             : PySequence_Contains(mapping.ptr(), k.key);
        if (present < 0) throw nb::python_error();
        if (present) raise_error(PyExc_KeyError, "Not allowed to have a key named \"key\" in the serialized DataItem");
        if (PyObject_SetItem(mapping.ptr(), k.key, key.ptr()) < 0) throw nb::python_error();
        if (PyList_Append(result.ptr(), mapping.ptr()) < 0) throw nb::python_error();
    }
    if (PyErr_Occurred()) throw nb::python_error();
    return result;
}

nb::object fixed_decimals(nb::handle value, nb::handle decimals) {
    if (!PyLong_CheckExact(decimals.ptr())) return nb::object();
    int overflow = 0;
    const long count = PyLong_AsLongAndOverflow(decimals.ptr(), &overflow);
    if (overflow || count < 0 || count > 100) return nb::object();
    double number;
    if (PyFloat_CheckExact(value.ptr())) {
        number = PyFloat_AS_DOUBLE(value.ptr());
    } else if (PyLong_CheckExact(value.ptr())) {
        // Formatted as a float, as format() does; whole numbers beyond 2**53 are left to it.
        const long long whole = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        if (overflow || whole > (1LL << 53) || whole < -(1LL << 53)) return nb::object();
        number = static_cast<double>(whole);
    } else {
        return nb::object();
    }
    char* text = PyOS_double_to_string(number, 'f', static_cast<int>(count), 0, nullptr);
    if (!text) throw nb::python_error();
    nb::object result = owned(PyUnicode_FromString(text));
    PyMem_Free(text);
    return result;
}

nb::object new_instance(nb::handle cls, Body::Function init) {
    if (Py_TYPE(cls.ptr()) != &PyType_Type) return nb::object();  // a metaclass may have a __call__ of its own
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    PyObject* found = _PyType_Lookup(type, keys().init);
    if (!type->tp_new || !found || !runs_body(found, init)) return nb::object();
    PyObject* no_arguments = keys().no_arguments;
    nb::object made = owned(type->tp_new(type, no_arguments, nullptr));
    // As `type.__call__` goes on: a __new__ may give an instance of a
    // subclass, whose own __init__ then runs, or no instance, which is kept as it is.
    PyTypeObject* actual = Py_TYPE(made.ptr());
    if (actual != type && PyType_IsSubtype(actual, type) && actual->tp_init &&
        actual->tp_init(made.ptr(), no_arguments, nullptr) < 0)
        throw nb::python_error();
    return made;
}

void set_positional_items(nb::handle group, nb::handle items) {
    const Py_ssize_t n = PyTuple_GET_SIZE(items.ptr());
    for (Py_ssize_t i = 0; i < n; ++i) {
        nb::object key = owned(PyUnicode_FromFormat("pos%zd", i));
        if (PyObject_SetItem(group.ptr(), key.ptr(), PyTuple_GET_ITEM(items.ptr(), i)) < 0) throw nb::python_error();
    }
}

}  // namespace tessam::views::fast
