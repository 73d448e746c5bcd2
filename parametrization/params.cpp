// The params functions: values at dotted paths, and params between the form an
// app holds them in and the form the platform stores. Params can be large (a
// dynamic array of thousands of rows, arrays of a million numbers), so the walks
// run over the containers directly and call into Python only for the objects
// that need it.
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

#include "parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

nb::object owned(PyObject* value) {
    if (!value) throw nb::python_error();
    return nb::steal(value);
}

bool matches(const nb::python_error& error, PyObject* type) { return error.matches(nb::handle(type)); }


// ---------------------------------------------------------------------------
// Dotted paths

bool has_point(PyObject* key) {
    const Py_ssize_t at = PyUnicode_FindChar(key, '.', 0, PyUnicode_GET_LENGTH(key), 1);
    if (at == -2) throw nb::python_error();
    return at >= 0;
}

// `key.split('.')`: empty components stay; None fails as its `split` does.
nb::object components(nb::handle key) {
    if (!PyUnicode_Check(key.ptr())) return key.attr("split")(".");
    return owned(PyUnicode_Split(key.ptr(), nb::str(".").ptr(), -1));
}

// Walks `params` down the components of `key`, up to but not including the
// last `skip_last` components. Gives the value reached, or nothing when a
// subscription on the way raised KeyError; with `miss` given, that KeyError is
// kept there (a plain dict raises none of its own, so one is made), otherwise
// dropped. Every other error passes.
std::optional<nb::object> walk(nb::handle params, nb::handle key, bool skip_last, nb::object* last,
                               std::optional<nb::python_error>* miss) {
    nb::object value = nb::borrow(params);
    auto descend = [&](PyObject* component) -> bool {
        if (PyDict_CheckExact(value.ptr())) {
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

    if (PyUnicode_CheckExact(key.ptr()) && !has_point(key.ptr())) {
        if (skip_last) {
            *last = nb::borrow(key);
            return value;
        }
        if (!descend(key.ptr())) return std::nullopt;
        return value;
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

// The value at a dotted path, or nothing when the path is not there (neither
// as a path nor as one whole top-level key).
std::optional<nb::object> find_key(nb::handle params, nb::handle key) {
    if (auto found = walk(params, key, false, nullptr, nullptr)) return found;
    const int whole = PySequence_Contains(params.ptr(), key.ptr());
    if (whole < 0) throw nb::python_error();
    if (!whole) return std::nullopt;
    return owned(PyObject_GetItem(params.ptr(), key.ptr()));
}

// Replaces the value at a dotted path; a path whose levels are missing is
// skipped, unless the whole key is a top-level key.
void set_key(nb::handle params, nb::handle key, nb::handle value) {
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

nb::object get_key_recursive(const Args& a) {
    nb::handle params = a[0], key = a[1];
    std::optional<nb::python_error> miss;
    if (auto found = walk(params, key, false, nullptr, &miss)) return *found;
    // What follows runs as the except block of the failed look-up would.
    Handling handling(*miss);
    const int whole = PySequence_Contains(params.ptr(), key.ptr());
    if (whole < 0) throw nb::python_error();
    if (whole) return owned(PyObject_GetItem(params.ptr(), key.ptr()));
    nb::object error = a.global("_ParamNotFoundError")(key);
    PyException_SetCause(error.ptr(), nullptr);  // raise ... from None
    raise_instance(error);
}

nb::object set_key_recursive(const Args& a) {
    set_key(a[0], a[1], a[2]);
    return nb::none();
}

nb::object add_key_recursive(const Args& a) {
    nb::handle dictionary = a[0], keys = a[1], value = a[2];
    nb::object parts = PyUnicode_Check(keys.ptr()) ? components(keys) : nb::borrow(keys);
    const Py_ssize_t n = PyObject_Length(parts.ptr());
    if (n < 0) throw nb::python_error();
    if (n > 1) {
        nb::object first = owned(PySequence_GetItem(parts.ptr(), 0));
        nb::object inner = dictionary.attr("get")(first, nb::dict());
        nb::object rest = owned(PySequence_GetSlice(parts.ptr(), 1, n));
        // Through the module's name, so that each level is checked as a call
        // of the function itself would check it.
        nb::object placed = a.global("_add_key_recursive")(inner, rest, value);
        if (PyObject_SetItem(dictionary.ptr(), first.ptr(), placed.ptr()) < 0) throw nb::python_error();
    } else {
        nb::object first = owned(PySequence_GetItem(parts.ptr(), 0));
        if (PyObject_SetItem(dictionary.ptr(), first.ptr(), value.ptr()) < 0) throw nb::python_error();
    }
    return nb::borrow(dictionary);
}

// ---------------------------------------------------------------------------
// Serialisation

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
// booleans; the stored value of each follows from them without Python.
enum class Element { none, float64, float32, boolean, i8, u8, i16, u16, i32, u32, i64, u64 };

Element element_of(const Py_buffer& view) {
    const char* format = view.format ? view.format : "B";
    if (format[0] == '@') ++format;
    if (format[0] == '\0' || format[1] != '\0') return Element::none;
    const Py_ssize_t size = view.itemsize;
    auto sized = [size](Element kind, std::size_t expected) { return size == Py_ssize_t(expected) ? kind : Element::none; };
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

class Serializer {
public:
    explicit Serializer(const Args& a)
        : a_(a),
          np_(a.global("np")),
          ndarray_(np_.attr("ndarray")),
          floating_(np_.attr("floating")),
          integer_(np_.attr("integer")),
          dates_(nb::make_tuple(a.global("datetime").attr("datetime"), a.global("datetime").attr("date"))),
          geo_point_(a.global("GeoPoint")),
          geo_polyline_(a.global("GeoPolyline")),
          geo_polygon_(a.global("GeoPolygon")),
          entity_(a.global("Entity")),
          file_resource_(a.global("FileResource")),
          munch_(a.global("Munch")) {}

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

    // A new plain dict: same keys, same order, stored values.
    nb::object mapping(PyObject* o) {
        nb::object stored = owned(PyDict_New());
        PyTypeObject* type = Py_TYPE(o);
        if (type == &PyDict_Type || nb::handle(reinterpret_cast<PyObject*>(type)).is(munch_)) {
            Py_ssize_t position = 0;
            PyObject *key, *item;
            while (PyDict_Next(o, &position, &key, &item)) {
                // Held: a converter may run Python code that changes the mapping.
                nb::object k = nb::borrow(key), v = nb::borrow(item);
                if (PyDict_SetItem(stored.ptr(), k.ptr(), value(v).ptr()) < 0) throw nb::python_error();
            }
            return stored;
        }
        for (nb::handle pair : nb::handle(o).attr("items")()) {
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

    nb::object object(PyObject* o) {
        if (nb::isinstance(o, ndarray_)) {
            if (nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(o))).is(ndarray_)) {
                Buffer buffer(o);
                if (buffer.ok() && buffer.view().ndim > 0 && !buffer.view().suboffsets) {
                    const Element kind = element_of(buffer.view());
                    if (kind != Element::none)
                        return stored_dimension(buffer.view(), kind, 0, static_cast<const char*>(buffer.view().buf));
                }
            }
            nb::object listed = nb::handle(o).attr("tolist")();
            RecursionGuard depth(" while serializing params");
            return value(listed);
        }
        if (nb::isinstance(o, floating_)) return owned(PyNumber_Float(o));
        if (nb::isinstance(o, integer_)) return owned(PyNumber_Long(o));
        if (nb::isinstance(o, dates_)) return nb::handle(o).attr("isoformat")();
        if (nb::isinstance(o, geo_point_)) return converted("GeoPointField", o);
        if (nb::isinstance(o, geo_polyline_)) return converted("GeoPolylineField", o);
        if (nb::isinstance(o, geo_polygon_)) return converted("GeoPolygonField", o);
        if (nb::isinstance(o, entity_)) return a_.global("_EntityOptionField").attr("_serialize_param")(nb::handle(o));
        if (nb::isinstance(o, file_resource_)) return a_.global("FileField").attr("_serialize_param")(nb::handle(o));
        return unless_nan(o);
    }

    nb::object converted(const char* field, PyObject* o) {
        nb::object stored = a_.global(field).attr("_serialize_param")(nb::handle(o));
        RecursionGuard depth(" while serializing params");
        return value(stored);
    }

    // None when numpy finds a NaN in the value; the value itself when it finds
    // none or cannot test it.
    nb::object unless_nan(PyObject* o) {
        try {
            nb::object nan = np_.attr("isnan")(nb::handle(o));
            if (truthy(nan.attr("any")())) return nb::none();
        } catch (nb::python_error& error) {
            if (!matches(error, PyExc_TypeError)) throw;
        }
        return nb::borrow(o);
    }

    const Args& a_;
    nb::object np_, ndarray_, floating_, integer_, dates_;
    nb::object geo_point_, geo_polyline_, geo_polygon_, entity_, file_resource_, munch_;
};

nb::object serialize_params(const Args& a) {
    nb::handle params = a[0];
    Serializer serializer(a);
    PyTypeObject* type = Py_TYPE(params.ptr());
    if (type == &PyDict_Type || nb::handle(reinterpret_cast<PyObject*>(type)).is(a.global("Munch")))
        return serializer.mapping(params.ptr());
    nb::object stored = owned(PyDict_New());
    for (nb::handle pair : params.attr("items")()) {
        auto [key, value] = unpack_pair(pair);
        if (PyDict_SetItem(stored.ptr(), key.ptr(), serializer.value(value).ptr()) < 0) throw nb::python_error();
    }
    return stored;
}

// ---------------------------------------------------------------------------
// Deserialisation

// Params as the platform stores them hold plain dicts, lists and JSON scalars.
// For those, the deep copy and the munchify below are done here; anything else
// (other mappings, subclasses, shared or cyclic containers, other objects) is
// left to `copy.deepcopy` and munch's `munchify` themselves.
struct Unusual {};

bool is_scalar(PyObject* o) {
    PyTypeObject* type = Py_TYPE(o);
    return o == Py_None || type == &PyUnicode_Type || type == &PyLong_Type || type == &PyFloat_Type ||
           type == &PyBool_Type || type == &PyBytes_Type || type == &PyComplex_Type;
}

// A new, empty instance of a dict subclass without running its __init__:
// munch's own class keeps nothing but its items.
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
            nb::object copied = owned(PyList_New(0));
            for (Py_ssize_t i = 0; i < PyList_GET_SIZE(o); ++i) {
                nb::object element = nb::borrow(PyList_GET_ITEM(o, i));
                if (PyList_Append(copied.ptr(), copy(element.ptr()).ptr()) < 0) throw nb::python_error();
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

private:
    // A container met twice is shared or part of a cycle.
    void met(PyObject* o) {
        if (!seen_.insert(o).second) throw Unusual{};
    }

    PyTypeObject* munch_;
    std::unordered_set<PyObject*> seen_;
};

// While the copy or the Munches are built, no app code runs and nothing built
// can be garbage yet: collections would only walk the growing tree again and
// again. They are paused meanwhile, and left as they were found.
class PausedCollection {
public:
    PausedCollection() : was_enabled_(PyGC_Disable() == 1) {}
    ~PausedCollection() {
        if (was_enabled_) PyGC_Enable();
    }
    PausedCollection(const PausedCollection&) = delete;
    PausedCollection& operator=(const PausedCollection&) = delete;

private:
    bool was_enabled_;
};

// munch's own Munch and munchify, unless the module's names were rebound.
PyTypeObject* own_munch(const Args& a) {
    nb::object munch = nb::module_::import_("munch");
    nb::object cls = a.global("Munch");
    if (!cls.is(munch.attr("Munch")) || !a.global("munchify").is(munch.attr("munchify"))) return nullptr;
    return reinterpret_cast<PyTypeObject*>(cls.ptr());
}

nb::object munchified(const Args& a, nb::handle tree) {
    if (PyTypeObject* munch = own_munch(a)) {
        nb::object mapping_abc = nb::module_::import_("collections.abc").attr("Mapping");
        try {
            PausedCollection paused;
            return PlainTree(munch).munchify(tree.ptr(), mapping_abc);
        } catch (Unusual&) {
        }
    }
    return a.global("munchify")(tree);
}

nb::object deep_copy(const Args& a, nb::handle params) {
    if (PyTypeObject* munch = own_munch(a)) {
        try {
            PausedCollection paused;
            return PlainTree(munch).copy(params.ptr());
        } catch (Unusual&) {
        }
    }
    return a.global("copy").attr("deepcopy")(params);
}

// The conversions of one call: each stored value whose element type has a
// converter becomes its object again.
class Conversions {
public:
    Conversions(const Args& a, nb::handle api)
        : a_(a), api_(api), mapping_(a.global("_FIELD_TYPE_MAPPING")),
          not_found_(a.global("_ParamNotFoundError")) {}

    // The value at a path of the params being converted; nothing when absent.
    std::optional<nb::object> read(nb::handle tree, nb::handle key) {
        if (PyUnicode_CheckExact(key.ptr())) return find_key(tree, key);
        // Anything but text is refused (or read) as the function itself does it.
        try {
            return a_.global("_get_key_recursive")(tree, key);
        } catch (nb::python_error& error) {
            if (!error.matches(not_found_)) throw;
            return std::nullopt;
        }
    }

    void write(nb::handle tree, nb::handle key, nb::handle value) {
        if (PyUnicode_CheckExact(key.ptr()))
            set_key(tree, key, value);
        else
            a_.global("_set_key_recursive")(tree, key, value);
    }

    // Converts the value at `key` of `tree` by the converter of `type`. A type
    // without one, a converter that fails with KeyError or AttributeError, or
    // a write that does, leaves the value as stored. Most types have no
    // converter, so those failures are dropped where they arise, unthrown.
    void convert(nb::handle tree, nb::handle key, nb::handle type, nb::handle value) {
        nb::object field = lookup(mapping_, type);
        if (!field.is_valid()) return;
        PyObject* converter = PyObject_GetAttrString(field.ptr(), "_deserialize_param");
        if (!converter) return drop_or_throw();
        nb::object bound = nb::steal(converter);
        PyObject* made = PyObject_CallFunctionObjArgs(converter, value.ptr(), api_.ptr(), nullptr);
        if (!made) return drop_or_throw();
        nb::object result = nb::steal(made);
        try {
            write(tree, key, result);
        } catch (nb::python_error& error) {
            if (!matches(error, PyExc_KeyError) && !matches(error, PyExc_AttributeError)) throw;
        }
    }

    // The same for each row of a dynamic array or a table.
    void convert_rows(nb::handle rows, nb::handle sub_types) {
        for (nb::handle pair : sub_types.attr("items")()) {
            auto [row_key, row_type] = unpack_pair(pair);
            for (nb::handle row : rows) {
                std::optional<nb::object> value = read(row, row_key);
                if (!value) continue;
                nb::object type = lookup(row_type, type_key_);
                if (type.is_valid()) convert(row, row_key, type, *value);
            }
        }
    }

private:
    // `mapping[key]`, or nothing when that raises KeyError or AttributeError.
    static nb::object lookup(nb::handle mapping, nb::handle key) {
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

    static void drop_or_throw() {
        if (!PyErr_ExceptionMatches(PyExc_KeyError) && !PyErr_ExceptionMatches(PyExc_AttributeError))
            throw nb::python_error();
        PyErr_Clear();
    }

    const Args& a_;
    nb::handle api_;
    nb::object mapping_;
    nb::object not_found_;
    nb::str type_key_{"type"};
};

nb::object deserialize_params(const Args& a) {
    nb::handle param_types = a[0], params = a[1], api = a[2];
    if (param_types.is_none()) return munchified(a, params);

    nb::object tree = deep_copy(a, params);
    nb::object array_type = a.global("DynamicArray").attr("_type");
    nb::object table_type = a.global("Table").attr("_type");
    Conversions conversions(a, api);
    for (nb::handle pair : param_types.attr("items")()) {
        auto [path, record] = unpack_pair(pair);
        std::optional<nb::object> value = conversions.read(tree, path);
        if (!value) continue;
        nb::object type = record["type"];
        if (type.equal(array_type) || type.equal(table_type))
            conversions.convert_rows(*value, record["sub_types"]);
        else
            conversions.convert(tree, path, type, *value);
    }
    return munchified(a, tree);
}

nb::object deserialize_summary(const Args& a) {
    nb::handle summary = a[0];
    nb::object supported = owned(PySet_New(nullptr));
    if (PySet_Add(supported.ptr(), nb::str("value").ptr()) < 0) throw nb::python_error();
    nb::dict values;
    for (nb::handle pair : summary.attr("items")()) {
        auto [key, summary_item] = unpack_pair(pair);
        nb::dict kept;
        for (nb::handle entry : summary_item.attr("items")()) {
            auto [name, value] = unpack_pair(entry);
            const int known = PySet_Contains(supported.ptr(), name.ptr());
            if (known < 0) throw nb::python_error();
            if (known) kept[name] = value;
        }
        values[key] = kept;
    }
    return a.global("Munch")(values);
}

}  // namespace

void declare_params(ModuleBody& body) {
    body.def("_get_key_recursive", "(params: Union[dict, Munch], key: str) -> Any", get_key_recursive,
             "\n:param params: Parameter set that contains the value.\n"
             ":param key: One key, or a concatenation of keys naming the levels of the parameter set separated "
             "by dots: 'this.key' on {'this': {'key': 'a value'}} gives 'a value'.\n"
             ":raises _ParamNotFoundError: when the key is not in the parameter set.\n");
    body.def("_set_key_recursive", "(params: Union[dict, Munch], key: str, value: Any) -> None", set_key_recursive,
             "\n:param params: Mapping that is updated in place.\n"
             ":param key: The key as text, levels separated by '.'.\n"
             ":param value: New value, stored at the place the key names.\n");
    body.def("_add_key_recursive", "(dictionary: dict, keys: Union[str, List[str]], value: Any) -> dict",
             add_key_recursive,
             "Stores a value at a dotted key: existing content under the key stays and missing levels are added, "
             "which makes it the function for building nested mappings such as the valid params.\n\n"
             ":param dictionary: The dict that is updated.\n"
             ":param keys: The key as text, levels separated by '.' (a list of the level names is accepted as "
             "well).\n"
             ":param value: New value.\n");

    // Each class that converts stored values, under its element type.
    body.at(ModuleBody::Location::current());
    nb::dict mapping;
    for (const char* name : {"GeoPointField", "GeoPolylineField", "GeoPolygonField", "_GeoMultiPointField",
                             "_GeoMultiPolylineField", "_GeoMultiPolygonField", "DateField", "EntityOptionField",
                             "ChildEntityOptionField", "SiblingEntityOptionField", "EntityMultiSelectField",
                             "ChildEntityMultiSelectField", "SiblingEntityMultiSelectField", "FileField",
                             "MultiFileField"}) {
        nb::object cls = body[name];
        mapping[cls.attr("_type")] = cls;
    }
    body.bind("_FIELD_TYPE_MAPPING", mapping);

    body.def("_serialize_params", "(params: Union[dict, Munch]) -> dict", serialize_params,
             "A JSON-ready form of a parameter set, for the points where params leave the SDK (request bodies, "
             "controller results). It stays private, so that the stored form of objects (e.g. a GeoPoint as a "
             "mapping of 'lat' and 'lon') is not something apps build on.\n\n"
             ":param params: A parameter set.\n");
    body.def("_deserialize_params",
             "(param_types: Optional[dict], params: Union[dict, Munch], api: _API = None) -> Munch",
             deserialize_params,
             "The parameter set with each value of a type found in _FIELD_TYPE_MAPPING converted into its "
             "object.\n\n"
             ":param param_types: Specification of an entity type's parametrization: a mapping from the dotted "
             "path of each element to a mapping with 'type' (the element type) and, for a dynamic array "
             "('DynamicArray') or a table ('table'), 'sub_types', a mapping from the name of each column or row "
             "member to its own mapping with 'type'.\n"
             ":param params: The parameter set.\n"
             ":param api: REST client handed to each converter, for values that refer to entities and files; may "
             "be None.\n");
    body.def("_deserialize_summary", "(summary: dict) -> Munch", deserialize_summary,
             "\n:param summary: An entity's stored summary.\n");
}

}  // namespace tessam::parametrization
