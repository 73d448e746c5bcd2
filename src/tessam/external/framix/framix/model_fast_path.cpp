// The model builder's fast path, on the C API: the identities of the checked lists' objects, a default name, and
// the model document. Measured by benchmarks/framix_model_benchmark.py.
//
// A factory checks that each object it is given is one its model made, by identity. A set of the objects'
// addresses per checked list answers that with one probe of a table: no int is made for an identity, and the
// collector finds nothing in it to visit. A copy or a pickle of the table is the dict of sets of identities (ints)
// that the factories also read, and the factories take the generic road on such a dict.
//
// The document is what the interpreter's json gives when it writes the model's mapping as text (every value that
// is no JSON value replaced by its `_serialize`) and reads that text back: plain dicts and lists of str, int,
// float, bool and None. Writing and reading a text of a hundred thousand objects costs several times what the
// objects' own pieces cost, so the walk makes the values that reading would make, directly: a str, int or float
// of the exact type is itself (the text would read back an equal one), a subclass's value becomes one of the
// exact type as the text writes it, a list or tuple a new list (one of an app's own kind made of what its
// iteration gives, as json's encoder writes it), a dict a new dict with the same keys in the same order; a piece
// that no one else holds (the fresh result of a `_serialize`) is taken over in place. The objects'
// `_serialize` are called in the order json calls them, so an app's override or a patched method is run as
// before. What the walk does not take on exactly (a key that is not a str, a dict of a subclass, a value met again
// inside itself) is handed to json as it stands, which gives its own result or its own error.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "tessam/external/framix/framix/model.hpp"

#include "support/json.hpp"

namespace tessam::framix {

namespace {

nb::object owned(PyObject* value) {
    if (!value) throw nb::python_error();
    return nb::steal(value);
}

// Object addresses in open addressing: linear probing in a table of a power of two, at most half full. A probe
// stops at the first empty place.
class AddressSet {
public:
    bool contains(const void* address) const noexcept {
        if (slots_.empty()) return false;
        for (std::size_t i = home(address);; i = next(i)) {
            if (slots_[i] == address) return true;
            if (!slots_[i]) return false;
        }
    }

    void add(const void* address) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        std::size_t i = home(address);
        for (; slots_[i]; i = next(i))
            if (slots_[i] == address) return;
        slots_[i] = address;
        ++count_;
    }

    void discard(const void* address) {
        if (slots_.empty()) return;
        std::size_t i = home(address);
        for (; slots_[i] != address; i = next(i))
            if (!slots_[i]) return;
        slots_[i] = nullptr;
        --count_;
        // The rest of the run is placed again, so that no probe stops short at the new empty place.
        for (i = next(i); slots_[i]; i = next(i)) {
            const void* moved = slots_[i];
            slots_[i] = nullptr;
            --count_;
            add(moved);
        }
    }

    template <class Each>
    void for_each(Each&& each) const {
        for (const void* address : slots_)
            if (address) each(address);
    }

private:
    std::size_t mask() const noexcept { return slots_.size() - 1; }
    std::size_t next(std::size_t i) const noexcept { return (i + 1) & mask(); }
    // Objects are aligned to 16 bytes: the low bits say nothing.
    std::size_t home(const void* address) const noexcept {
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address) >> 4);
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    void grow() {
        std::vector<const void*> old(slots_.empty() ? 8 : slots_.size() * 2, nullptr);
        old.swap(slots_);
        shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots_.size()));
        count_ = 0;
        for (const void* address : old)
            if (address) add(address);
    }

    std::vector<const void*> slots_;
    std::size_t count_ = 0;
    unsigned shift_ = 64;
};

constexpr std::size_t checked_count = std::size(CHECKED_LISTS);

// A model's `_known`: one set for each checked list. It refers to no object, so the collector does not track it.
struct KnownObjects {
    PyObject_HEAD
    std::array<AddressSet, checked_count> sets;
};

// No gate: C API and a destructor only.
void known_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    std::destroy_at(&reinterpret_cast<KnownObjects*>(self)->sets);
    type->tp_free(self);
    Py_DECREF(type);
}

// What a copy or a pickle keeps: the dict of the same identities as ints, a set for each checked list.
PyObject* known_reduce(PyObject* self, PyObject*) {
    return gate<PyObject*>(nullptr, [&]() -> PyObject* {
        nb::list items;
        const auto* known = reinterpret_cast<KnownObjects*>(self);
        for (std::size_t i = 0; i < checked_count; ++i) {
            nb::set identities;
            known->sets[i].for_each([&](const void* address) {
                identities.add(nb::int_(reinterpret_cast<std::uintptr_t>(address)));
            });
            items.append(nb::make_tuple(interned(CHECKED_LISTS[i]), identities));
        }
        return nb::make_tuple(nb::handle(reinterpret_cast<PyObject*>(&PyDict_Type)), nb::make_tuple(items))
            .release()
            .ptr();
    });
}

PyMethodDef known_methods[] = {{"__reduce__", known_reduce, METH_NOARGS, nullptr}, {nullptr, nullptr, 0, nullptr}};

PyTypeObject* known_type() {
    static Once<nb::object> type;
    return reinterpret_cast<PyTypeObject*>(type.get([] {
        PyType_Slot slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(known_dealloc)},
                               {Py_tp_methods, known_methods},
                               {Py_tp_doc, const_cast<char*>("The identities of a model's objects, by list.")},
                               {0, nullptr}};
        PyType_Spec spec{"tessam.external.framix.framix._KnownObjects", sizeof(KnownObjects), 0,
                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
        return owned(PyType_FromSpec(&spec));
    }).ptr());
}

KnownObjects* known_objects(nb::handle known) noexcept {
    PyTypeObject* type = known_type();
    return Py_TYPE(known.ptr()) == type ? reinterpret_cast<KnownObjects*>(known.ptr()) : nullptr;
}

class Walk {
public:
    Walk(nb::handle json, nb::handle hook) : json_(json), hook_(hook) {}

    // Whether the document may hold a non-finite number: then it is looked for.
    bool unsure() const noexcept { return unsure_; }

    nb::object value(nb::handle item) { return convert(item.ptr(), false); }

    // The document's own mapping, made by Model: a new dict of the converted values, keys as they are.
    nb::object mapping(nb::dict mapping) {
        nb::object made = owned(PyDict_New());
        for (auto [key, item] : mapping)
            if (PyDict_SetItem(made.ptr(), key.ptr(), value(item).ptr()) < 0) throw nb::python_error();
        return made;
    }

private:
    // `fresh`: held only by a container this walk alone holds, so it may change in place.
    nb::object convert(PyObject* item, bool fresh) {
        if (item == Py_None || item == Py_True || item == Py_False) return nb::borrow(item);
        PyTypeObject* type = Py_TYPE(item);
        if (type == &PyUnicode_Type || type == &PyLong_Type) return nb::borrow(item);
        if (type == &PyFloat_Type) {
            if (!std::isfinite(PyFloat_AS_DOUBLE(item))) unsure_ = true;
            return nb::borrow(item);
        }
        if (type == &PyDict_Type) return dict(item, fresh && Py_REFCNT(item) == 1);
        if (type == &PyList_Type) return sequence(item, fresh && Py_REFCNT(item) == 1);
        if (type == &PyTuple_Type) return sequence(item, false);
        // Subclasses of the JSON types are written as the value of the base type.
        if (PyUnicode_Check(item)) return owned(PyUnicode_FromObject(item));
        if (PyLong_Check(item)) {
            nb::object text = owned(PyLong_Type.tp_repr(item));
            return owned(PyLong_FromUnicodeObject(text.ptr(), 10));
        }
        if (PyFloat_Check(item)) {
            const double number = PyFloat_AS_DOUBLE(item);
            if (!std::isfinite(number)) unsure_ = true;
            return owned(PyFloat_FromDouble(number));
        }
        if (PyList_Check(item) || PyTuple_Check(item)) return iterated(item);
        if (PyDict_Check(item)) return handed_over(item);
        return serialized(item);
    }

    // A value that is no JSON value: its `_serialize`, converted in turn.
    nb::object serialized(PyObject* item) {
        Entered entered(*this, item);
        if (!entered) return handed_over(item);
        nb::object piece = call_method(item, "_serialize"_name);
        // The piece is held here alone when nothing else kept it.
        return convert(piece.ptr(), true);
    }

    nb::object dict(PyObject* item, bool in_place) {
        {
            Py_ssize_t position = 0;
            PyObject *key, *entry;
            while (PyDict_Next(item, &position, &key, &entry))
                if (!PyUnicode_CheckExact(key)) return handed_over(item);
        }
        Entered entered(*this, item);
        if (!entered) return handed_over(item);
        if (in_place) {
            Py_ssize_t position = 0;
            PyObject *key, *entry;
            while (PyDict_Next(item, &position, &key, &entry)) {
                // Replacing the value of a key leaves the iteration's position as it is.
                nb::object made = convert(entry, true);
                if (made.ptr() != entry && PyDict_SetItem(item, key, made.ptr()) < 0) throw nb::python_error();
            }
            return nb::borrow(item);
        }
        // The items as they are now, as json takes them before writing the first. A new dict of str keys
        // grows as json's reading makes it (one presized would keep keys of any kind, and be larger).
        std::vector<std::pair<nb::object, nb::object>> items;
        items.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(item)));
        Py_ssize_t position = 0;
        PyObject *key, *entry;
        while (PyDict_Next(item, &position, &key, &entry)) items.emplace_back(nb::borrow(key), nb::borrow(entry));
        nb::object made = owned(PyDict_New());
        for (auto& [k, v] : items)
            if (PyDict_SetItem(made.ptr(), k.ptr(), convert(v.ptr(), false).ptr()) < 0) throw nb::python_error();
        return made;
    }

    // A list is read by index to its current end, as json reads it; a tuple's items are its own.
    nb::object sequence(PyObject* item, bool in_place) {
        Entered entered(*this, item);
        if (!entered) return handed_over(item);
        const bool list = PyList_Check(item);
        auto size = [&] { return list ? PyList_GET_SIZE(item) : PyTuple_GET_SIZE(item); };
        if (in_place) {
            for (Py_ssize_t i = 0; i < size(); ++i) {
                PyObject* entry = PyList_GET_ITEM(item, i);
                nb::object made = convert(entry, true);
                if (made.ptr() != entry) PyList_SetItem(item, i, made.release().ptr());
            }
            return nb::borrow(item);
        }
        nb::object made = owned(PyList_New(0));
        for (Py_ssize_t i = 0; i < size(); ++i) {
            nb::object entry = nb::borrow(list ? PyList_GET_ITEM(item, i) : PyTuple_GET_ITEM(item, i));
            if (PyList_Append(made.ptr(), convert(entry.ptr(), false).ptr()) < 0) throw nb::python_error();
        }
        return made;
    }

    // A list or tuple of an app's own kind, as json's encoder takes it: iterated
    // once into a list, which is then written; an empty one without more.
    nb::object iterated(PyObject* item) {
        PyObject* iterator = PyObject_GetIter(item);
        if (!iterator) {
            // Not iterable after all: json refuses it in its own words.
            if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw nb::python_error();
            PyErr_Clear();
            return handed_over(item);
        }
        nb::object items = owned(PySequence_List(nb::steal(iterator).ptr()));
        if (PyList_GET_SIZE(items.ptr()) == 0) return items;
        Entered entered(*this, item);
        if (!entered) return handed_over(item);
        // The list is this walk's own; its items are the app's.
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.ptr()); ++i) {
            nb::object entry = nb::borrow(PyList_GET_ITEM(items.ptr(), i));
            nb::object made = convert(entry.ptr(), false);
            if (made.ptr() != entry.ptr()) PyList_SetItem(items.ptr(), i, made.release().ptr());
        }
        return items;
    }

    // json's own round trip of one value: its result, or the error it raises for it.
    nb::object handed_over(PyObject* item) {
        unsure_ = true;
        nb::object text = call_app(json_.attr("dumps"_name), nb::handle(item), nb::arg("default") = hook_);
        return call_app(json_.attr("loads"_name), text);
    }

    // One level of the walk. It counts against the recursion limit as json's levels do, and the value stays
    // on the path, so a value met inside itself is noticed (false then).
    class Entered {
    public:
        Entered(Walk& walk, PyObject* item) : walk_(walk), guard_(" while encoding a JSON object") {
            for (PyObject* outer : walk.path_)
                if (outer == item) return;
            walk.path_.push_back(item);
            entered_ = true;
        }
        ~Entered() {
            if (entered_) walk_.path_.pop_back();
        }
        explicit operator bool() const noexcept { return entered_; }

    private:
        Walk& walk_;
        RecursionGuard guard_;
        bool entered_ = false;
    };

    nb::handle json_, hook_;
    std::vector<PyObject*> path_;
    bool unsure_ = false;
};

}  // namespace

nb::object new_known_objects() {
    PyTypeObject* type = known_type();
    PyObject* made = type->tp_alloc(type, 0);
    if (!made) throw nb::python_error();
    std::construct_at(&reinterpret_cast<KnownObjects*>(made)->sets);
    return nb::steal(made);
}

bool is_known_objects(nb::handle known) noexcept { return known_objects(known) != nullptr; }

bool knows(nb::handle known, std::size_t list, nb::handle object) noexcept {
    return known_objects(known)->sets[list].contains(object.ptr());
}

void add_known(nb::handle known, std::size_t list, nb::handle object) {
    known_objects(known)->sets[list].add(object.ptr());
}

void discard_known(nb::handle known, std::size_t list, nb::handle object) {
    known_objects(known)->sets[list].discard(object.ptr());
}

nb::object numbered_text(std::string_view prefix, std::size_t number) {
    char digits[24];
    char* first = digits + sizeof digits;
    do *--first = static_cast<char>('0' + number % 10);
    while (number /= 10);
    const std::size_t count = static_cast<std::size_t>(digits + sizeof digits - first);
    // The prefixes are ASCII, as the digits are: the text is made in place, without decoding.
    PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(prefix.size() + count), 127);
    if (!text) throw nb::python_error();
    auto* characters = static_cast<char*>(PyUnicode_DATA(text));
    std::memcpy(characters, prefix.data(), prefix.size());
    std::memcpy(characters + prefix.size(), first, count);
    return nb::steal(text);
}

bool interpreters_json(nb::handle json) { return json_as_loaded(json) && json_reads_as_loaded(json); }

nb::object model_document(nb::dict mapping, nb::handle json, nb::handle hook, bool& unsure) {
    // The walk makes a large tree of new containers that cannot be garbage while it runs.
    PausedCollection paused;
    Walk walk(json, hook);
    nb::object document = walk.mapping(mapping);
    unsure = walk.unsure();
    return document;
}

}  // namespace tessam::framix
