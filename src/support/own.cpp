// Short roads to methods and attributes; each step is one the interpreter's
// lookup takes.
#include "support/own.hpp"

#include "support/python.hpp"

namespace tessam {

namespace {

DirectRoads roads;

nb::object owned(PyObject* value) {
    if (!value) throw nb::python_error();
    return nb::steal(value);
}

// The instance dict, when the type keeps it at a fixed place (subclasses of
// OrderedDict, exceptions, int, tuple) and the name is no data descriptor; else
// null. Inline attributes (3.11's plain class) stay with the generic protocol:
// the C API would turn them into a dict, costing memory.
PyObject* plain_dict(PyObject* self, PyTypeObject* type, PyObject* name) {
    if ((type->tp_flags & Py_TPFLAGS_MANAGED_DICT) || type->tp_dictoffset == 0 || !PyUnicode_CheckExact(name))
        return nullptr;
    // The type's cache is keyed by its version tag, which any change of the
    // class, a base, or the base order renews.
    PyObject* descriptor = _PyType_Lookup(type, name);
    if (descriptor && Py_TYPE(descriptor)->tp_descr_set) return nullptr;
    PyObject** slot = _PyObject_GetDictPtr(self);  // no conversion for a dict at a fixed place
    return slot ? *slot : nullptr;
}

PyObject* interned_text(const char* text) {
    PyObject* made = PyUnicode_InternFromString(text);
    if (!made) throw nb::python_error();
    return made;  // kept for the process
}

PyObject* get_name() {
    static PyObject* const name = interned_text("__get__");
    return name;
}

// The enum module's `Enum.value` as the module made it, and its class's
// __get__, both kept for the process; none where they are not what the enum
// module of this interpreter makes (then every read takes the generic road).
struct StockEnumValue {
    PyObject* descriptor = nullptr;
    PyObject* get = nullptr;
};

const StockEnumValue& stock_enum_value() {
    static const StockEnumValue stock = [] {
        StockEnumValue found;
        try {
            nb::object enumeration = nb::module_::import_("enum");
            nb::object descriptor = nb::borrow(enumeration.attr("Enum").attr("__dict__")["value"]);
            nb::object fget = nb::getattr(descriptor, "fget", nb::none());
            const bool stock_kind = descriptor.type().is(enumeration.attr("property")) &&
                                    nb::getattr(fget, "__module__", nb::none()).equal(nb::str("enum")) &&
                                    nb::getattr(fget, "__qualname__", nb::none()).equal(nb::str("Enum.value"));
            PyObject* get = _PyType_Lookup(Py_TYPE(descriptor.ptr()), get_name());
            if (stock_kind && get) {
                found.descriptor = descriptor.release().ptr();
                found.get = Py_NewRef(get);
            }
        } catch (nb::python_error&) {
            // No such enum module: the generic road.
        }
        return found;
    }();
    return stock;
}

}  // namespace

const DirectRoads& direct_roads() noexcept { return roads; }

nb::object enum_value(nb::handle member) {
    static PyObject* const value = interned_text("value");
    static PyObject* const own_value = interned_text("_value_");
    const StockEnumValue& stock = stock_enum_value();
    PyTypeObject* type = Py_TYPE(member.ptr());
    // The lookups go through the interpreter's per-type cache: a class change anywhere on the way is seen.
    if (stock.descriptor && type->tp_getattro == PyObject_GenericGetAttr &&
        _PyType_Lookup(type, value) == stock.descriptor &&
        _PyType_Lookup(Py_TYPE(stock.descriptor), get_name()) == stock.get)
        return get_own(member, nb::handle(own_value));
    return owned(PyObject_GetAttr(member.ptr(), value));
}

Method::Method(nb::handle self, nb::handle name) : self_(self) {
    PyObject* found = nullptr;
    unbound_ = _PyObject_GetMethod(self.ptr(), name.ptr(), &found) == 1;
    found_ = owned(found);
}

bool Method::runs(Body::Function body) const noexcept { return unbound_ && runs_body(found_, body); }

nb::object Method::call(PyObject** with_self, std::size_t count) const {
    if (unbound_ && is_compiled_function(found_)) {
        ++roads.calls;
        return detail::call_compiled(found_, with_self + 1, count + 1);
    }
    // An override, a patched method, an instance's own callable: the app's
    // code, run as such inside a walk that paused the collector.
    auto generic = [&] {
        return unbound_ ? owned(PyObject_Vectorcall(found_.ptr(), with_self + 1,
                                                    (count + 1) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr))
                        : owned(PyObject_Vectorcall(found_.ptr(), with_self + 2,
                                                    count | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    };
    if (detail::shared_pauses().held == 0 || !may_run_app_code(found_)) return generic();
    return run_app_code(generic);
}

nb::object get_own(nb::handle self, nb::handle name) {
    PyObject* o = self.ptr();
    PyTypeObject* type = Py_TYPE(o);
    if (type->tp_getattro != PyObject_GenericGetAttr) return owned(PyObject_GetAttr(o, name.ptr()));
    if (PyObject* dict = plain_dict(o, type, name.ptr())) {
        // Held, as the interpreter holds it: a non-string key's comparison may
        // replace the dict.
        nb::object held = nb::borrow(dict);
        if (PyObject* value = PyDict_GetItemWithError(dict, name.ptr())) {
            ++roads.reads;
            return nb::borrow(value);
        }
        if (PyErr_Occurred()) throw nb::python_error();
    }
    // A method, class attribute, inline attribute, or the AttributeError. The
    // generic read checks the dict again, which only a dict-replacing key
    // comparison could change.
    return owned(PyObject_GenericGetAttr(o, name.ptr()));
}

void set_own(nb::handle self, nb::handle name, nb::handle value) {
    PyObject* o = self.ptr();
    PyTypeObject* type = Py_TYPE(o);
    int status;
    if (type->tp_setattro != PyObject_GenericSetAttr) {
        status = PyObject_SetAttr(o, name.ptr(), value.ptr());
    } else if (PyObject* dict = plain_dict(o, type, name.ptr())) {
        nb::object held = nb::borrow(dict);  // as in get_own
        status = PyDict_SetItem(dict, name.ptr(), value.ptr());
        if (status == 0) ++roads.stores;
    } else {
        // Also the first store into an object without a dict: the generic
        // protocol makes the one the type wants.
        status = PyObject_GenericSetAttr(o, name.ptr(), value.ptr());
    }
    if (status < 0) throw nb::python_error();
}

}  // namespace tessam
