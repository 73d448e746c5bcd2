// The fast-path core of the REST client, written against the C API: the text of a memo key's target, the
// instances of the classes whose records a listing makes, the names it reads for each record, and the step of
// its iteration.
//
// Every remembered request makes its memo key from the JSON text of its
// target: the method's name, the client's attributes, the arguments, written
// by the interpreter's json with sorted keys. The writer's objects and calls
// cost some fifteen times what the few hundred characters of the text do,
// twice for a read without params. So the text is written here for a target of
// the values JSON writes as they are: dicts of str keys, lists and tuples,
// str, int, float, bool and None, each of exactly its built-in type. It is
// written character for character as json.dumps with sort_keys writes it
// (", " and ": ", every character outside printable ASCII escaped). Anything
// else leaves the text to json, with its own result or error: a value of
// another type, a subclass, a value met again inside itself, deep nesting, or
// a json module that is not the interpreter's own as it was loaded.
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
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tessam/entiqa/entiqa.hpp"

#include "support/fast_path.hpp"

namespace tessam::entiqa {

namespace {

constexpr int deepest = 32;
constexpr char hex_digits[] = "0123456789abcdef";

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    bool value(PyObject* item, int depth) {
        if (item == Py_None) return put("null");
        if (item == Py_True) return put("true");
        if (item == Py_False) return put("false");
        PyTypeObject* type = Py_TYPE(item);
        if (type == &PyUnicode_Type) return text(item);
        if (type == &PyLong_Type) return integer(item);
        if (type == &PyFloat_Type) return number(item);
        if (depth >= deepest) return false;
        if (type == &PyList_Type || type == &PyTuple_Type) return sequence(item, depth + 1);
        if (type == &PyDict_Type) return mapping(item, depth + 1);
        return false;
    }

private:
    bool put(const char* piece) {
        out_ += piece;
        return true;
    }

    // json's ensure_ascii: printable ASCII as it is, the usual escapes, \uXXXX (a surrogate pair above U+FFFF).
    bool text(PyObject* item) {
        const int kind = PyUnicode_KIND(item);
        const void* data = PyUnicode_DATA(item);
        const Py_ssize_t length = PyUnicode_GET_LENGTH(item);
        out_ += '"';
        for (Py_ssize_t i = 0; i < length; ++i) {
            Py_UCS4 c = PyUnicode_READ(kind, data, i);
            if (c >= ' ' && c <= '~' && c != '\\' && c != '"') {
                // A run of characters written as they are, at once where the text is one byte a character.
                Py_ssize_t end = i + 1;
                while (end < length && (c = PyUnicode_READ(kind, data, end)) >= ' ' && c <= '~' && c != '\\' &&
                       c != '"')
                    ++end;
                if (kind == PyUnicode_1BYTE_KIND) {
                    out_.append(static_cast<const char*>(data) + i, static_cast<std::size_t>(end - i));
                } else {
                    for (Py_ssize_t k = i; k < end; ++k) out_ += static_cast<char>(PyUnicode_READ(kind, data, k));
                }
                i = end - 1;
                continue;
            }
            out_ += '\\';
            switch (c) {
                case '\\': out_ += '\\'; break;
                case '"': out_ += '"'; break;
                case '\b': out_ += 'b'; break;
                case '\f': out_ += 'f'; break;
                case '\n': out_ += 'n'; break;
                case '\r': out_ += 'r'; break;
                case '\t': out_ += 't'; break;
                default:
                    if (c >= 0x10000) {
                        unit(0xD800 + ((c - 0x10000) >> 10));
                        out_ += '\\';
                        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
                    } else {
                        unit(c);
                    }
            }
        }
        out_ += '"';
        return true;
    }

    void unit(Py_UCS4 c) {
        out_ += 'u';
        for (int shift = 12; shift >= 0; shift -= 4) out_ += hex_digits[(c >> shift) & 0xF];
    }

    bool integer(PyObject* item) {
        int overflow = 0;
        const long long small = PyLong_AsLongLongAndOverflow(item, &overflow);
        if (!overflow) {
            out_ += std::to_string(small);
            return true;
        }
        return repr(item);
    }

    // float.__repr__, as json writes a float; the three values that are not finite by json's names.
    bool number(PyObject* item) {
        const double value = PyFloat_AS_DOUBLE(item);
        if (std::isnan(value)) return put("NaN");
        if (std::isinf(value)) return put(value > 0 ? "Infinity" : "-Infinity");
        return repr(item);
    }

    bool repr(PyObject* item) {
        PyObject* written = Py_TYPE(item)->tp_repr(item);
        if (!written) throw nb::python_error();
        nb::object held = nb::steal(written);
        Py_ssize_t size = 0;
        const char* chars = PyUnicode_AsUTF8AndSize(written, &size);
        if (!chars) throw nb::python_error();
        out_.append(chars, static_cast<std::size_t>(size));
        return true;
    }

    bool sequence(PyObject* item, int depth) {
        if (!enter(item)) return false;
        const bool list = PyList_Check(item);
        out_ += '[';
        for (Py_ssize_t i = 0; i < (list ? PyList_GET_SIZE(item) : PyTuple_GET_SIZE(item)); ++i) {
            if (i) out_ += ", ";
            // Held: writing an item runs no code of the list's, but the item is read by index as json reads it.
            nb::object entry = nb::borrow(list ? PyList_GET_ITEM(item, i) : PyTuple_GET_ITEM(item, i));
            if (!value(entry.ptr(), depth)) return false;
        }
        out_ += ']';
        leave();
        return true;
    }

    bool mapping(PyObject* item, int depth) {
        if (!enter(item)) return false;
        std::vector<std::pair<nb::object, nb::object>> items;
        items.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(item)));
        Py_ssize_t position = 0;
        PyObject *key, *entry;
        while (PyDict_Next(item, &position, &key, &entry)) {
            if (!PyUnicode_CheckExact(key)) return false;
            items.emplace_back(nb::borrow(key), nb::borrow(entry));
        }
        // Keys of one dict differ: sorted by their code points, as sorting the items sorts them.
        std::sort(items.begin(), items.end(),
                  [](const auto& x, const auto& y) { return PyUnicode_Compare(x.first.ptr(), y.first.ptr()) < 0; });
        out_ += '{';
        bool first = true;
        for (const auto& [k, v] : items) {
            if (!first) out_ += ", ";
            first = false;
            text(k.ptr());
            out_ += ": ";
            if (!value(v.ptr(), depth)) return false;
        }
        out_ += '}';
        leave();
        return true;
    }

    // A container met again inside itself is json's "Circular reference detected": left to json.
    bool enter(PyObject* item) {
        if (std::find(path_.begin(), path_.end(), item) != path_.end()) return false;
        path_.push_back(item);
        return true;
    }
    void leave() { path_.pop_back(); }

    std::string& out_;
    std::vector<PyObject*> path_;
};

// What json.dumps with sort_keys runs, as it was when this module was loaded:
// the module, its dumps, its encoder class and the string escape the encoder
// uses. The class's version tag is kept too; any change to the class renews it.
struct Json {
    nb::handle module, dumps, encoder, escape;
    unsigned int encoder_version;
};

PyObject* member(nb::handle module, nb::handle name) {
    PyObject* namespace_ = PyModule_Check(module.ptr()) ? PyModule_GetDict(module.ptr()) : nullptr;
    PyObject* found = namespace_ ? PyDict_GetItemWithError(namespace_, name.ptr()) : nullptr;
    if (!found && PyErr_Occurred()) throw nb::python_error();
    return found;
}

const Json& loaded_json() {
    static const Json json = [] {
        nb::object module = nb::module_::import_("json");
        nb::object encoder = module.attr("JSONEncoder"_name);
        auto* type = reinterpret_cast<PyTypeObject*>(encoder.ptr());
        (void)_PyType_Lookup(type, "encode"_name.ptr());  // gives the class a version tag if it has none
        nb::object escape = nb::module_::import_("json.encoder").attr("encode_basestring_ascii"_name);
        return Json{kept(module), kept(module.attr("dumps"_name)), kept(encoder), kept(escape),
                    tessam_type_tag(type)};
    }();
    return json;
}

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
    PyObject* found = _PyType_Lookup(Py_TYPE(self), "__next__"_name.ptr());
    if (!found) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object is not an iterator", Py_TYPE(self)->tp_name);
        return nullptr;
    }
    try {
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
    } catch (nb::python_error& error) {
        error.restore();
        return nullptr;
    }
}

}  // namespace

void take_next_step(nb::handle cls, Body::Function next, Body::Function element) {
    if (!PyType_Check(cls.ptr())) throw std::logic_error("no class to step");
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    PyObject* found = _PyType_Lookup(type, "__next__"_name.ptr());
    if (!found || !runs_body(found, next)) throw std::logic_error("no __next__ to step");
    next_body = next;
    element_body = element;
    type->tp_iternext = next_step;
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
    static const nb::handle nothing = kept(nb::steal(PyTuple_New(0)));
    PyObject* made = type->tp_new(type, nothing.ptr(), nullptr);
    if (!made) throw nb::python_error();
    return nb::steal(made);
}

bool interpreters_json(nb::handle json) {
    const Json& loaded = loaded_json();
    if (!json.is(loaded.module) || !loaded.encoder_version) return false;
    if (member(json, "dumps"_name) != loaded.dumps.ptr() || member(json, "JSONEncoder"_name) != loaded.encoder.ptr())
        return false;
    auto* type = reinterpret_cast<PyTypeObject*>(loaded.encoder.ptr());
    if (!tessam_type_tag_holds(type, loaded.encoder_version)) return false;
    PyObject* encoder_module = member(json, "encoder"_name);
    return encoder_module && member(nb::handle(encoder_module), "encode_basestring_ascii"_name) == loaded.escape.ptr();
}

bool sorted_json_text(nb::handle value, std::string& text) {
    text.clear();
    text.reserve(512);
    Writer writer(text);
    return writer.value(value.ptr(), 0);
}

}  // namespace tessam::entiqa
