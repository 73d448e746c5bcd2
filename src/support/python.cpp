// Small Python operations of bodies, with the interpreter's own errors.
#include "support/python.hpp"

#include "support/internals.h"
#include "support/own.hpp"

#include <nanobind/stl/string.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessam {

namespace {

// Found by the C string's address (literals have one each), then by text. A
// slot whose address now holds another text is refilled. Never released: a
// release at exit would come after the interpreter.
class InternedStrings {
public:
    PyObject* get(const char* name) {
        Slot& slot = slots_[(reinterpret_cast<std::uintptr_t>(name) * 0x9E3779B97F4A7C15ull) >> (64 - bits)];
        if (slot.address == name && std::strcmp(slot.text, name) == 0) return slot.value;
        auto found = by_text_.find(name);
        if (found == by_text_.end()) {
            PyObject* value = PyUnicode_InternFromString(name);
            if (!value) return nullptr;
            found = by_text_.emplace(name, value).first;
        }
        slot = Slot{name, found->first.c_str(), found->second};
        return found->second;
    }

private:
    static constexpr int bits = 10;
    struct Slot {
        const char* address = nullptr;
        const char* text = nullptr;
        PyObject* value = nullptr;
    };
    Slot slots_[1 << bits];
    std::unordered_map<std::string, PyObject*> by_text_;
};

}  // namespace

nb::object interned(const char* name) {
    static InternedStrings* strings = new InternedStrings;  // never destroyed, see above
    PyObject* value = strings->get(name);
    if (!value) throw nb::python_error();
    return nb::borrow(value);
}

nb::handle kept(nb::object value) noexcept { return value.release(); }

namespace {

// The floor of this thread's stack (see stack_floor), or no_floor with
// MemoryError set when the thread library could not allocate what it reads.
std::uintptr_t find_stack_floor() noexcept {
    // Room for one level, which may call an app's code, and for raising the
    // error and unwinding: 64 KiB, or a quarter of a stack of less than 256 KiB.
    constexpr std::size_t margin = 64 * 1024;
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    void* low = nullptr;
    std::size_t size = 0;
    pthread_attr_t attributes;
    if (const int failed = pthread_getattr_np(pthread_self(), &attributes); failed == 0) {
        if (pthread_attr_getstack(&attributes, &low, &size) != 0) low = nullptr;
        pthread_attr_destroy(&attributes);
    } else if (failed == ENOMEM) {
        PyErr_NoMemory();
        return detail::no_floor;
    }
    const auto end = reinterpret_cast<std::uintptr_t>(low);
    // A stack the thread library cannot tell (the main thread without /proc)
    // is taken to hold a quarter of a megabyte more than it already holds.
    if (!low || here <= end || here - end > size) return here > (256 << 10) ? here - (256 << 10) : 1;
    return end + std::min(margin, size / 4);
}

void forget_pause(void* pause) { delete static_cast<detail::CollectorPause*>(pause); }

// What every module shares, made by the body of the first module that runs
// and kept in the interpreter's state dict: the count of pauses held, the key
// to each thread's own pause and the key to each thread's stack floor.
struct Shared {
    detail::Pauses pauses;
    pthread_key_t pause_key;
    pthread_key_t floor_key;
};
constexpr const char* shared_name = "tessam.support.threads.1";
Shared* shared = nullptr;  // found by this module's ready_thread(), before its body runs

// Makes what the modules share: null with the error set.
Shared* make_shared() noexcept {
    auto* made = new (std::nothrow) Shared;  // never released: it serves until the process ends
    if (!made) {
        PyErr_NoMemory();
        return nullptr;
    }
    int refused = pthread_key_create(&made->pause_key, forget_pause);
    if (!refused && (refused = pthread_key_create(&made->floor_key, nullptr)) != 0) pthread_key_delete(made->pause_key);
    if (!refused) return made;
    delete made;
    if (refused == ENOMEM) PyErr_NoMemory();
    else PyErr_SetString(PyExc_RuntimeError, "no thread-specific key is left for the compiled modules");
    return nullptr;
}

void forget_shared(Shared* made) noexcept {
    pthread_key_delete(made->pause_key);
    pthread_key_delete(made->floor_key);
    delete made;
}

// Finds what the modules share, or makes it; false with the error set.
bool find_shared() noexcept {
    PyObject* dict = PyInterpreterState_GetDict(PyInterpreterState_Get());
    if (!dict) {
        PyErr_NoMemory();  // the interpreter could not make it
        return false;
    }
    nb::object name = nb::steal(PyUnicode_FromString(shared_name));
    if (!name.is_valid()) return false;
    if (PyObject* kept = PyDict_GetItemWithError(dict, name.ptr())) {
        shared = static_cast<Shared*>(PyCapsule_GetPointer(kept, shared_name));
        return shared != nullptr;
    }
    if (PyErr_Occurred()) return false;
    Shared* made = make_shared();
    if (!made) return false;
    nb::object capsule = nb::steal(PyCapsule_New(made, shared_name, nullptr));
    if (!capsule.is_valid() || PyDict_SetItem(dict, name.ptr(), capsule.ptr()) < 0) {
        forget_shared(made);
        return false;
    }
    shared = made;
    return true;
}

// A class that type's own call makes: object's (or a built-in base's) __new__
// and a compiled or built-in __init__.
bool own_construction(PyTypeObject* type) noexcept {
    if (Py_TYPE(type)->tp_call != PyType_Type.tp_call) return false;
    PyObject* make = _PyType_Lookup(type, "__new__"_name.ptr());
    PyObject* init = _PyType_Lookup(type, "__init__"_name.ptr());
    return (!make || PyCFunction_Check(make)) &&
           (!init || Py_IS_TYPE(init, &PyWrapperDescr_Type) || is_compiled_function(init));
}

}  // namespace

bool detail::ready_thread() noexcept {
    if (!shared && !find_shared()) return false;
    pauses = &shared->pauses;
    floor_key = shared->floor_key;
    return stack_floor() != no_floor;
}

std::uintptr_t detail::first_level_of_thread() noexcept {
    // The C++ runtime keeps a thread's exceptions in flight in thread-local
    // storage of its own, allocated at the thread's first exception; the C
    // library ends the process when it cannot allocate it. It is touched here,
    // once the room for it is known to be there, so that a thread's first
    // exception, a std::bad_alloc as likely as any, is thrown as any other.
    void* room = std::malloc(16 << 10);
    if (!room) {
        PyErr_NoMemory();
        return no_floor;
    }
    asm volatile("" : : "r"(room) : "memory");  // allocated indeed, not optimised away
    std::free(room);
    const int in_flight = std::uncaught_exceptions();
    asm volatile("" : : "r"(in_flight));
    const std::uintptr_t floor = find_stack_floor();
    // A thread without room for the value (a key past the first few, whose
    // block is allocated) finds the floor again at its next level.
    if (floor != no_floor) pthread_setspecific(floor_key, reinterpret_cast<void*>(floor));
    return floor;
}

detail::CollectorPause& detail::collector_pause() {
    const pthread_key_t key = shared->pause_key;
    void* pause = pthread_getspecific(key);
    if (!pause) {
        auto made = std::make_unique<CollectorPause>();
        if (pthread_setspecific(key, made.get()) != 0) throw std::bad_alloc();
        pause = made.release();
    }
    return *static_cast<CollectorPause*>(pause);
}

bool may_run_app_code(nb::handle callee) noexcept {
    PyObject* function = callee.ptr();
    if (PyMethod_Check(function)) function = PyMethod_GET_FUNCTION(function);
    if (PyFunction_Check(function)) return true;
    PyTypeObject* type = Py_TYPE(function);
    if (type == &PyMethodDescr_Type || type == &PyWrapperDescr_Type || type == &PyClassMethodDescr_Type ||
        PyCFunction_Check(function) || is_compiled_function(function))
        return false;
    if (PyType_Check(function)) return !own_construction(reinterpret_cast<PyTypeObject*>(function));
    return true;
}

void detail::refuse_level(std::uintptr_t floor, const char* where) noexcept {
    if (floor != no_floor) PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s", where);
}

double real_number(nb::handle value) {
    const double result = PyFloat_AsDouble(value.ptr());
    if (result == -1.0 && PyErr_Occurred()) throw nb::python_error();
    return result;
}

double to_float(nb::handle value) {
    if (PyFloat_CheckExact(value.ptr())) return PyFloat_AS_DOUBLE(value.ptr());
    PyObject* converted = PyNumber_Float(value.ptr());
    if (!converted) throw nb::python_error();
    const double result = PyFloat_AS_DOUBLE(converted);
    Py_DECREF(converted);
    return result;
}

long long to_long_long(nb::handle value) {
    if (PyLong_CheckExact(value.ptr())) {
        // An int is its own index: no __index__ to ask.
        const long long result = PyLong_AsLongLong(value.ptr());
        if (result == -1 && PyErr_Occurred()) throw nb::python_error();
        return result;
    }
    PyObject* index = PyNumber_Index(value.ptr());
    if (!index) throw nb::python_error();
    const long long result = PyLong_AsLongLong(index);
    Py_DECREF(index);
    if (result == -1 && PyErr_Occurred()) throw nb::python_error();
    return result;
}

std::string to_utf8(nb::handle value) {
    nb::object text = nb::str(value);
    Py_ssize_t size = 0;
    if (const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size)) return std::string(data, size);
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw nb::python_error();
    PyErr_Clear();
    PyObject* bytes = PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogatepass");
    if (!bytes) throw nb::python_error();
    std::string result(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return result;
}

nb::str from_utf8(std::string_view text) {
    PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogatepass");
    if (!decoded) throw nb::python_error();
    return nb::steal<nb::str>(decoded);
}

bool truthy(nb::handle value) {
    const int result = PyObject_IsTrue(value.ptr());
    if (result < 0) throw nb::python_error();
    return result != 0;
}

nb::str type_name_of(nb::handle value) { return nb::str(Py_TYPE(value.ptr())->tp_name); }

bool contains(nb::handle container, nb::handle item) {
    const int found = PySequence_Contains(container.ptr(), item.ptr());
    if (found < 0) throw nb::python_error();
    return found != 0;
}

bool contains(nb::handle container, const char* item) { return contains(container, interned(item)); }

nb::object equal_to(nb::handle left, nb::handle right) {
    PyObject* result = PyObject_RichCompare(left.ptr(), right.ptr(), Py_EQ);
    if (!result) throw nb::python_error();
    return nb::steal(result);
}

nb::object detail::plain_message(const char* pattern, std::span<const nb::handle> values) {
    // The pieces of the pattern between its placeholders: only `{}`, no braces of another kind, ASCII.
    std::size_t placeholders = 0, fixed = 0;
    for (const char* c = pattern; *c; ++c) {
        if (*c == '{') {
            if (c[1] != '}') return nb::object();
            ++placeholders;
            ++c;
        } else if (*c == '}' || static_cast<unsigned char>(*c) >= 0x80) {
            return nb::object();
        } else {
            ++fixed;
        }
    }
    if (placeholders != values.size() || placeholders > 8) return nb::object();
    // For these types str() is what format() with no spec gives.
    nb::object texts[8];
    Py_ssize_t length = static_cast<Py_ssize_t>(fixed);
    Py_UCS4 widest = 0x7f;
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyObject* value = values[i].ptr();
        PyTypeObject* type = Py_TYPE(value);
        if (type == &PyUnicode_Type) texts[i] = nb::borrow(value);
        else if (type == &PyLong_Type || type == &PyFloat_Type || type == &PyBool_Type || value == Py_None)
            texts[i] = nb::steal(PyObject_Str(value));
        else return nb::object();
        if (!texts[i].is_valid()) throw nb::python_error();
        length += PyUnicode_GET_LENGTH(texts[i].ptr());
        widest = std::max(widest, PyUnicode_MAX_CHAR_VALUE(texts[i].ptr()));
    }
    PyObject* made = PyUnicode_New(length, widest);
    if (!made) throw nb::python_error();
    nb::object result = nb::steal(made);
    Py_ssize_t at = 0;
    std::size_t next = 0;
    for (const char* c = pattern; *c; ++c) {
        if (*c == '{') {
            const Py_ssize_t size = PyUnicode_GET_LENGTH(texts[next].ptr());
            if (PyUnicode_CopyCharacters(made, at, texts[next].ptr(), 0, size) < 0) throw nb::python_error();
            at += size;
            ++next;
            ++c;
        } else {
            PyUnicode_WRITE(PyUnicode_KIND(made), PyUnicode_DATA(made), at++, static_cast<Py_UCS4>(*c));
        }
    }
    return result;
}

nb::object find_item(nb::handle container, nb::handle key) {
    // A dict of its own type has no __missing__: a lookup gives what the subscript gives, without a KeyError made.
    if (PyDict_CheckExact(container.ptr())) {
        if (PyObject* value = PyDict_GetItemWithError(container.ptr(), key.ptr())) return nb::borrow(value);
        if (PyErr_Occurred()) throw nb::python_error();
        return nb::object();
    }
    PyObject* value = PyObject_GetItem(container.ptr(), key.ptr());
    if (value) return nb::steal(value);
    if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw nb::python_error();
    PyErr_Clear();
    return nb::object();
}

nb::object find_item(nb::handle container, const char* key) { return find_item(container, interned(key)); }

nb::iterator iterate(nb::handle value, std::string_view message) {
    PyObject* iterator = PyObject_GetIter(value.ptr());
    if (iterator) return nb::steal<nb::iterator>(iterator);
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw nb::python_error();
    PyErr_Clear();
    raise_from_none(nb::handle(PyExc_TypeError)(from_utf8(message)));
}

nb::object next_item(nb::handle iterator) {
    PyObject* next = PyIter_Next(iterator.ptr());
    if (next) return nb::steal(next);
    if (PyErr_Occurred()) throw nb::python_error();
    return nb::object();
}

std::vector<nb::object> unpack(nb::handle value, std::size_t count) {
    // A tuple or list of its own type is iterated over its items as they are.
    PyObject* raw = value.ptr();
    if ((PyTuple_CheckExact(raw) && static_cast<std::size_t>(PyTuple_GET_SIZE(raw)) == count) ||
        (PyList_CheckExact(raw) && static_cast<std::size_t>(PyList_GET_SIZE(raw)) == count)) {
        std::vector<nb::object> found;
        found.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            found.push_back(nb::borrow(PyTuple_CheckExact(raw) ? PyTuple_GET_ITEM(raw, i) : PyList_GET_ITEM(raw, i)));
        return found;
    }
    PyObject* iterator = PyObject_GetIter(value.ptr());
    if (!iterator) {
        if (PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Clear();
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(value.ptr())->tp_name);
        }
        throw nb::python_error();
    }
    nb::object items = nb::steal(iterator);
    std::vector<nb::object> found;
    while (found.size() <= count) {
        PyObject* next = PyIter_Next(items.ptr());
        if (!next) break;
        if (found.size() == count) {
            Py_DECREF(next);
            PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zu)", count);
            throw nb::python_error();
        }
        found.push_back(nb::steal(next));
    }
    if (PyErr_Occurred()) throw nb::python_error();
    if (found.size() < count) {
        PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected %zu, got %zu)", count, found.size());
        throw nb::python_error();
    }
    return found;
}

std::pair<nb::object, nb::object> unpack_pair(nb::handle value) {
    // A pair as a plain tuple (the items of a dict, for one) is taken apart as
    // the interpreter takes it, without an iterator.
    PyObject* raw = value.ptr();
    if (PyTuple_CheckExact(raw) && PyTuple_GET_SIZE(raw) == 2)
        return {nb::borrow(PyTuple_GET_ITEM(raw, 0)), nb::borrow(PyTuple_GET_ITEM(raw, 1))};
    std::vector<nb::object> items = unpack(value, 2);
    return {items[0], items[1]};
}

nb::object import_from_list(nb::handle globals, const char* module, const std::vector<const char*>& names,
                            int level) {
    nb::list fromlist;
    for (const char* name : names) fromlist.append(nb::str(name));
    nb::object modname = nb::str(module);
    PyObject* imported = PyImport_ImportModuleLevelObject(modname.ptr(), globals.ptr(), nullptr, fromlist.ptr(), level);
    if (!imported) throw nb::python_error();
    return nb::steal(imported);
}

nb::object imported_name(nb::handle source, const char* name) {
    PyObject* value = PyObject_GetAttrString(source.ptr(), name);
    if (value) return nb::steal(value);
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw nb::python_error();
    PyErr_Clear();
    nb::object full = nb::getattr(source, "__name__", nb::str("<unknown module name>"));
    nb::object path = nb::getattr(source, "__file__", nb::none());
    nb::object message = nb::steal(
        path.is_none() ? PyUnicode_FromFormat("cannot import name '%s' from '%S' (unknown location)", name, full.ptr())
                       : PyUnicode_FromFormat("cannot import name '%s' from '%S' (%S)", name, full.ptr(), path.ptr()));
    PyErr_SetImportError(message.ptr(), full.ptr(), path.ptr());
    throw nb::python_error();
}

namespace {

// The absolute name of a module imported with `level` dots from the module
// whose namespace is `globals`, as the interpreter's import resolves it. Only
// where that goes plainly: `__package__` a non-empty str equal to
// `__spec__.parent`, with enough dots. Null otherwise (the import then
// resolves it, with its errors and warnings). Each name is made once per
// package, spec, level and module. The spec's parent is a property of its
// name and search locations: it is read again when either of them, or the
// spec's class, has changed.
nb::object absolute_name(nb::handle globals, const char* module, int level) {
    if (level == 0) return interned(module);
    if (!PyDict_CheckExact(globals.ptr())) return nb::object();
    PyObject* package = PyDict_GetItemWithError(globals.ptr(), "__package__"_name.ptr());
    PyObject* spec = package ? PyDict_GetItemWithError(globals.ptr(), "__spec__"_name.ptr()) : nullptr;
    if (!spec || spec == Py_None || !PyUnicode_CheckExact(package) || PyUnicode_GET_LENGTH(package) == 0) {
        PyErr_Clear();
        return nb::object();
    }
    // Held: a spec's attributes may be properties, whose code may rebind the module's names.
    nb::object held_package = nb::borrow(package), held_spec = nb::borrow(spec);
    nb::object name, locations;
    try {
        name = get_own(spec, "name"_name);
        locations = get_own(spec, "submodule_search_locations"_name);
    } catch (nb::python_error&) {
        return nb::object();  // a spec of another kind: the import reads it
    }
    PyTypeObject* spec_type = Py_TYPE(spec);
    struct Resolved {
        PyObject *package, *spec, *name, *locations;
        unsigned int spec_version;
        int level;
        std::string module;
        PyObject* absolute;
    };
    static auto* resolved = new std::vector<Resolved>();  // kept for the process, with what they hold
    for (const Resolved& r : *resolved)
        if (r.package == package && r.spec == spec && r.level == level && r.module == module && r.name == name.ptr() &&
            r.locations == locations.ptr() && tessam_type_tag_holds(spec_type, r.spec_version))
            return nb::borrow(r.absolute);
    PyObject* parent = nullptr;
    if (_PyObject_LookupAttr(spec, "parent"_name.ptr(), &parent) < 0) PyErr_Clear();
    nb::object held = nb::steal(parent);
    if (!parent || !PyUnicode_CheckExact(parent) || PyUnicode_Compare(parent, package) != 0) {
        PyErr_Clear();
        return nb::object();
    }
    Py_ssize_t last_dot = PyUnicode_GET_LENGTH(package);
    for (int up = 1; up < level; ++up) {
        last_dot = PyUnicode_FindChar(package, '.', 0, last_dot, -1);
        if (last_dot < 0) {
            PyErr_Clear();
            return nb::object();
        }
    }
    nb::object base = nb::steal(PyUnicode_Substring(package, 0, last_dot));
    if (!base.is_valid()) throw nb::python_error();
    nb::object absolute = *module ? nb::object(base + nb::str(".") + nb::str(module)) : base;
    PyObject* made = absolute.release().ptr();
    PyUnicode_InternInPlace(&made);
    (void)_PyType_Lookup(spec_type, "parent"_name.ptr());  // gives the spec's class a tag when it has none
    if (const unsigned int tag = tessam_type_tag(spec_type))
        resolved->push_back({Py_NewRef(package), Py_NewRef(spec), name.release().ptr(), locations.release().ptr(),
                             tag, level, module, Py_NewRef(made)});
    return nb::steal(made);
}

// A module's attribute as the import reads it, for a module of the module
// type itself without a __getattr__. It is the entry of its namespace (no
// descriptor of the module type has the name); a missing one makes no
// AttributeError to drop. Null for a missing name; -1 for a module
// that is read otherwise.
int module_member(PyObject* module, PyObject* name, PyObject** value) {
    if (!PyModule_CheckExact(module)) return -1;
    PyObject* namespace_ = PyModule_GetDict(module);
    if (!namespace_ || _PyType_Lookup(&PyModule_Type, name)) return -1;
    *value = PyDict_GetItemWithError(namespace_, name);
    if (*value) return 1;
    if (PyErr_Occurred()) return -1;
    PyObject* hook = PyDict_GetItemWithError(namespace_, "__getattr__"_name.ptr());
    return hook || PyErr_Occurred() ? -1 : 0;
}

// What `from <module> import <names>` gives for a module that is loaded, done
// loading, and no package (a package's from-list may need importing): the
// names read as the import reads them. Null when the import has more to do,
// or a name is missing: then the import runs, and raises what it raises.
std::optional<std::vector<nb::object>> loaded_names(nb::handle globals, const char* module,
                                                    const std::vector<const char*>& names, int level) {
    nb::object absolute = absolute_name(globals, module, level);
    if (!absolute.is_valid()) return std::nullopt;
    // sys.modules' entry, once it is done loading (the lookup waits for a module another thread is loading).
    PyObject* found = PyImport_GetModule(absolute.ptr());
    if (!found) {
        PyErr_Clear();
        return std::nullopt;
    }
    nb::object source = nb::steal(found);
    if (found == Py_None) return std::nullopt;
    PyObject* path = nullptr;
    if (module_member(found, "__path__"_name.ptr(), &path) != 0) {
        PyErr_Clear();
        return std::nullopt;
    }
    std::vector<nb::object> values;
    for (const char* name : names) {
        PyObject* value = nullptr;
        if (module_member(found, interned(name).ptr(), &value) <= 0) {
            PyErr_Clear();
            return std::nullopt;
        }
        values.push_back(nb::borrow(value));
    }
    return values;
}

}  // namespace

std::vector<nb::object> import_names(nb::handle globals, const char* module, const std::vector<const char*>& names,
                                     int level) {
    if (std::optional<std::vector<nb::object>> values = loaded_names(globals, module, names, level)) return *values;
    nb::object source = import_from_list(globals, module, names, level);
    std::vector<nb::object> found;
    for (const char* name : names) found.push_back(imported_name(source, name));
    return found;
}

nb::object read_from_start(nb::handle stream) {
    nb::object position = stream.attr("tell"_name)();
    stream.attr("seek"_name)(0);
    nb::object data = stream.attr("read"_name)();
    stream.attr("seek"_name)(position);
    return data;
}

namespace {
// The whitespace of bytes.split(): what wraps base64 text in lines.
constexpr bool ascii_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the text may hold whitespace. ASCII whitespace is at most ' ' and
// base64 is above it, so one branch-free pass for the smallest byte clears
// megabytes at memory speed. Only a failing text is searched further.
bool may_hold_spaces(std::string_view text) noexcept {
    unsigned char smallest = 0xFF;
    for (char c : text) smallest = std::min(smallest, static_cast<unsigned char>(c));
    return smallest <= static_cast<unsigned char>(' ');
}

// The text without its ASCII whitespace, or nothing when it has none.
std::optional<std::string> without_spaces(std::string_view text) {
    if (!may_hold_spaces(text)) return std::nullopt;
    auto first = std::find_if(text.begin(), text.end(), ascii_space);
    if (first == text.end()) return std::nullopt;
    std::string kept(text.begin(), first);
    kept.reserve(text.size());
    std::copy_if(first, text.end(), std::back_inserter(kept), [](char c) { return !ascii_space(c); });
    return kept;
}
}  // namespace

nb::object decode_base64(nb::handle base64, nb::handle value) {
    nb::object text = nb::borrow(value);
    PyObject* raw = value.ptr();
    if (PyUnicode_Check(raw) && !PyUnicode_IS_ASCII(raw)) {
        // A character outside ASCII is one outside the alphabet like any
        // other: the decoder reads the text's UTF-8 and refuses it with its
        // binascii.Error (a str would be its plain ValueError).
        PyObject* encoded = PyUnicode_AsEncodedString(raw, "utf-8", "surrogatepass");
        if (!encoded) throw nb::python_error();
        text = nb::steal(encoded);
        raw = encoded;
    }
    if (PyUnicode_Check(raw)) {
        std::string_view chars(static_cast<const char*>(PyUnicode_DATA(raw)),
                               static_cast<std::size_t>(PyUnicode_GET_LENGTH(raw)));
        if (std::optional<std::string> kept = without_spaces(chars)) {
            PyObject* made = PyUnicode_FromStringAndSize(kept->data(), static_cast<Py_ssize_t>(kept->size()));
            if (!made) throw nb::python_error();
            text = nb::steal(made);
        }
    } else if (PyObject_CheckBuffer(raw)) {
        Py_buffer view;
        if (PyObject_GetBuffer(raw, &view, PyBUF_SIMPLE) == 0) {
            std::optional<std::string> kept =
                without_spaces({static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len)});
            PyBuffer_Release(&view);
            if (kept) text = nb::bytes(kept->data(), kept->size());
        } else {
            PyErr_Clear();  // a buffer of another shape: the decoder says what it makes of it
        }
    }
    return base64.attr("b64decode"_name)(text, nb::arg("validate") = true);
}

namespace {

// Whether `function` is a function of the module of namespace `names`, of that name.
bool function_of(PyObject* function, PyObject* names, const char* name) {
    if (!function || !PyFunction_Check(function) || PyFunction_GET_GLOBALS(function) != names) return false;
    auto* code = reinterpret_cast<PyCodeObject*>(PyFunction_GET_CODE(function));
    return PyUnicode_CompareWithASCIIString(code->co_name, name) == 0;
}

// Whether b64encode(s) of the module `base64` is the standard library's: its
// own function, altchars None by default, over binascii's own b2a_base64.
bool encodes_as_loaded(PyObject* base64) {
    if (!PyModule_Check(base64)) return false;
    PyObject* names = PyModule_GetDict(base64);
    PyObject* encode = PyDict_GetItemWithError(names, "b64encode"_name.ptr());
    if (!function_of(encode, names, "b64encode")) return false;
    PyObject* defaults = PyFunction_GET_DEFAULTS(encode);
    if (!defaults || !PyTuple_CheckExact(defaults) || PyTuple_GET_SIZE(defaults) != 1 ||
        PyTuple_GET_ITEM(defaults, 0) != Py_None || PyFunction_GET_KW_DEFAULTS(encode))
        return false;
    PyObject* binascii = PyDict_GetItemWithError(names, "binascii"_name.ptr());
    if (!binascii || !PyModule_Check(binascii)) return false;
    PyObject* b2a = PyDict_GetItemWithError(PyModule_GetDict(binascii), "b2a_base64"_name.ptr());
    return b2a && PyCFunction_Check(b2a) && PyCFunction_GET_SELF(b2a) == binascii &&
           std::strcmp(reinterpret_cast<PyCFunctionObject*>(b2a)->m_ml->ml_name, "b2a_base64") == 0;
}

constexpr char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The base64 of `size` bytes into `out`, which holds 4 * ceil(size / 3) characters.
void write_base64(const unsigned char* in, std::size_t size, unsigned char* out) {
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3, out += 4) {
        const std::uint32_t bits = std::uint32_t(in[i]) << 16 | std::uint32_t(in[i + 1]) << 8 | in[i + 2];
        out[0] = base64_alphabet[bits >> 18];
        out[1] = base64_alphabet[(bits >> 12) & 63];
        out[2] = base64_alphabet[(bits >> 6) & 63];
        out[3] = base64_alphabet[bits & 63];
    }
    if (i == size) return;
    const bool two = i + 2 == size;
    const std::uint32_t bits = std::uint32_t(in[i]) << 16 | (two ? std::uint32_t(in[i + 1]) << 8 : 0);
    out[0] = base64_alphabet[bits >> 18];
    out[1] = base64_alphabet[(bits >> 12) & 63];
    out[2] = two ? base64_alphabet[(bits >> 6) & 63] : '=';
    out[3] = '=';
}

}  // namespace

nb::object encode_base64_text(nb::handle base64, nb::handle text) {
    PyObject* raw = text.ptr();
    if (PyUnicode_CheckExact(raw) && encodes_as_loaded(base64.ptr())) {
        // An ASCII text is its own UTF-8; any other is encoded once, and one
        // that does not encode (a lone surrogate) is the calls' to refuse.
        nb::object utf8;
        const unsigned char* bytes = nullptr;
        std::size_t size = 0;
        if (PyUnicode_IS_ASCII(raw)) {
            bytes = PyUnicode_1BYTE_DATA(raw);
            size = static_cast<std::size_t>(PyUnicode_GET_LENGTH(raw));
        } else if (PyObject* encoded = PyUnicode_AsUTF8String(raw)) {
            utf8 = nb::steal(encoded);
            bytes = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(encoded));
            size = static_cast<std::size_t>(PyBytes_GET_SIZE(encoded));
        } else {
            PyErr_Clear();
        }
        if (bytes && size / 3 < static_cast<std::size_t>(PY_SSIZE_T_MAX / 4) - 1) {
            const std::size_t length = (size + 2) / 3 * 4;
            PyObject* made = PyUnicode_New(static_cast<Py_ssize_t>(length), 127);
            if (!made) throw nb::python_error();
            write_base64(bytes, size, PyUnicode_1BYTE_DATA(made));
            return nb::steal(made);
        }
    } else if (PyErr_Occurred()) {
        throw nb::python_error();
    }
    return base64.attr("b64encode"_name)(text.attr("encode"_name)()).attr("decode"_name)();
}

nb::list new_list(nb::handle value) {
    PyObject* made = PySequence_List(value.ptr());
    if (!made) throw nb::python_error();
    return nb::steal<nb::list>(made);
}

void append(nb::handle items, nb::handle item) {
    if (is_exactly<nb::list>(items)) nb::borrow<nb::list>(items).append(item);
    else items.attr("append"_name)(item);
}

namespace {

// How the interpreter names a callable in its call errors: "module.qualname()".
nb::object callable_name(nb::handle callee) {
    nb::object qualname = nb::getattr(callee, "__qualname__", nb::none());
    if (qualname.is_none()) return nb::str(callee);
    nb::object module = nb::getattr(callee, "__module__", nb::none());
    if (PyUnicode_Check(module.ptr()) && !module.equal(nb::str("builtins")))
        return message("{}.{}()", module, qualname);
    return message("{}()", qualname);
}

// `**mapping` of a call of `callee`, added to the dict `into`: the mapping by
// its keys() and items, with the interpreter's TypeError for a value that is
// no mapping and for a key given twice.
void merge_keywords(nb::handle callee, PyObject* into, PyObject* mapping) {
    if (_PyDict_MergeEx(into, mapping, 2) == 0) return;
    if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        nb::object name = callable_name(callee);
        PyErr_Format(PyExc_TypeError, "%U argument after ** must be a mapping, not %.200s", name.ptr(),
                     Py_TYPE(mapping)->tp_name);
    } else if (PyErr_ExceptionMatches(PyExc_KeyError)) {
        // The merge's own KeyError holds the key as a one-item tuple; a
        // KeyError of the mapping's code passes as it is.
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        if (value && PyTuple_CheckExact(value) && PyTuple_GET_SIZE(value) == 1) {
            nb::object key = nb::borrow(PyTuple_GET_ITEM(value, 0));
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(traceback);
            nb::object name = callable_name(callee);
            PyErr_Format(PyExc_TypeError, "%U got multiple values for keyword argument '%S'", name.ptr(), key.ptr());
        } else {
            PyErr_Restore(type, value, traceback);
        }
    }
    throw nb::python_error();
}

}  // namespace

nb::object call(nb::handle callee, nb::handle args, nb::handle kwargs) {
    // The call protocol takes a tuple and a dict. Any other value (one that a
    // name an app rebound gave, a mapping of the app's own) is unpacked first,
    // as `callee(*args, **kwargs)` unpacks it: the mapping, then the iterable.
    nb::object positional, keywords;
    PyObject* dict = kwargs.ptr();
    if (dict && !PyDict_CheckExact(dict)) {
        keywords = nb::steal(PyDict_New());
        if (!keywords.is_valid()) throw nb::python_error();
        merge_keywords(callee, keywords.ptr(), dict);
        dict = keywords.ptr();
    }
    PyObject* tuple = args.ptr();
    if (!PyTuple_CheckExact(tuple)) {
        if (!Py_TYPE(tuple)->tp_iter && !PySequence_Check(tuple)) {
            nb::object name = callable_name(callee);
            PyErr_Format(PyExc_TypeError, "%U argument after * must be an iterable, not %.200s", name.ptr(),
                         Py_TYPE(tuple)->tp_name);
            throw nb::python_error();
        }
        positional = nb::steal(PySequence_Tuple(tuple));
        if (!positional.is_valid()) throw nb::python_error();
        tuple = positional.ptr();
    }
    PyObject* result = PyObject_Call(callee.ptr(), tuple, dict);
    if (!result) throw nb::python_error();
    return nb::steal(result);
}

nb::object call_with_keywords(nb::handle callee, nb::handle args, nb::dict fixed, nb::handle more) {
    PyObject* copy = PyDict_Copy(fixed.ptr());
    if (!copy) throw nb::python_error();
    nb::dict merged = nb::steal<nb::dict>(copy);
    merge_keywords(callee, merged.ptr(), more.ptr());
    return call(callee, args, merged);
}

}  // namespace tessam
