// The params walk, the form module's one fast-path core: dotted paths, stored forms, deep copies and Munches.
//
// Params can be large (a dynamic array of thousands of rows, arrays of a
// million numbers), and these walks visit every value of them. They use the C
// API directly: dicts, lists and tuples are read and built in place, numpy
// arrays are read straight from their buffers, and the look-ups that miss are
// answered without raising an exception, so that Python code runs only for the
// objects that need it. The form walks take their dotted paths and the
// interpreter's own modules from here too. benchmarks/params_benchmark.py and
// benchmarks/form_benchmark.py measure them beside the same rules in plain
// Python.
#include "tessam/parametrization/params_fast_path.hpp"

#include "support/fast_path.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessam::parametrization::walk {

namespace {

using namespace nb::literals;

bool matches(const nb::python_error& error, PyObject* type) { return error.matches(nb::handle(type)); }

}  // namespace

namespace {

// A dict's version (support/internals.h): a new one at every change. 0 where
// there are none to take, and then nothing is kept by it.
std::uint64_t version_of(PyObject* dict) { return tessam_dict_version(dict); }

}  // namespace

// ---------------------------------------------------------------------------
// Dotted paths

nb::object components(nb::handle key) {
    if (!PyUnicode_Check(key.ptr())) return key.attr("split"_name)(".");
    return owned(PyUnicode_Split(key.ptr(), nb::str(".").ptr(), -1));
}

nb::object interpreter_module(const char* name) {
    PyObject* module = PyImport_GetModule(interned(name).ptr());
    if (!module && PyErr_Occurred()) throw nb::python_error();
    return module ? nb::steal(module) : nb::object();
}

nb::str joined(nb::handle path, nb::handle key) {
    if (!PyUnicode_CheckExact(path.ptr()) || !PyUnicode_CheckExact(key.ptr())) return message("{}.{}", path, key);
    const Py_ssize_t head = PyUnicode_GET_LENGTH(path.ptr()), tail = PyUnicode_GET_LENGTH(key.ptr());
    Py_UCS4 widest = std::max(PyUnicode_MAX_CHAR_VALUE(path.ptr()), PyUnicode_MAX_CHAR_VALUE(key.ptr()));
    PyObject* made = PyUnicode_New(head + 1 + tail, std::max<Py_UCS4>(widest, '.'));
    if (!made) throw nb::python_error();
    nb::str result = nb::steal<nb::str>(made);
    if (PyUnicode_CopyCharacters(made, 0, path.ptr(), 0, head) < 0) throw nb::python_error();
    PyUnicode_WriteChar(made, head, '.');
    if (PyUnicode_CopyCharacters(made, head + 1, key.ptr(), 0, tail) < 0) throw nb::python_error();
    return result;
}

namespace {

// Whether `type(mapping)[key]` is dict's own read: a dict, or a subclass (a
// Munch) that neither overrides __getitem__ nor has a __missing__. Its
// subscription then finds what the dict holds, and raises KeyError otherwise.
// Both look-ups go through the type's cache.
bool reads_as_dict(PyObject* mapping) {
    PyTypeObject* type = Py_TYPE(mapping);
    if (type == &PyDict_Type) return true;
    if (!PyDict_Check(mapping)) return false;
    // The last class found so, while its tag stands: the levels of one tree are all Munches.
    static PyTypeObject* last = nullptr;
    static unsigned int last_tag = 0;
    if (type == last && tessam_type_tag_holds(type, last_tag)) return true;
    static PyObject* const dict_getitem = [] {
        PyObject* found = PyDict_GetItemWithError(class_namespace(reinterpret_cast<PyObject*>(&PyDict_Type)), "__getitem__"_name.ptr());
        if (!found) throw std::logic_error("dict has no __getitem__");
        return Py_NewRef(found);  // kept for the process
    }();
    const bool own = _PyType_Lookup(type, "__getitem__"_name.ptr()) == dict_getitem &&
                     !_PyType_Lookup(type, "__missing__"_name.ptr());
    // Read after the look-ups, which give the class a tag when it has none.
    if (own && tessam_type_tag(type)) {
        last = type;
        last_tag = tessam_type_tag(type);
    }
    return own;
}

// The place of the first '.' of the text from `start` on, or -1.
Py_ssize_t point_from(PyObject* key, Py_ssize_t start, Py_ssize_t length) {
    if (PyUnicode_KIND(key) == PyUnicode_1BYTE_KIND) {
        const char* data = static_cast<const char*>(PyUnicode_DATA(key));
        const void* found = std::memchr(data + start, '.', static_cast<std::size_t>(length - start));
        return found ? static_cast<const char*>(found) - data : -1;
    }
    const Py_ssize_t point = PyUnicode_FindChar(key, '.', start, length, 1);
    if (point == -2) throw nb::python_error();
    return point;
}

// What a small dict holds at the key equal to the text key[start:end], found by
// comparing its keys in place, so that no text of the component is made and
// hashed. A dict of exact str keys holds at most one key equal to it, and no
// code of another runs in the comparison, so this is what the look-up finds.
// Unknown for a larger dict, one with another key, or a key of a wider kind.
enum class Scan { found, missing, unknown };

constexpr Py_ssize_t scanned_size = 8;

Scan scan(PyObject* dict, PyObject* key, Py_ssize_t start, Py_ssize_t end, PyObject** found) {
    if (PyDict_GET_SIZE(dict) > scanned_size) return Scan::unknown;
    const int kind = PyUnicode_KIND(key);
    const Py_ssize_t length = end - start;
    const char* wanted = static_cast<const char*>(PyUnicode_DATA(key)) + start * kind;
    Scan result = Scan::missing;
    Py_ssize_t position = 0;
    PyObject *candidate, *value;
    while (PyDict_Next(dict, &position, &candidate, &value)) {
        if (!PyUnicode_CheckExact(candidate) || PyUnicode_KIND(candidate) != kind) return Scan::unknown;
        if (result == Scan::found || PyUnicode_GET_LENGTH(candidate) != length) continue;
        if (std::memcmp(PyUnicode_DATA(candidate), wanted, static_cast<std::size_t>(length * kind)) == 0) {
            *found = value;
            result = Scan::found;
        }
    }
    return result;
}

// Walks `params` down the components of `key`; with `skip_last`, not the last,
// which goes to `last`. Gives the value reached, or nothing when a subscription
// raised KeyError. With `miss` given, that KeyError is kept there, else
// dropped. Every other error passes.
std::optional<nb::object> walk(nb::handle params, nb::handle key, bool skip_last, nb::object* last,
                               std::optional<nb::python_error>* miss) {
    nb::object value = nb::borrow(params);
    auto descend = [&](PyObject* component) -> bool {
        if (reads_as_dict(value.ptr())) {
            PyObject* next = PyDict_GetItemWithError(value.ptr(), component);
            if (next) {
                value = nb::borrow(next);
                return true;
            }
            if (PyErr_Occurred()) throw nb::python_error();
            if (miss) {
                PyErr_SetObject(PyExc_KeyError, component);
                miss->emplace();
            }
            return false;
        }
        PyObject* next = PyObject_GetItem(value.ptr(), component);
        if (next) {
            value = nb::steal(next);
            return true;
        }
        if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw nb::python_error();
        if (miss)
            miss->emplace();
        else
            PyErr_Clear();
        return false;
    };

    if (PyUnicode_CheckExact(key.ptr())) {
        // The components of a text as split('.') gives them, cut one at a time: no list of them is made.
        const Py_ssize_t length = PyUnicode_GET_LENGTH(key.ptr());
        Py_ssize_t start = 0;
        while (true) {
            const Py_ssize_t point = point_from(key.ptr(), start, length);
            const bool final = point < 0;
            if (skip_last && final) {
                *last = start == 0 ? nb::borrow(key) : owned(PyUnicode_Substring(key.ptr(), start, length));
                return value;
            }
            if (start == 0 && final) return descend(key.ptr()) ? std::optional<nb::object>(value) : std::nullopt;
            const Py_ssize_t end = final ? length : point;
            PyObject* found = nullptr;
            const Scan scanned = reads_as_dict(value.ptr()) ? scan(value.ptr(), key.ptr(), start, end, &found)
                                                            : Scan::unknown;
            if (scanned == Scan::found) {
                value = nb::borrow(found);
                if (final) return value;
                start = point + 1;
                continue;
            }
            if (scanned == Scan::missing && !miss) return std::nullopt;
            nb::object part = owned(PyUnicode_Substring(key.ptr(), start, end));
            if (!descend(part.ptr())) return std::nullopt;
            if (final) return value;
            start = point + 1;
        }
    }
    nb::object parts = components(key);
    const Py_ssize_t n = PyObject_Length(parts.ptr());
    if (n < 0) throw nb::python_error();
    for (Py_ssize_t i = 0; i < n; ++i) {
        nb::object part = owned(PySequence_GetItem(parts.ptr(), i));
        if (skip_last && i == n - 1) {
            *last = part;
            return value;
        }
        if (!descend(part.ptr())) return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<nb::object> reach(nb::handle params, nb::handle key, std::optional<nb::python_error>* miss) {
    return walk(params, key, false, nullptr, miss);
}

std::optional<nb::object> find(nb::handle params, nb::handle key) {
    if (auto found = reach(params, key)) return found;
    const int whole = PySequence_Contains(params.ptr(), key.ptr());
    if (whole < 0) throw nb::python_error();
    if (!whole) return std::nullopt;
    return owned(PyObject_GetItem(params.ptr(), key.ptr()));
}

void set(nb::handle params, nb::handle key, nb::handle value) {
    nb::object last;
    std::optional<nb::object> target = walk(params, key, true, &last, nullptr);
    if (target) {
        if (PyObject_SetItem(target->ptr(), last.ptr(), value.ptr()) == 0) return;
        if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw nb::python_error();
        PyErr_Clear();
    }
    const int whole = PySequence_Contains(params.ptr(), key.ptr());
    if (whole < 0) throw nb::python_error();
    if (whole && PyObject_SetItem(params.ptr(), key.ptr(), value.ptr()) < 0) throw nb::python_error();
}

// ---------------------------------------------------------------------------
// Stored forms

namespace {

// A numpy array's buffer, released when done.
class Buffer {
public:
    explicit Buffer(PyObject* array) : ok_(PyObject_GetBuffer(array, &view_, PyBUF_RECORDS_RO) == 0) {
        if (!ok_) PyErr_Clear();
    }
    ~Buffer() {
        if (ok_) PyBuffer_Release(&view_);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    bool ok() const { return ok_; }
    const Py_buffer& view() const { return view_; }

private:
    Py_buffer view_{};
    bool ok_;
};

// The element kinds whose values `tolist` gives as built-in floats, ints and
// bools; their stored values follow without Python.
enum class Element { none, float64, float32, boolean, i8, u8, i16, u16, i32, u32, i64, u64 };

Element element_of(const Py_buffer& view) {
    const char* format = view.format ? view.format : "B";
    if (format[0] == '@') ++format;
    if (format[0] == '\0' || format[1] != '\0') return Element::none;
    const Py_ssize_t size = view.itemsize;
    auto sized = [size](Element kind, std::size_t expected) {
        return size == Py_ssize_t(expected) ? kind : Element::none;
    };
    switch (format[0]) {
        case 'd': return sized(Element::float64, sizeof(double));
        case 'f': return sized(Element::float32, sizeof(float));
        case '?': return sized(Element::boolean, sizeof(bool));
        case 'b': return sized(Element::i8, 1);
        case 'B': return sized(Element::u8, 1);
        case 'h': return sized(Element::i16, sizeof(short));
        case 'H': return sized(Element::u16, sizeof(unsigned short));
        case 'i': return sized(Element::i32, sizeof(int));
        case 'I': return sized(Element::u32, sizeof(unsigned int));
        case 'l': return sized(size == 8 ? Element::i64 : Element::i32, sizeof(long));
        case 'L': return sized(size == 8 ? Element::u64 : Element::u32, sizeof(unsigned long));
        case 'q': return sized(Element::i64, sizeof(long long));
        case 'Q': return sized(Element::u64, sizeof(unsigned long long));
        default: return Element::none;
    }
}

template <class T>
T load(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// A NaN is stored as null, every other float as itself.
PyObject* stored_float(double value) {
    if (std::isnan(value)) return Py_NewRef(Py_None);
    return PyFloat_FromDouble(value);
}

PyObject* stored_element(Element kind, const char* at) {
    switch (kind) {
        case Element::float64: return stored_float(load<double>(at));
        case Element::float32: return stored_float(static_cast<double>(load<float>(at)));
        case Element::boolean: return PyBool_FromLong(load<unsigned char>(at) != 0);
        case Element::i8: return PyLong_FromLong(load<signed char>(at));
        case Element::u8: return PyLong_FromLong(load<unsigned char>(at));
        case Element::i16: return PyLong_FromLong(load<short>(at));
        case Element::u16: return PyLong_FromLong(load<unsigned short>(at));
        case Element::i32: return PyLong_FromLongLong(load<std::int32_t>(at));
        case Element::u32: return PyLong_FromUnsignedLongLong(load<std::uint32_t>(at));
        case Element::i64: return PyLong_FromLongLong(load<long long>(at));
        case Element::u64: return PyLong_FromUnsignedLongLong(load<unsigned long long>(at));
        case Element::none: break;
    }
    PyErr_SetString(PyExc_SystemError, "unexpected array element kind");
    return nullptr;
}

// The nested lists that `tolist` gives, already in their stored form.
nb::object stored_dimension(const Py_buffer& view, Element kind, int dim, const char* at) {
    const Py_ssize_t n = view.shape[dim];
    const Py_ssize_t stride = view.strides[dim];
    nb::object list = owned(PyList_New(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        const char* here = at + i * stride;
        PyObject* element = dim + 1 == view.ndim ? stored_element(kind, here)
                                                  : stored_dimension(view, kind, dim + 1, here).release().ptr();
        if (!element) throw nb::python_error();
        PyList_SET_ITEM(list.ptr(), i, element);
    }
    return list;
}

// `cls` where it is a dict subclass whose `items()` is dict's own (munch's
// Munch), so that its instances' items are what the dict holds; else nothing.
nb::object items_as_dict(nb::handle cls) {
    if (!PyType_Check(cls.ptr())) return nb::object();
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    static PyObject* const dict_items = _PyType_Lookup(&PyDict_Type, "items"_name.ptr());
    if (!PyType_IsSubtype(type, &PyDict_Type) || _PyType_Lookup(type, "items"_name.ptr()) != dict_items)
        return nb::object();
    return nb::borrow(cls);
}

class Serializer {
public:
    explicit Serializer(const Args& a)
        : a_(a),
          np_(a.global("np")),
          ndarray_(np_.attr("ndarray"_name)),
          floating_(np_.attr("floating"_name)),
          integer_(np_.attr("integer"_name)),
          dates_(nb::make_tuple(a.global("datetime").attr("datetime"_name), a.global("datetime").attr("date"_name))),
          geo_point_(a.global("GeoPoint")),
          geo_polyline_(a.global("GeoPolyline")),
          geo_polygon_(a.global("GeoPolygon")),
          entity_(a.global("Entity")),
          file_resource_(a.global("FileResource")),
          munch_(items_as_dict(a.global("Munch"))) {}

    // The stored value of one value, by the first rule that matches it.
    nb::object value(nb::handle data) {
        PyObject* o = data.ptr();
        PyTypeObject* type = Py_TYPE(o);
        // Built-in scalars end at the NaN test; only a float can fail it.
        if (type == &PyFloat_Type) return std::isnan(PyFloat_AS_DOUBLE(o)) ? nb::none() : nb::borrow(o);
        if (type == &PyLong_Type || type == &PyBool_Type || type == &PyUnicode_Type || o == Py_None)
            return nb::borrow(o);
        if (PyList_Check(o)) {
            RecursionGuard depth(" while serializing params");
            return list(o);
        }
        if (PyTuple_Check(o)) {
            RecursionGuard depth(" while serializing params");
            return type == &PyTuple_Type ? list(o) : list(new_list(o).ptr());
        }
        if (PyDict_Check(o)) {
            RecursionGuard depth(" while serializing params");
            return mapping(o);
        }
        return object(o);
    }

    // A new plain dict: same keys, same order, stored values. A dict and the
    // module's Munch are read in place, any other mapping by its items().
    nb::object mapping(PyObject* o) {
        nb::object stored = owned(PyDict_New());
        PyTypeObject* type = Py_TYPE(o);
        if (type == &PyDict_Type || (munch_.is_valid() && munch_.is(nb::handle(reinterpret_cast<PyObject*>(type))))) {
            Py_ssize_t position = 0;
            PyObject *key, *item;
            const Py_ssize_t size = PyDict_GET_SIZE(o);
            while (PyDict_Next(o, &position, &key, &item)) {
                // Held: a converter may run Python code that changes the
                // mapping, which then fails as the interpreter's own iteration
                // does.
                nb::object k = nb::borrow(key), v = nb::borrow(item);
                if (PyDict_SetItem(stored.ptr(), k.ptr(), value(v).ptr()) < 0) throw nb::python_error();
                if (PyDict_GET_SIZE(o) != size)
                    raise_error(PyExc_RuntimeError, "dictionary changed size during iteration");
            }
            return stored;
        }
        for (nb::handle pair : nb::handle(o).attr("items"_name)()) {
            auto [k, v] = unpack_pair(pair);
            if (PyDict_SetItem(stored.ptr(), k.ptr(), value(v).ptr()) < 0) throw nb::python_error();
        }
        return stored;
    }

private:
    nb::object list(PyObject* o) {
        nb::object stored = owned(PyList_New(0));
        if (PyList_CheckExact(o) || PyTuple_CheckExact(o)) {
            const bool is_list = PyList_CheckExact(o);
            for (Py_ssize_t i = 0; i < (is_list ? PyList_GET_SIZE(o) : PyTuple_GET_SIZE(o)); ++i) {
                nb::object element = nb::borrow(is_list ? PyList_GET_ITEM(o, i) : PyTuple_GET_ITEM(o, i));
                if (PyList_Append(stored.ptr(), value(element).ptr()) < 0) throw nb::python_error();
            }
            return stored;
        }
        for (nb::handle element : nb::handle(o))
            if (PyList_Append(stored.ptr(), value(element).ptr()) < 0) throw nb::python_error();
        return stored;
    }

    // The rules for objects, in the order they are tried.
    enum class Rule { array, floating, integer, date, geo_point, geo_polyline, geo_polygon, entity, file, other };

    Rule rule_of(PyObject* o) {
        if (nb::isinstance(o, ndarray_)) return Rule::array;
        if (nb::isinstance(o, floating_)) return Rule::floating;
        if (nb::isinstance(o, integer_)) return Rule::integer;
        if (nb::isinstance(o, dates_)) return Rule::date;
        if (nb::isinstance(o, geo_point_)) return Rule::geo_point;
        if (nb::isinstance(o, geo_polyline_)) return Rule::geo_polyline;
        if (nb::isinstance(o, geo_polygon_)) return Rule::geo_polygon;
        if (nb::isinstance(o, entity_)) return Rule::entity;
        if (nb::isinstance(o, file_resource_)) return Rule::file;
        return Rule::other;
    }

    // An object's rule is remembered for its type during the call: rows repeat
    // a few types thousands of times. The tests are plain subclass tests when
    // the tested classes have no own __instancecheck__ and the object's
    // __class__ is its type.
    Rule remembered_rule(PyObject* o) {
        PyTypeObject* type = Py_TYPE(o);
        auto found = rules_.find(type);
        if (found != rules_.end()) return found->second;
        const Rule rule = rule_of(o);
        if (plain_classes()) {
            nb::object declared = attribute(o, class_key().ptr());
            if (declared.ptr() == reinterpret_cast<PyObject*>(type)) rules_.emplace(type, rule);
        }
        return rule;
    }

    bool plain_classes() {
        if (plain_classes_ < 0) {
            plain_classes_ = 1;
            for (nb::handle cls : {ndarray_, floating_, integer_, geo_point_, geo_polyline_, geo_polygon_, entity_,
                                   file_resource_})
                if (!nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(cls.ptr()))).is(nb::handle(&PyType_Type)))
                    plain_classes_ = 0;
            for (nb::handle cls : dates_)
                if (!nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(cls.ptr()))).is(nb::handle(&PyType_Type)))
                    plain_classes_ = 0;
        }
        return plain_classes_ == 1;
    }

    static nb::handle class_key() {
        static const nb::handle key = interned("__class__").release();
        return key;
    }

    // `<field>._serialize_param`, looked up once per call.
    nb::object serializer_of(nb::object& kept, const char* field) {
        if (!kept.is_valid()) kept = a_.global(field).attr("_serialize_param"_name);
        return kept;
    }

    nb::object object(PyObject* o) {
        switch (remembered_rule(o)) {
            case Rule::array: return array(o);
            case Rule::floating: {
                // Of any width, long double too: a NaN is stored as null, like
                // a float's.
                nb::object number = owned(PyNumber_Float(o));
                return std::isnan(PyFloat_AS_DOUBLE(number.ptr())) ? nb::none() : number;
            }
            case Rule::integer: return owned(PyNumber_Long(o));
            case Rule::date: return nb::handle(o).attr("isoformat"_name)();
            case Rule::geo_point: return converted(serializer_of(geo_point_field_, "GeoPointField"), o);
            case Rule::geo_polyline: return converted(serializer_of(geo_polyline_field_, "GeoPolylineField"), o);
            case Rule::geo_polygon: return converted(serializer_of(geo_polygon_field_, "GeoPolygonField"), o);
            case Rule::entity: return serializer_of(entity_field_, "_EntityOptionField")(nb::handle(o));
            case Rule::file: return serializer_of(file_field_, "FileField")(nb::handle(o));
            case Rule::other: break;
        }
        return unless_nan(o);
    }

    nb::object array(PyObject* o) {
        if (nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(o))).is(ndarray_)) {
            Buffer buffer(o);
            if (buffer.ok() && buffer.view().ndim > 0 && !buffer.view().suboffsets) {
                const Element kind = element_of(buffer.view());
                if (kind != Element::none)
                    return stored_dimension(buffer.view(), kind, 0, static_cast<const char*>(buffer.view().buf));
            }
        }
        nb::object listed = nb::handle(o).attr("tolist"_name)();
        RecursionGuard depth(" while serializing params");
        return value(listed);
    }

    nb::object converted(nb::handle serialize_param, PyObject* o) {
        nb::object stored = serialize_param(nb::handle(o));
        RecursionGuard depth(" while serializing params");
        return value(stored);
    }

    // None when numpy finds a NaN in the value; the value itself when it finds
    // none or cannot test.
    nb::object unless_nan(PyObject* o) {
        try {
            nb::object nan = np_.attr("isnan"_name)(nb::handle(o));
            if (truthy(nan.attr("any"_name)())) return nb::none();
        } catch (nb::python_error& error) {
            if (!matches(error, PyExc_TypeError)) throw;
        }
        return nb::borrow(o);
    }

    const Args& a_;
    nb::object np_, ndarray_, floating_, integer_, dates_;
    nb::object geo_point_, geo_polyline_, geo_polygon_, entity_, file_resource_;
    nb::object munch_;  // the module's Munch, while its items are a dict's
    nb::object geo_point_field_, geo_polyline_field_, geo_polygon_field_, entity_field_, file_field_;
    std::unordered_map<PyTypeObject*, Rule> rules_;
    int plain_classes_ = -1;
};

}  // namespace

nb::object serialize(const Args& a, nb::handle params) {
    // The stored tree is new and all of it is kept: while it is built, the
    // collector would only walk it again and again.
    PausedCollection paused;
    Serializer serializer(a);
    return serializer.mapping(params.ptr());
}

// ---------------------------------------------------------------------------
// Copies and Munches

namespace {

// Params as the platform stores them hold plain dicts, lists and JSON scalars.
// For those, the deep copy and munchify below are done here. Anything else
// (other mappings, subclasses, shared or cyclic containers, other objects) is
// left to `copy.deepcopy` and munch's `munchify`.
struct Unusual {};

bool is_scalar(PyObject* o) {
    PyTypeObject* type = Py_TYPE(o);
    return o == Py_None || type == &PyUnicode_Type || type == &PyLong_Type || type == &PyFloat_Type ||
           type == &PyBool_Type || type == &PyBytes_Type || type == &PyComplex_Type;
}

// A new, empty instance of a dict subclass, its __init__ not run: munch's own
// class keeps nothing but its items.
nb::object empty_mapping(PyTypeObject* type) {
    if (type == &PyDict_Type) return owned(PyDict_New());
    nb::object no_arguments = owned(PyTuple_New(0));
    return owned(type->tp_new(type, no_arguments.ptr(), nullptr));
}

class PlainTree {
public:
    explicit PlainTree(PyTypeObject* munch) : munch_(munch) {}

    // `copy.deepcopy` of a plain tree: containers are new, scalars shared.
    nb::object copy(PyObject* o) {
        if (is_scalar(o)) return nb::borrow(o);
        PyTypeObject* type = Py_TYPE(o);
        RecursionGuard depth(" while copying params");
        if (type == &PyDict_Type || type == munch_) {
            met(o);
            nb::object copied = empty_mapping(type);
            Py_ssize_t position = 0;
            PyObject *key, *item;
            while (PyDict_Next(o, &position, &key, &item)) {
                if (!is_scalar(key)) throw Unusual{};
                // Held: an allocation may start a collection that runs Python code.
                nb::object k = nb::borrow(key), v = nb::borrow(item);
                if (PyDict_SetItem(copied.ptr(), k.ptr(), copy(v.ptr()).ptr()) < 0) throw nb::python_error();
            }
            return copied;
        }
        if (type == &PyList_Type) {
            met(o);
            const Py_ssize_t n = PyList_GET_SIZE(o);
            nb::object copied = owned(PyList_New(n));
            for (Py_ssize_t i = 0; i < n; ++i) {
                if (PyList_GET_SIZE(o) != n) throw Unusual{};
                nb::object element = nb::borrow(PyList_GET_ITEM(o, i));
                PyList_SET_ITEM(copied.ptr(), i, copy(element.ptr()).release().ptr());
            }
            return copied;
        }
        if (type == &PyTuple_Type) {
            // A tuple whose items are all kept is itself kept, as deepcopy keeps it.
            const Py_ssize_t n = PyTuple_GET_SIZE(o);
            std::vector<nb::object> items;
            items.reserve(static_cast<std::size_t>(n));
            bool same = true;
            for (Py_ssize_t i = 0; i < n; ++i) {
                items.push_back(copy(PyTuple_GET_ITEM(o, i)));
                same = same && items.back().ptr() == PyTuple_GET_ITEM(o, i);
            }
            if (same) return nb::borrow(o);
            nb::object copied = owned(PyTuple_New(n));
            for (Py_ssize_t i = 0; i < n; ++i) PyTuple_SET_ITEM(copied.ptr(), i, items[i].release().ptr());
            return copied;
        }
        throw Unusual{};
    }

    // `munchify(copy.deepcopy(o))` of a plain tree: every dict a new Munch,
    // lists and tuples new, scalars shared. A Munch of the stored tree is left
    // to the two steps, so that every Munch made here stands for a dict (see
    // `plain`).
    nb::object copy_into_munch(PyObject* o) {
        if (is_scalar(o)) return nb::borrow(o);
        PyTypeObject* type = Py_TYPE(o);
        RecursionGuard depth(" while copying params");
        if (type == &PyDict_Type) {
            met(o);
            nb::object made = empty_mapping(munch_);
            Py_ssize_t position = 0;
            PyObject *key, *item;
            while (PyDict_Next(o, &position, &key, &item)) {
                if (!is_scalar(key)) throw Unusual{};
                nb::object k = nb::borrow(key), v = nb::borrow(item);
                if (PyDict_SetItem(made.ptr(), k.ptr(), copy_into_munch(v.ptr()).ptr()) < 0) throw nb::python_error();
            }
            return made;
        }
        if (type == &PyList_Type) {
            met(o);
            // Made at full length at once: a list of a million values is never
            // grown, nor held twice while growing.
            const Py_ssize_t n = PyList_GET_SIZE(o);
            nb::object made = owned(PyList_New(n));
            for (Py_ssize_t i = 0; i < n; ++i) {
                if (PyList_GET_SIZE(o) != n) throw Unusual{};  // changed while copied: deepcopy and munchify say
                nb::object element = nb::borrow(PyList_GET_ITEM(o, i));
                PyList_SET_ITEM(made.ptr(), i, copy_into_munch(element.ptr()).release().ptr());
            }
            return made;
        }
        if (type == &PyTuple_Type) {
            // munchify makes every tuple anew, whether the copy kept it or not.
            const Py_ssize_t n = PyTuple_GET_SIZE(o);
            nb::object made = owned(PyTuple_New(n));
            for (Py_ssize_t i = 0; i < n; ++i)
                PyTuple_SET_ITEM(made.ptr(), i, copy_into_munch(PyTuple_GET_ITEM(o, i)).release().ptr());
            return made;
        }
        throw Unusual{};
    }

    // munch's `munchify`: every dict a Munch, lists and tuples new, everything
    // else placed as it is.
    nb::object munchify(PyObject* o, nb::handle mapping_abc) {
        if (is_scalar(o)) return nb::borrow(o);
        PyTypeObject* type = Py_TYPE(o);
        if (type == &PyDict_Type || type == munch_) {
            RecursionGuard depth(" while munchifying params");
            met(o);
            nb::object made = empty_mapping(munch_);
            Py_ssize_t position = 0;
            PyObject *key, *item;
            while (PyDict_Next(o, &position, &key, &item)) {
                nb::object k = nb::borrow(key), v = nb::borrow(item);
                if (PyDict_SetItem(made.ptr(), k.ptr(), munchify(v.ptr(), mapping_abc).ptr()) < 0)
                    throw nb::python_error();
            }
            return made;
        }
        if (type == &PyList_Type) {
            RecursionGuard depth(" while munchifying params");
            met(o);
            nb::object made = owned(PyList_New(0));
            for (Py_ssize_t i = 0; i < PyList_GET_SIZE(o); ++i) {
                nb::object element = nb::borrow(PyList_GET_ITEM(o, i));
                if (PyList_Append(made.ptr(), munchify(element.ptr(), mapping_abc).ptr()) < 0)
                    throw nb::python_error();
            }
            return made;
        }
        if (type == &PyTuple_Type) {
            RecursionGuard depth(" while munchifying params");
            const Py_ssize_t n = PyTuple_GET_SIZE(o);
            nb::object made = owned(PyTuple_New(n));
            for (Py_ssize_t i = 0; i < n; ++i)
                PyTuple_SET_ITEM(made.ptr(), i, munchify(PyTuple_GET_ITEM(o, i), mapping_abc).release().ptr());
            return made;
        }
        if (PyDict_Check(o) || PyList_Check(o) || PyTuple_Check(o) || nb::isinstance(o, mapping_abc)) throw Unusual{};
        return nb::borrow(o);
    }

    // What the deep copy held where a tree made by `copy_into_munch` holds
    // `o`: each Munch a dict again, lists and tuples new, anything else (a
    // converted value) as it is.
    static nb::object plain(PyObject* o, PyTypeObject* munch) {
        PyTypeObject* type = Py_TYPE(o);
        if (type != munch && type != &PyList_Type && type != &PyTuple_Type) return nb::borrow(o);
        RecursionGuard depth(" while copying params");
        if (type == munch) {
            nb::object made = owned(PyDict_New());
            Py_ssize_t position = 0;
            PyObject *key, *item;
            while (PyDict_Next(o, &position, &key, &item)) {
                nb::object k = nb::borrow(key), v = nb::borrow(item);
                if (PyDict_SetItem(made.ptr(), k.ptr(), plain(v.ptr(), munch).ptr()) < 0) throw nb::python_error();
            }
            return made;
        }
        const bool list = type == &PyList_Type;
        const Py_ssize_t n = list ? PyList_GET_SIZE(o) : PyTuple_GET_SIZE(o);
        nb::object made = owned(list ? PyList_New(n) : PyTuple_New(n));
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* element = plain(list ? PyList_GET_ITEM(o, i) : PyTuple_GET_ITEM(o, i), munch).release().ptr();
            if (list) PyList_SET_ITEM(made.ptr(), i, element);
            else PyTuple_SET_ITEM(made.ptr(), i, element);
        }
        return made;
    }

private:
    // A container met twice is shared or part of a cycle. The few containers of
    // most params are kept in a short list; a larger tree's in a set.
    void met(PyObject* o) {
        if (seen_.empty()) {
            if (std::find(few_.begin(), few_.begin() + few_count_, o) != few_.begin() + few_count_) throw Unusual{};
            if (few_count_ < few_.size()) {
                few_[few_count_++] = o;
                return;
            }
            seen_.insert(few_.begin(), few_.end());
        }
        if (!seen_.insert(o).second) throw Unusual{};
    }

    PyTypeObject* munch_;
    std::array<PyObject*, 16> few_{};
    std::size_t few_count_ = 0;
    std::unordered_set<PyObject*> seen_;
};

// `module.name` for a module's own member, or the generic read.
nb::object member_of(PyObject* module, nb::handle name) {
    if (PyModule_CheckExact(module)) {
        if (PyObject* value = PyDict_GetItemWithError(PyModule_GetDict(module), name.ptr())) return nb::borrow(value);
        if (PyErr_Occurred()) throw nb::python_error();
    }
    return attribute(module, name.ptr());
}

// Whether `converter` is a function whose one default, the class it makes
// (munchify's factory), is `cls`.
bool makes(PyObject* converter, PyObject* cls) {
    if (!PyFunction_Check(converter)) return false;
    PyObject* defaults = PyFunction_GetDefaults(converter);
    return defaults && PyTuple_Check(defaults) && PyTuple_GET_SIZE(defaults) == 1 &&
           PyTuple_GET_ITEM(defaults, 0) == cls;
}

// munch's own Munch and munchify, unless the module's names were rebound. The
// munch module is the one the import statement would give: the loaded one. The
// answer is asked again only once the namespaces it comes from have changed.
PyTypeObject* own_munch(const Args& a) {
    struct Answer {
        PyObject *globals = nullptr, *modules = nullptr, *members = nullptr;
        std::uint64_t globals_version = 0, modules_version = 0, members_version = 0;
        PyTypeObject* munch = nullptr;
    };
    static Answer kept;
    PyObject* globals = a.globals().ptr();
    PyObject* modules = PyImport_GetModuleDict();
    if (kept.globals == globals && kept.modules == modules && PyDict_CheckExact(globals) && kept.globals_version &&
        kept.globals_version == version_of(globals) && kept.modules_version == version_of(modules)) {
        // The same munch module, found again under its name: its namespace tells the rest.
        PyObject* loaded = PyDict_GetItemWithError(modules, "munch"_name.ptr());
        if (loaded && PyModule_CheckExact(loaded) && PyModule_GetDict(loaded) == kept.members &&
            version_of(kept.members) == kept.members_version) {
            if (!kept.munch) return nullptr;
            // munchify's defaults belong to no namespace: they are read again.
            PyObject* converter = PyDict_GetItemWithError(globals, "munchify"_name.ptr());
            if (converter && makes(converter, reinterpret_cast<PyObject*>(kept.munch))) return kept.munch;
        }
        if (PyErr_Occurred()) throw nb::python_error();
    }
    PyObject* loaded = PyDict_GetItemWithError(modules, "munch"_name.ptr());
    if (!loaded && PyErr_Occurred()) throw nb::python_error();
    nb::object munch = loaded && loaded != Py_None ? nb::borrow(loaded) : nb::module_::import_("munch");
    nb::object cls = a.global("Munch"_name);
    nb::object converter = a.global("munchify"_name);
    PyTypeObject* own = nullptr;
    // The trees are made of new instances filled as dicts, of the class that
    // munchify makes: its factory, bound when munch was loaded. A class that is
    // no dict, or names rebound to another class than that one, are left to
    // munchify.
    if (cls.is(member_of(munch.ptr(), "Munch"_name)) && converter.is(member_of(munch.ptr(), "munchify"_name)) &&
        PyType_Check(cls.ptr()) && PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(cls.ptr()), &PyDict_Type) &&
        makes(converter.ptr(), cls.ptr()))
        own = reinterpret_cast<PyTypeObject*>(cls.ptr());
    // Kept where the answer rests on dicts alone: a loaded module, found by name, and the module's own names.
    PyObject* found = PyDict_GetItemWithError(modules, "munch"_name.ptr());
    if (!found && PyErr_Occurred()) throw nb::python_error();
    if (found == munch.ptr() && PyModule_CheckExact(found) && PyDict_CheckExact(globals) &&
        PyDict_GetItemWithError(globals, "Munch"_name.ptr()) == cls.ptr() &&
        PyDict_GetItemWithError(globals, "munchify"_name.ptr())) {
        kept = {globals, modules, PyModule_GetDict(found), version_of(globals), version_of(modules),
                version_of(PyModule_GetDict(found)), own};
    }
    if (PyErr_Occurred()) throw nb::python_error();
    return own;
}

}  // namespace

nb::object munchified(const Args& a, nb::handle tree) {
    if (PyTypeObject* munch = own_munch(a)) {
        nb::object mapping_abc = nb::module_::import_("collections.abc").attr("Mapping"_name);
        try {
            PausedCollection paused;
            return PlainTree(munch).munchify(tree.ptr(), mapping_abc);
        } catch (Unusual&) {
        }
    }
    return call_app(a.global("munchify"), tree);
}

nb::object copied_into_munch(const Args& a, nb::handle params) {
    if (PyTypeObject* munch = own_munch(a)) {
        try {
            PausedCollection paused;
            return PlainTree(munch).copy_into_munch(params.ptr());
        } catch (Unusual&) {
        }
    }
    return nb::object();
}

nb::object deep_copy(const Args& a, nb::handle params) {
    if (PyTypeObject* munch = own_munch(a)) {
        try {
            PausedCollection paused;
            return PlainTree(munch).copy(params.ptr());
        } catch (Unusual&) {
        }
    }
    return call_app(a.global("copy").attr("deepcopy"_name), params);
}

// ---------------------------------------------------------------------------
// Conversions

namespace {

void drop_or_throw() {
    if (!PyErr_ExceptionMatches(PyExc_KeyError) && !PyErr_ExceptionMatches(PyExc_AttributeError))
        throw nb::python_error();
    PyErr_Clear();
}

// `mapping[key]`, or nothing when that raises KeyError or AttributeError.
nb::object lookup(nb::handle mapping, nb::handle key) {
    if (PyDict_CheckExact(mapping.ptr())) {
        PyObject* found = PyDict_GetItemWithError(mapping.ptr(), key.ptr());
        if (found) return nb::borrow(found);
        if (PyErr_Occurred()) throw nb::python_error();
        return nb::object();
    }
    PyObject* found = PyObject_GetItem(mapping.ptr(), key.ptr());
    if (found) return nb::steal(found);
    drop_or_throw();
    return nb::object();
}

}  // namespace

namespace {

// A table found to hold compiled converters only, with what that rests on: the
// dict unchanged (every change gives it a new version), and each class and its
// metaclass unchanged (every change of a class or a base renews its tag).
struct ConvertersFound {
    struct Class {
        PyTypeObject* cls;
        unsigned int tag;
        PyTypeObject* meta;
        unsigned int meta_tag;
    };
    PyObject* mapping = nullptr;
    std::uint64_t version = 0;
    std::vector<Class> classes;
};

ConvertersFound converters_found;

bool still_found(PyObject* mapping) {
    const ConvertersFound& found = converters_found;
    if (found.mapping != mapping || !found.version || found.version != version_of(mapping)) return false;
    for (const ConvertersFound::Class& entry : found.classes)
        if (!tessam_type_tag_holds(entry.cls, entry.tag) || Py_TYPE(entry.cls) != entry.meta ||
            !tessam_type_tag_holds(entry.meta, entry.meta_tag))
            return false;
    return true;
}

// Whether the class's answer follows from its tags alone: the name found on the
// class is a static method or a compiled function (whose reading from a class
// gives what they hold), or is found nowhere, the metaclass included.
bool answer_kept_by_tags(PyTypeObject* cls) {
    PyObject* name = "_deserialize_param"_name.ptr();
    PyObject* declared = _PyType_Lookup(cls, name);
    if (declared && Py_TYPE(declared) != &PyStaticMethod_Type && !is_compiled_function(declared)) return false;
    return !_PyType_Lookup(Py_TYPE(cls), name);
}

}  // namespace

bool compiled_converters(nb::handle mapping) {
    if (!PyDict_CheckExact(mapping.ptr())) return false;
    // The same table as at the last call, and nothing in it changed: the same answer.
    if (still_found(mapping.ptr())) return true;
    std::vector<ConvertersFound::Class> classes;
    bool keep = true;
    PyObject *key, *field;
    Py_ssize_t position = 0;
    while (PyDict_Next(mapping.ptr(), &position, &key, &field)) {
        // Only a class read as every class is read: nothing of an app's runs for the question.
        if (!PyType_Check(field) || Py_TYPE(field)->tp_getattro != PyType_Type.tp_getattro) return false;
        PyObject* converter = PyObject_GetAttr(field, "_deserialize_param"_name.ptr());
        if (!converter) {
            // A class without one: its values stay as stored, whatever they are.
            drop_or_throw();
        } else {
            const bool compiled = is_compiled_function(converter);
            Py_DECREF(converter);
            if (!compiled) return false;
        }
        auto* cls = reinterpret_cast<PyTypeObject*>(field);
        keep = keep && answer_kept_by_tags(cls);
        classes.push_back({cls, tessam_type_tag(cls), Py_TYPE(cls), tessam_type_tag(Py_TYPE(cls))});
    }
    // Read after the look-ups, which give a class its tag when it has none.
    for (const ConvertersFound::Class& entry : classes) keep = keep && entry.tag && entry.meta_tag;
    if (keep) converters_found = {mapping.ptr(), version_of(mapping.ptr()), std::move(classes)};
    return true;
}

Conversions::Conversions(const Args& a, nb::handle api, bool munchify_results, bool own_get, bool own_set)
    : a_(a), api_(api), mapping_(a.global("_FIELD_TYPE_MAPPING"_name)),
      not_found_(a.global("_ParamNotFoundError"_name)),
      munch_(munchify_results ? own_munch(a) : nullptr), munchify_results_(munchify_results), own_get_(own_get),
      own_set_(own_set) {}

std::optional<nb::object> Conversions::read(nb::handle tree, nb::handle key) {
    if (own_get_ && PyUnicode_CheckExact(key.ptr())) return find(tree, key);
    // Anything but text is refused (or read) as the function itself does it; an
    // app's function in its place is called for every value.
    try {
        return call_app(a_.global("_get_key_recursive"), tree, key);
    } catch (nb::python_error& error) {
        if (!error.matches(not_found_)) throw;
        return std::nullopt;
    }
}

void Conversions::write(nb::handle tree, nb::handle key, nb::handle value) {
    if (own_set_ && PyUnicode_CheckExact(key.ptr()))
        set(tree, key, value);
    else
        call_app(a_.global("_set_key_recursive"), tree, key, value);
}

// Most types have no converter, so failures that leave a value as stored are
// dropped where they arise, unthrown.
void Conversions::convert(nb::handle tree, nb::handle key, nb::handle type, nb::handle value) {
    nb::object field = lookup(mapping_, type);
    if (!field.is_valid()) return;
    PyObject* converter = PyObject_GetAttr(field.ptr(), "_deserialize_param"_name.ptr());
    if (!converter) return drop_or_throw();
    nb::object bound = nb::steal(converter);
    // A converter is handed the value of the deep copy, before any munchify:
    // a stored date that is a mapping fails as `strptime` fails on a dict.
    nb::object handed = munch_ && !is_scalar(value.ptr()) ? PlainTree::plain(value.ptr(), munch_) : nb::borrow(value);
    auto call = [&] { return PyObject_CallFunctionObjArgs(converter, handed.ptr(), api_.ptr(), nullptr); };
    PyObject* made = may_run_app_code(bound) ? run_app_code(call) : call();
    if (!made) return drop_or_throw();
    nb::object result = nb::steal(made);
    if (munchify_results_ && munchify_changes(result)) result = munchified(a_, result);
    try {
        write(tree, key, result);
    } catch (nb::python_error& error) {
        if (!matches(error, PyExc_KeyError) && !matches(error, PyExc_AttributeError)) throw;
    }
}

// Whether munchify would make something new of a converted value: containers
// and mappings, yes; dates, points, entities and other objects stay. Known per
// type for the rest of the call.
bool Conversions::munchify_changes(nb::handle value) {
    PyObject* o = value.ptr();
    if (PyDict_Check(o) || PyList_Check(o) || PyTuple_Check(o)) return true;
    PyTypeObject* type = Py_TYPE(o);
    auto known = mapping_types_.find(type);
    if (known != mapping_types_.end()) return known->second;
    if (!mapping_abc_.is_valid()) mapping_abc_ = nb::module_::import_("collections.abc").attr("Mapping"_name);
    const bool mapping = nb::isinstance(value, mapping_abc_);
    mapping_types_.emplace(type, mapping);
    return mapping;
}

namespace {

// `record[key]`: a plain dict's item read in place, KeyError as its subscription raises it.
nb::object member(nb::handle record, nb::handle key) {
    if (!PyDict_CheckExact(record.ptr())) return owned(PyObject_GetItem(record.ptr(), key.ptr()));
    if (PyObject* found = PyDict_GetItemWithError(record.ptr(), key.ptr())) return nb::borrow(found);
    if (!PyErr_Occurred()) PyErr_SetObject(PyExc_KeyError, key.ptr());
    throw nb::python_error();
}

bool equal(nb::handle left, nb::handle right) {
    const int same = PyObject_RichCompareBool(left.ptr(), right.ptr(), Py_EQ);
    if (same < 0) throw nb::python_error();
    return same;
}

}  // namespace

void Conversions::convert_element(nb::handle tree, nb::handle path, nb::handle record, nb::handle array_type,
                                  nb::handle table_type) {
    std::optional<nb::object> value = read(tree, path);
    if (!value) return;
    nb::object type = member(record, "type"_name);
    if (equal(type, array_type) || equal(type, table_type))
        convert_rows(*value, member(record, "sub_types"_name));
    else
        convert(tree, path, type, *value);
}

void Conversions::convert_all(nb::handle param_types, nb::handle tree, nb::handle array_type,
                              nb::handle table_type) {
    PyObject* types = param_types.ptr();
    if (!PyDict_CheckExact(types)) {
        for (nb::handle pair : param_types.attr("items"_name)()) {
            auto [path, record] = unpack_pair(pair);
            convert_element(tree, path, record, array_type, table_type);
        }
        return;
    }
    // As the dict's items iterator steps: a change of its size, or of its keys, ends the walk with its error.
    const Py_ssize_t size = PyDict_GET_SIZE(types);
    Py_ssize_t left = size, position = 0;
    PyObject *path, *record;
    while (true) {
        if (PyDict_GET_SIZE(types) != size) raise_error(PyExc_RuntimeError, "dictionary changed size during iteration");
        if (!PyDict_Next(types, &position, &path, &record)) return;
        if (left-- == 0) raise_error(PyExc_RuntimeError, "dictionary keys changed during iteration");
        // Held: a converter may change the dict.
        nb::object held_path = nb::borrow(path), held_record = nb::borrow(record);
        convert_element(tree, held_path, held_record, array_type, table_type);
    }
}

void Conversions::convert_rows(nb::handle rows, nb::handle sub_types) {
    for (nb::handle pair : sub_types.attr("items"_name)()) {
        auto [row_key, row_type] = unpack_pair(pair);
        for (nb::handle row : rows) {
            std::optional<nb::object> value = read(row, row_key);
            if (!value) continue;
            nb::object type = lookup(row_type, "type"_name);
            if (type.is_valid()) convert(row, row_key, type, *value);
        }
    }
}

}  // namespace tessam::parametrization::walk
