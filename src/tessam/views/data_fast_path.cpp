// The data view's fast path, on the C API. A view holds thousands of items, and
// building and serialising them through the generic class call, attribute and
// method protocols and growing dicts costs more than bytecode. So constructors
// go straight to __init__. While an item's or group's `_serialize` is our own,
// it runs without a call and fills a copy of one dict. Numbers are displayed
// without format(). Measured by benchmarks/data_group_benchmark.py.
#include "tessam/views/data_fast_path.hpp"

#include "support/fast_path.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

namespace tessam::views::fast {

namespace {

// The most items a group takes by position: its positional keys are made once.
constexpr int positional_keys = 100;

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
    // "pos0" ... "pos99".
    std::unique_ptr<PyObject*[]> positional = make_positional();

    static PyObject* make_template(std::initializer_list<PyObject*> names) {
        PyObject* made = PyDict_New();
        if (!made) throw nb::python_error();
        for (PyObject* name : names)
            if (PyDict_SetItem(made, name, Py_None) < 0) throw nb::python_error();
        return made;
    }
    static std::unique_ptr<PyObject*[]> make_positional() {
        auto made = std::make_unique<PyObject*[]>(positional_keys);
        for (int i = 0; i < positional_keys; ++i) made[i] = owned(PyUnicode_FromFormat("pos%d", i)).release().ptr();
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

// `object.name`, through the generic protocol itself when the type keeps it (as
// a plain class does).
nb::object read(PyObject* object, PyObject* name, bool generic) {
    return owned(generic ? PyObject_GenericGetAttr(object, name) : PyObject_GetAttr(object, name));
}

// `status.value`. A member of our own enumeration, whose `value` is the
// enumeration's, gives its `_value_`. Members do not change, so each is read
// once per serialisation.
nb::object status_value(nb::handle status, const DataClasses& classes) {
    PyObject* member = status.ptr();
    if (!classes.plain_status_value || Py_TYPE(member) != reinterpret_cast<PyTypeObject*>(classes.status.ptr()))
        return attribute(member, keys().value);
    StatusValues& seen = classes.status_values;
    for (int i = 0; i < seen.count; ++i)
        if (seen.members[i] == member) return seen.values[i];
    nb::object value = attribute(member, keys().enum_value);
    if (seen.count < StatusValues::size) {
        // The member itself is held by the enumeration, which outlives the call.
        seen.members[seen.count] = member;
        seen.values[seen.count++] = value;
    }
    return value;
}

nb::object serialize_item(nb::handle item, const DataClasses& classes, PyObject* key);

// `subgroup._serialize()`, run directly when it is the module's own.
nb::object serialized_group(nb::handle group, const DataClasses& classes) {
    Method method(group, keys().serialize);
    if (!method.runs(classes.group_serialize)) return method();
    RecursionGuard depth(" while serializing a data group");
    return serialize_group(group, classes);
}

// Most items have no children: their subgroup is an empty DataGroup whose
// `_serialize` (the class's, nothing set on the instance) gives [].
bool is_plain_empty_group(nb::handle group, const DataClasses& classes) {
    PyObject* o = group.ptr();
    return classes.plain_group && Py_TYPE(o) == reinterpret_cast<PyTypeObject*>(classes.plain_group.ptr()) &&
           PyDict_GET_SIZE(o) == 0 && holds_no_attributes(group);
}

// An item's mapping, with its key in a group when one is given.
nb::object serialize_item(nb::handle item, const DataClasses& classes, PyObject* key) {
    const Keys& k = keys();
    PyObject* self = item.ptr();
    const bool generic = Py_TYPE(self)->tp_getattro == PyObject_GenericGetAttr;
    // A template copy has its final table size: no growing while filled.
    nb::object result = owned(PyDict_Copy(key ? k.entry_template : k.item_template));
    PyObject* mapping = result.ptr();
    put(mapping, k.label, read(self, k.own_label, generic));
    put(mapping, k.value, read(self, k.own_value, generic));
    put(mapping, k.display_value, read(self, k.own_display_value, generic));
    put(mapping, k.prefix, read(self, k.own_prefix, generic));
    put(mapping, k.suffix, read(self, k.own_suffix, generic));
    nb::object subgroup = read(self, k.own_subgroup, generic);
    put(mapping, k.children,
        is_plain_empty_group(subgroup, classes) ? owned(PyList_New(0)) : serialized_group(subgroup, classes));
    put(mapping, k.status, status_value(read(self, k.own_status, generic), classes));
    put(mapping, k.status_message, read(self, k.own_status_message, generic));
    put(mapping, k.explanation_label, read(self, k.own_explanation_label, generic));
    if (key) put(mapping, k.key, nb::borrow(key));
    return result;
}

// --- Building

// A class whose calls go straight to its __init__: that __init__'s body, and
// the __new__ it had then (object's or dict's, which ignore arguments).
struct DirectClass {
    PyObject* cls = nullptr;
    Body::Function init = nullptr;
    newfunc make = nullptr;
};
DirectClass direct_classes[2];  // DataItem and DataGroup

// `type.__call__(cls, *args, **kwargs)`, with the tuple and dict the
// interpreter would make.
PyObject* call_generically(PyObject* cls, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    nb::object positional = owned(PyTuple_New(nargs));
    for (Py_ssize_t i = 0; i < nargs; ++i) PyTuple_SET_ITEM(positional.ptr(), i, Py_NewRef(args[i]));
    nb::object keywords;
    if (kwnames && PyTuple_GET_SIZE(kwnames)) {
        keywords = owned(PyDict_New());
        for (Py_ssize_t j = 0; j < PyTuple_GET_SIZE(kwnames); ++j)
            if (PyDict_SetItem(keywords.ptr(), PyTuple_GET_ITEM(kwnames, j), args[nargs + j]) < 0)
                throw nb::python_error();
    }
    RecursionGuard depth(" while calling a Python object");
    return PyType_Type.tp_call(cls, positional.ptr(), keywords.ptr());
}

// The instance that `cls.__new__(cls)` makes, initialised by `init(self, *args, **kwargs)`.
PyObject* initialised(PyTypeObject* type, PyObject* init, PyObject* const* args, std::size_t nargsf,
                      PyObject* kwnames) {
    nb::object self = owned(type->tp_new(type, keys().no_arguments, nullptr));
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    const Py_ssize_t total = nargs + (kwnames ? PyTuple_GET_SIZE(kwnames) : 0);
    PyObject* done;
    if (nargsf & PY_VECTORCALL_ARGUMENTS_OFFSET) {
        // The caller lends the slot before its arguments; self goes there for
        // the call.
        PyObject** with_self = const_cast<PyObject**>(args) - 1;
        PyObject* lent = with_self[0];
        with_self[0] = self.ptr();
        done = PyObject_Vectorcall(init, with_self, static_cast<std::size_t>(nargs) + 1, kwnames);
        with_self[0] = lent;
    } else {
        auto with_self = std::make_unique<PyObject*[]>(static_cast<std::size_t>(total) + 1);
        with_self[0] = self.ptr();
        std::memcpy(with_self.get() + 1, args, static_cast<std::size_t>(total) * sizeof(PyObject*));
        done = PyObject_Vectorcall(init, with_self.get(), static_cast<std::size_t>(nargs) + 1, kwnames);
    }
    if (!done) return nullptr;
    Py_DECREF(done);  // None: the body returns nothing
    return self.release().ptr();
}

PyObject* construct(PyObject* cls, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    return gate<PyObject*>(nullptr, [&]() -> PyObject* {
        auto* type = reinterpret_cast<PyTypeObject*>(cls);
        const DirectClass* direct = nullptr;
        for (const DirectClass& candidate : direct_classes)
            if (candidate.cls == cls) direct = &candidate;
        // As type.__call__ finds them: the class's __new__ (still the one that
        // ignores the arguments), then __init__ on the type.
        PyObject* init = direct && Py_IS_TYPE(cls, &PyType_Type) && type->tp_new == direct->make
                             ? _PyType_Lookup(type, keys().init)
                             : nullptr;
        if (!init || !is_compiled_function(init) || !runs_body(init, direct->init))
            return call_generically(cls, args, PyVectorcall_NARGS(nargsf), kwnames);
        nb::object held = nb::borrow(init);
        RecursionGuard depth(" while calling a Python object");
        return initialised(type, init, args, nargsf, kwnames);
    });
}

}  // namespace

DataClasses data_classes(nb::handle status, Body::Function item_serialize, Body::Function group_serialize,
                         nb::handle group) {
    // An empty group gives [] only while it is a mapping whose items() is the
    // ordered dict's own, which reads what the dict holds. An app that patched
    // DataGroup.items, or put a class of its own in DataGroup's place, is
    // asked, as _serialize would ask it.
    bool plain_items = false;
    if (group && PyType_Check(group.ptr())) {
        auto* type = reinterpret_cast<PyTypeObject*>(group.ptr());
        PyObject* own = _PyType_Lookup(type, keys().items);
        plain_items = own && PyType_IsSubtype(type, &PyDict_Type) &&
                      (own == _PyType_Lookup(&PyODict_Type, keys().items) ||
                       own == _PyType_Lookup(&PyDict_Type, keys().items));
    }
    DataClasses classes{nb::borrow(status), item_serialize, group_serialize,
                        plain_items ? nb::borrow(group) : nb::object()};
    if (PyType_Check(status.ptr())) {
        auto* type = reinterpret_cast<PyTypeObject*>(status.ptr());
        PyObject* own = _PyType_Lookup(type, keys().value);
        classes.plain_status_value =
            own && type->tp_base && own == _PyType_Lookup(type->tp_base, keys().value) &&
            type->tp_getattro == PyObject_GenericGetAttr;
    }
    return classes;
}

nb::object serialize_item(nb::handle item, const DataClasses& classes) { return serialize_item(item, classes, nullptr); }

nb::object serialize_group(nb::handle group, const DataClasses& classes) {
    const Keys& k = keys();
    nb::object result = owned(PyList_New(0));
    nb::object entries = call_method(group, k.items);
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
        // Our item serialisation has no "key" of its own: the key goes last in
        // its mapping.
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
        // Formatted as a float, as format() does; whole numbers beyond 2**53
        // are left to it.
        const long long whole = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        if (overflow || whole > (1LL << 53) || whole < -(1LL << 53)) return nb::object();
        number = static_cast<double>(whole);
    } else {
        return nb::object();
    }
    if (std::isfinite(number)) {
        // The exact decimal expansion, rounded ties-to-even as the interpreter
        // formats it. The largest double's 309 digits and 100 decimals fit.
        char digits[512];
        const auto [end, failed] = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed,
                                                 static_cast<int>(count));
        if (failed == std::errc()) {
            const auto length = static_cast<Py_ssize_t>(end - digits);
            nb::object text = owned(PyUnicode_New(length, 127));
            std::memcpy(PyUnicode_1BYTE_DATA(text.ptr()), digits, static_cast<std::size_t>(length));
            return text;
        }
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
    // As `type.__call__` goes on: a __new__ may give a subclass instance, whose
    // own __init__ then runs, or a non-instance, kept as it is.
    PyTypeObject* actual = Py_TYPE(made.ptr());
    if (actual != type && PyType_IsSubtype(actual, type) && actual->tp_init &&
        actual->tp_init(made.ptr(), no_arguments, nullptr) < 0)
        throw nb::python_error();
    return made;
}

void set_positional_items(nb::handle group, nb::handle items) {
    const Keys& k = keys();
    const Py_ssize_t n = PyTuple_GET_SIZE(items.ptr());
    for (Py_ssize_t i = 0; i < n; ++i) {
        nb::object key = i < positional_keys ? nb::borrow(k.positional[i]) : owned(PyUnicode_FromFormat("pos%zd", i));
        if (PyObject_SetItem(group.ptr(), key.ptr(), PyTuple_GET_ITEM(items.ptr(), i)) < 0) throw nb::python_error();
    }
}

void construct_directly(nb::handle cls, Body::Function init) {
    if (!PyType_Check(cls.ptr())) return;
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    if (type->tp_new != PyBaseObject_Type.tp_new && type->tp_new != PyDict_Type.tp_new) return;
    for (DirectClass& direct : direct_classes) {
        if (direct.cls && direct.cls != cls.ptr() && direct.init != init) continue;
        // A class made again (the module reloaded) replaces the one before.
        direct = {cls.ptr(), init, type->tp_new};
        type->tp_vectorcall = construct;
        return;
    }
}

}  // namespace tessam::views::fast
