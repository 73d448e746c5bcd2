// The fast-path core of the REST client, written against the C API: the instances of the classes whose records
// a listing makes, the names it reads for each record, and the step of its iteration.
//
// A listing makes three objects for each entity: its type, its resolved record
// and its handle. Their class calls would bind the arguments of the __init__
// again for each, only for the __init__ to store them. While a class is made as
// every class is and its __init__ is the module's own, the instance is made
// here as the class call makes it, and its caller does the __init__'s work on
// it.
//
// Each record with params imports the form module's reader, as the record
// reader's body does, and each reads the module's names. An import of a loaded
// module still resolves its name and asks sys.modules, and a name is a dict
// look-up. Both are read again here only once a namespace they come from has
// changed: every store into a dict gives it a new version.
//
// Iterating a listing asks its iterator for each element through the type's
// slot, which the interpreter fills with a generic step for a class whose
// __next__ is a function: it looks the method up and calls it with the
// interpreter's call protocol. The iterator's class takes a step of its own,
// which runs the module's __next__ body directly while the class's __next__ is
// that body, and ends without raising StopIteration, as the interpreter's own
// iterators end. Assigning __next__ to the class, or a subclass with one of its
// own, gives the class or subclass the generic step again, as for any class.
// Measured by benchmarks/entiqa_benchmark.py.
#include "tessam/entiqa/entiqa.hpp"

#include "support/fast_path.hpp"

namespace tessam::entiqa {

namespace {

// A dict's version (support/internals.h): a new one at every change. 0 where
// there are none to take, and then nothing is kept by it.
std::uint64_t version_of(PyObject* dict) { return tessam_dict_version(dict); }

}  // namespace

nb::object record_member(nb::handle record, nb::handle key) {
    PyObject* made;
    if (PyDict_CheckExact(record.ptr())) {
        made = PyDict_GetItemWithError(record.ptr(), key.ptr());
        if (made) return nb::borrow(made);
        if (!PyErr_Occurred()) PyErr_SetObject(PyExc_KeyError, key.ptr());
        throw nb::python_error();
    }
    made = PyObject_GetItem(record.ptr(), key.ptr());
    if (!made) throw nb::python_error();
    return nb::steal(made);
}

nb::object one_item_list(nb::handle item) {
    PyObject* made = PyList_New(1);
    if (!made) throw nb::python_error();
    PyList_SET_ITEM(made, 0, Py_NewRef(item.ptr()));
    return nb::steal(made);
}

nb::object form_module_name(const Args& a, nb::handle name, const char* text) {
    // What the import gave last time, and what it rested on: this module's namespace (its package and spec)
    // unchanged, the same module in sys.modules under the same name, its namespace unchanged.
    struct Imported {
        PyObject* globals = nullptr;
        std::uint64_t version = 0;
        PyObject* name = nullptr;
        PyObject* absolute = nullptr;  // the module's full name, held
        PyObject* module = nullptr;
        PyObject* members = nullptr;
        std::uint64_t members_version = 0;
        PyObject* value = nullptr;
    };
    static Imported imported[4] = {};
    PyObject* globals = a.globals().ptr();
    PyObject* modules = PyImport_GetModuleDict();
    for (const Imported& entry : imported) {
        if (entry.name != name.ptr() || entry.globals != globals || !entry.version ||
            entry.version != version_of(globals))
            continue;
        PyObject* module = PyDict_GetItemWithError(modules, entry.absolute);
        if (!module && PyErr_Occurred()) throw nb::python_error();
        if (module != entry.module || !PyModule_CheckExact(module)) break;
        PyObject* members = PyModule_GetDict(module);
        if (members != entry.members || version_of(members) != entry.members_version) break;
        return nb::borrow(entry.value);
    }
    nb::object value = import_from_form_module(a, {text})[0];
    // Kept for the next time where the import read a loaded module's own member, as it does for a loaded module.
    PyObject* package =
        PyDict_CheckExact(globals) ? PyDict_GetItemWithError(globals, "__package__"_name.ptr()) : nullptr;
    if (!package || !PyUnicode_CheckExact(package)) {
        PyErr_Clear();
        return value;
    }
    nb::object absolute = nb::steal(PyUnicode_FromFormat("%U.parametrization", package));
    if (!absolute.is_valid()) throw nb::python_error();
    PyObject* module = PyDict_GetItemWithError(modules, absolute.ptr());
    if (!module || !PyModule_CheckExact(module)) {
        PyErr_Clear();
        return value;
    }
    PyObject* members = PyModule_GetDict(module);
    PyObject* member = PyDict_GetItemWithError(members, name.ptr());
    if (member != value.ptr()) {
        PyErr_Clear();
        return value;
    }
    Imported& entry = imported[(reinterpret_cast<std::uintptr_t>(name.ptr()) >> 4) & 3];
    Py_XSETREF(entry.absolute, absolute.release().ptr());
    entry.globals = globals;
    entry.version = version_of(globals);
    entry.name = name.ptr();
    entry.module = module;
    entry.members = members;
    entry.members_version = version_of(members);
    entry.value = member;
    return value;
}

namespace {

Body::Function next_body = nullptr, element_body = nullptr;

// The iterator class's slot: next(iterator) of an instance whose class has not
// replaced the step. Its __next__ as the type finds it; the module's body is
// run in place of the call, anything else is called as the generic step calls it.
PyObject* next_step(PyObject* self) {
    return gate<PyObject*>(nullptr, [&]() -> PyObject* {
        PyObject* found = _PyType_Lookup(Py_TYPE(self), "__next__"_name.ptr());
        if (!found) {
            PyErr_Format(PyExc_TypeError, "'%.200s' object is not an iterator", Py_TYPE(self)->tp_name);
            return nullptr;
        }
        nb::object function = nb::borrow(found);  // held while it runs, whatever it does to the class
        // The end is no exception here, as for the interpreter's own iterators.
        if (runs_body(function, next_body))
            return as_body(function, [&] { return element_body(Args(function.ptr(), &self, 1)); }).release().ptr();
        descrgetfunc get = Py_TYPE(found)->tp_descr_get;
        if (!get || PyType_HasFeature(Py_TYPE(found), Py_TPFLAGS_METHOD_DESCRIPTOR))
            return PyObject_CallOneArg(found, self);
        nb::object bound = nb::steal(get(found, self, reinterpret_cast<PyObject*>(Py_TYPE(self))));
        if (!bound.is_valid()) return nullptr;
        return PyObject_CallNoArgs(bound.ptr());
    });
}

}  // namespace

void take_next_step(nb::handle cls, Body::Function next, Body::Function element) {
    if (!PyType_Check(cls.ptr())) throw std::logic_error("no class to step");
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    PyObject* found = _PyType_Lookup(type, "__next__"_name.ptr());
    if (!found || !runs_body(found, next)) throw std::logic_error("no __next__ to step");
    next_body = next;
    element_body = element;
#if TESSAM_ITERATOR_SLOTS
    type->tp_iternext = next_step;
#else
    (void)next_step;  // the interpreter's generic step runs the class's __next__
#endif
}

nb::object bare_instance(nb::handle cls, Body::Function init, nb::object& found) {
    PyObject* callee = cls.ptr();
    // The class call is type's own, and so is the instance's making: object's __new__, no abstract methods.
    if (!PyType_Check(callee) || Py_TYPE(callee)->tp_call != PyType_Type.tp_call) return nb::object();
    auto* type = reinterpret_cast<PyTypeObject*>(callee);
    if (type->tp_new != PyBaseObject_Type.tp_new || (type->tp_flags & Py_TPFLAGS_IS_ABSTRACT)) return nb::object();
    // The __init__ the class call enters, as it finds it through the type's cache.
    PyObject* function = _PyType_Lookup(type, "__init__"_name.ptr());
    if (!function || !runs_body(function, init)) return nb::object();
    found = nb::borrow(function);
    // object's __new__ itself: it also lays out the instance's attributes as the class's instances share them.
    static Once<nb::object> no_arguments;
    const nb::handle nothing = no_arguments.get([] { return owned(PyTuple_New(0)); });
    PyObject* made = type->tp_new(type, nothing.ptr(), nullptr);
    if (!made) throw nb::python_error();
    return nb::steal(made);
}

}  // namespace tessam::entiqa
