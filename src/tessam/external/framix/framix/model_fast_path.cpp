// The model builder's fast path, on the C API: where the checked lists' objects stand, a default name, and the
// model document. Measured by benchmarks/framix_model_benchmark.py.
//
// A factory checks that each object it is given is in its model's list, by identity. Scanning the list would make
// building a model quadratic, so each list has a table of where its objects were seen: one probe finds the place,
// and the list itself confirms it. What the table misses (a list the app changed, a copy's list read for the
// first time) is read from the list; the answer is always the list's. The tables live beside the models, in none
// of their attributes, and hold no object.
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
#include <algorithm>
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

#include "support/beside.hpp"
#include "support/json.hpp"

namespace tessam::framix {

namespace {

nb::object owned(PyObject* value) {
    if (!value) throw nb::python_error();
    return nb::steal(value);
}

// An exact list or dict read by place: a list's index, a dict's position as PyDict_Next takes it. Reading runs no
// code of an app's.
PyObject* item_at(PyObject* items, Py_ssize_t& place) noexcept {
    if (PyList_CheckExact(items)) return place < PyList_GET_SIZE(items) ? PyList_GET_ITEM(items, place++) : nullptr;
    PyObject *key, *value;
    return PyDict_Next(items, &place, &key, &value) ? value : nullptr;
}

// Where objects stood in a container: places in open addressing (linear probing in a table of a power of two, at
// most half full), each under the hash of the object's address. A probe stops at the first empty slot. A place is
// only ever a hint, confirmed against the container: the table holds no address and no object.
class Places {
public:
    // Whether the object stands at a place noted under it, as the container is now.
    bool finds(PyObject* items, PyObject* object) const noexcept {
        if (slots_.empty()) return false;
        for (std::size_t i = home(object); slots_[i]; i = next(i)) {
            Py_ssize_t at = slots_[i] - 1;
            if (item_at(items, at) == object) return true;
        }
        return false;
    }

    // Notes the object read at `place` of the container.
    void note(PyObject* items, PyObject* object, Py_ssize_t place) {
        if (place >= Py_ssize_t{UINT32_MAX}) return;  // beyond what a slot holds: the container is read instead
        if ((count_ + 1) * 2 > slots_.size()) grow(items);
        std::size_t i = home(object);
        while (slots_[i]) i = next(i);
        slots_[i] = static_cast<std::uint32_t>(place + 1);
        ++count_;
    }

    void clear() noexcept {
        std::fill(slots_.begin(), slots_.end(), 0);
        count_ = 0;
    }

    // How far the container was read: the place after the last one noted.
    Py_ssize_t covered = 0;

private:
    std::size_t next(std::size_t i) const noexcept { return (i + 1) & (slots_.size() - 1); }
    // Objects are aligned to 16 bytes: the low bits say nothing.
    std::size_t home(const void* address) const noexcept {
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address) >> 4);
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    // Each place is put again under what the container holds there now; one beyond its end is dropped.
    void grow(PyObject* items) {
        std::vector<std::uint32_t> old(slots_.empty() ? 8 : slots_.size() * 2, 0);
        old.swap(slots_);
        shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots_.size()));
        count_ = 0;
        for (std::uint32_t slot : old) {
            if (!slot) continue;
            Py_ssize_t at = slot - 1;
            if (PyObject* item = item_at(items, at)) {
                std::size_t i = home(item);
                while (slots_[i]) i = next(i);
                slots_[i] = slot;
                ++count_;
            }
        }
    }

    std::vector<std::uint32_t> slots_;  // a place plus one; 0: empty
    std::size_t count_ = 0;
    unsigned shift_ = 64;
};

constexpr std::size_t checked_count = std::size(CHECKED_LISTS);

// Each model's places, one table for each checked list, made at its first check. They live beside the model, not
// in it: a copy or a pickle carries only the lists, and a copy's own places are read from its own lists.
struct ModelPlaces {
    std::array<std::unique_ptr<Places>, checked_count> lists;
};

// The model's table for one list, or null where the model can have none (no weak reference to it).
Places* places_of(PyObject* model, std::size_t list) {
    static KeptBeside<ModelPlaces>* const kept = new KeptBeside<ModelPlaces>;  // kept to the end
    ModelPlaces* places = kept->find(model);
    if (!places && !(places = kept->make(model))) return nullptr;
    std::unique_ptr<Places>& table = places->lists[list];
    if (!table) table = std::make_unique<Places>();
    return table.get();
}

// Whether the object stands in the container, by identity: where it was noted; else among what was added since
// the container was last read, noted on the way; else anywhere in it, which is then noted anew, since it was
// changed in place (an entry replaced, inserted or taken out). A stranger costs one read of the container.
bool stands_in(Places& places, PyObject* items, PyObject* object) {
    if (places.finds(items, object)) return true;
    bool found = false;
    Py_ssize_t place = places.covered, before = place;
    for (PyObject* item; (item = item_at(items, place)); before = place) {
        places.note(items, item, before);
        found = found || item == object;
    }
    places.covered = before;
    if (found) return true;
    place = 0;
    for (PyObject* item; (item = item_at(items, place));) found = found || item == object;
    if (!found) return false;
    places.clear();
    place = before = 0;
    for (PyObject* item; (item = item_at(items, place)); before = place) places.note(items, item, before);
    places.covered = before;
    return true;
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

bool model_holds(nb::handle model, std::size_t list, nb::handle items, nb::handle object) {
    PyObject* container = items.ptr();
    const bool dict = list == checked_place("_layers");
    if (dict ? PyDict_CheckExact(container) : PyList_CheckExact(container)) {
        if (Places* places = places_of(model.ptr(), list)) return stands_in(*places, container, object.ptr());
        Py_ssize_t place = 0;
        for (PyObject* item; (item = item_at(container, place));)
            if (item == object.ptr()) return true;
        return false;
    }
    // Any other container through its own iteration, the layers through their values().
    nb::object values = dict ? items.attr("values"_name)() : nb::borrow(items);
    for (nb::handle item : nb::iter(values))
        if (item.is(object)) return true;
    return false;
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
