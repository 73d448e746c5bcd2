// Short roads to methods and attributes; each step is one the interpreter's
// lookup takes.
#include "support/own.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <unordered_map>

#include "support/errors.hpp"
#include "support/internals.h"
#include "support/python.hpp"

namespace tessam {

namespace {

DirectRoads roads;

nb::object owned(PyObject* value) {
    if (!value) throw nb::python_error();
    return nb::steal(value);
}

}  // namespace

// --- The inline values of a plain class.
//
// A plain class of 3.11 keeps its instances' attributes in an array beside
// each instance, each name at the place the class's shared keys give it. The
// order of first stores is kept in a few bytes in front of the array. Take a
// class with the generic getattr and setattr and nothing of the name in the
// way. While its version tag holds, the interpreter's specialised read and
// store take the name's place directly, and so do these. The layouts are
// those of support/internals.h, where the switch TESSAM_INLINE_VALUES says
// whether they are read at all.

namespace {

constexpr bool inline_values_known = TESSAM_INLINE_VALUES;

const tessam_unicode_entry* entries_of(const tessam_keys_head* keys) {
    const char* indices = reinterpret_cast<const char*>(keys) + sizeof(tessam_keys_head);
    return reinterpret_cast<const tessam_unicode_entry*>(indices + (std::size_t{1} << keys->log2_index_bytes));
}

// The shared keys of a class's instances, or null where it has none.
const tessam_keys_head* shared_keys(PyTypeObject* type) {
    if (!inline_values_known || !(type->tp_flags & Py_TPFLAGS_HEAPTYPE)) return nullptr;
    const auto* keys =
        reinterpret_cast<const tessam_keys_head*>(reinterpret_cast<PyHeapTypeObject*>(type)->ht_cached_keys);
    return keys && keys->kind == tessam_split_keys ? keys : nullptr;
}

// The inline values of an instance, null once it has a dict of its own.
PyObject** inline_values(PyObject* self) {
    if constexpr (!inline_values_known) return nullptr;
    return reinterpret_cast<PyObject***>(self)[tessam_values_word];
}

// The place of the managed dict of an instance of a class with one.
PyObject** managed_dict(PyObject* self) { return reinterpret_cast<PyObject**>(self) + tessam_dict_word; }

void add_to_insertion_order(PyObject** values, std::size_t place) {
    auto* size = reinterpret_cast<std::uint8_t*>(values) - 2;
    ++*size;
    size[-*size] = static_cast<std::uint8_t>(place);
}

// Whether the instances of `type` may keep the attribute `name` in its
// place, as far as the class goes: the rule of the interpreter's own
// specialiser. The class has no attribute of the name, or one whose type
// cannot change (an immutable type: a function, a str, an int) and is no
// data descriptor. The type of any other may gain a __set__ at any time, and
// that changes no version tag of the class.
bool nothing_in_the_way(PyTypeObject* type, PyObject* name) {
    PyObject* attribute = _PyType_Lookup(type, name);
    if (!attribute) return true;
    PyTypeObject* kind = Py_TYPE(attribute);
    return (kind->tp_flags & Py_TPFLAGS_IMMUTABLETYPE) && !kind->tp_descr_set;
}

enum class Found { places, not_yet, never };
enum class Access { store, read };

// The places of the names for instances of `type`. `not_yet` while a name is
// not among the class's shared keys (the generic store puts it there);
// `never` for a class whose instances keep a name otherwise, or whose generic
// setattr (for stores) or getattr (for reads) is replaced. `places` changes
// only when they are all found: until then it holds those of the class they
// were found for last, which the caller may still use for that class.
Found find_places(PyTypeObject* type, std::span<const nb::handle> names, std::vector<std::uint8_t>& places,
                  Access access) {
    const bool generic = access == Access::store ? type->tp_setattro == PyObject_GenericSetAttr
                                                 : type->tp_getattro == PyObject_GenericGetAttr;
    const tessam_keys_head* keys = shared_keys(type);
    if (!keys || !(type->tp_flags & Py_TPFLAGS_MANAGED_DICT) || !generic) return Found::never;
    std::vector<std::uint8_t> found;
    found.reserve(names.size());
    const tessam_unicode_entry* entries = entries_of(keys);
    for (nb::handle name : names) {
        if (!PyUnicode_CheckExact(name.ptr()) || !PyUnicode_CHECK_INTERNED(name.ptr())) return Found::never;
        if (!nothing_in_the_way(type, name.ptr())) return Found::never;
        Py_ssize_t place = 0;
        // Keys of the shared keys are interned: a name is found by identity.
        while (place < keys->entries && entries[place].key != name.ptr()) ++place;
        if (place == keys->entries) return keys->usable > 0 ? Found::not_yet : Found::never;
        found.push_back(static_cast<std::uint8_t>(place));
    }
    places.swap(found);
    return Found::places;
}

}  // namespace

namespace {

// The instance dict, where the name is no data descriptor and there is one:
// a type that keeps it at a fixed place (subclasses of OrderedDict,
// exceptions, int, tuple), or a plain class's instance that has come to keep
// a dict of its own (`vars()` of it, more names than the shared keys take).
// Else null. Inline attributes are
// read and written in their places (below): the C API would turn them into a
// dict, costing memory.
PyObject* plain_dict(PyObject* self, PyTypeObject* type, PyObject* name) {
    if (!PyUnicode_CheckExact(name)) return nullptr;
    PyObject** slot = nullptr;
    if (type->tp_flags & Py_TPFLAGS_MANAGED_DICT) {
        if (!inline_values_known || inline_values(self)) return nullptr;
        slot = managed_dict(self);
    } else if (type->tp_dictoffset == 0) {
        return nullptr;
    }
    // The type's cache is keyed by its version tag, which any change of the
    // class, a base, or the base order renews.
    PyObject* descriptor = _PyType_Lookup(type, name);
    if (descriptor && Py_TYPE(descriptor)->tp_descr_set) return nullptr;
    if (!slot) slot = _PyObject_GetDictPtr(self);  // no conversion for a dict at a fixed place
    return slot ? *slot : nullptr;
}

// Where a plain class keeps one name among its instances' inline values,
// found once per class and name and kept while the class's version tag holds.
// It says whether the generic protocol reads and writes it there (no data
// descriptor of the name, the generic getattr and setattr). The entry holds
// the name, so no other string comes to stand at its address.
struct Place {
    unsigned int version = 0;
    PyObject* name = nullptr;
    std::uint8_t place = 0;
    bool readable = false, writable = false;
};

Place places[1024];

// The entry of `name` for instances of `type`, or null where the name has no
// place (yet) among the class's inline values.
Place& entry_of(unsigned int version, PyObject* name) {
    return places[(version * 2654435761u ^ (reinterpret_cast<std::uintptr_t>(name) >> 4)) & 1023];
}

// The entry found afresh and kept, where the kept one is not for the class as it is now.
[[gnu::noinline]] const Place* place_found(PyTypeObject* type, PyObject* name) {
    Place& entry = entry_of(tessam_type_tag(type), name);
    if (!PyUnicode_CheckExact(name) || !PyUnicode_CHECK_INTERNED(name)) return nullptr;
    const tessam_keys_head* keys = shared_keys(type);
    if (!keys) return nullptr;
    const bool placed = nothing_in_the_way(type, name);
    const tessam_unicode_entry* entries = entries_of(keys);
    Py_ssize_t place = 0;
    while (place < keys->entries && entries[place].key != name) ++place;
    // The tag is read after the lookup, which gives the class one when it has none.
    const unsigned int found_for = tessam_type_tag(type);
    if (place == keys->entries || found_for == 0) return nullptr;
    Py_XSETREF(entry.name, Py_NewRef(name));
    entry.version = found_for;
    entry.place = static_cast<std::uint8_t>(place);
    entry.readable = placed && type->tp_getattro == PyObject_GenericGetAttr;
    entry.writable = placed && type->tp_setattro == PyObject_GenericSetAttr;
    return &entry;
}

// Asked at every read and store of our own objects: the kept entry is taken
// in place, the search is a call.
inline const Place* place_of(PyTypeObject* type, PyObject* name) {
    const unsigned int version = tessam_type_tag(type);
    const Place& entry = entry_of(version, name);
    if (entry.name == name && version != 0 && entry.version == version) return &entry;
    return place_found(type, name);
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
// __get__; none where they are not what the enum module of this interpreter
// makes (then every read takes the generic road).
struct StockEnumValue {
    nb::object descriptor, get;
};

const StockEnumValue& stock_enum_value() {
    static Once<StockEnumValue> stock;
    return stock.get([] {
        StockEnumValue found;
        try {
            nb::object enumeration = nb::module_::import_("enum");
            nb::object descriptor = nb::borrow(enumeration.attr("Enum"_name).attr("__dict__"_name)["value"]);
            nb::object fget = nb::getattr(descriptor, "fget", nb::none());
            const bool stock_kind = descriptor.type().is(enumeration.attr("property"_name)) &&
                                    nb::getattr(fget, "__module__", nb::none()).equal(nb::str("enum")) &&
                                    nb::getattr(fget, "__qualname__", nb::none()).equal(nb::str("Enum.value"));
            PyObject* get = _PyType_Lookup(Py_TYPE(descriptor.ptr()), get_name());
            if (stock_kind && get) {
                found.descriptor = descriptor;
                found.get = nb::borrow(get);
            }
        } catch (nb::python_error& error) {
            // Memory that ran out, or an interrupt, is no answer: the next read asks again.
            if (error.matches(PyExc_MemoryError) || !error.matches(PyExc_Exception)) throw;
            // No such enum module: the generic road.
        }
        return found;
    });
}

}  // namespace

const DirectRoads& direct_roads() noexcept { return roads; }

nb::object enum_value(nb::handle member) {
    static PyObject* const value = interned_text("value");
    static PyObject* const own_value = interned_text("_value_");
    const StockEnumValue& stock = stock_enum_value();
    PyTypeObject* type = Py_TYPE(member.ptr());
    // The lookups go through the interpreter's per-type cache: a class change anywhere on the way is seen.
    if (stock.descriptor.is_valid() && type->tp_getattro == PyObject_GenericGetAttr &&
        _PyType_Lookup(type, value) == stock.descriptor.ptr() &&
        _PyType_Lookup(Py_TYPE(stock.descriptor.ptr()), get_name()) == stock.get.ptr())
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

namespace {

// get_own of an object without inline values, or of a class with a lookup of its own.
[[gnu::noinline]] nb::object get_own_elsewhere(PyObject* o, PyTypeObject* type, nb::handle name) {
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

}  // namespace

nb::object get_own(nb::handle self, nb::handle name) {
    PyObject* o = self.ptr();
    PyTypeObject* type = Py_TYPE(o);
    if (type->tp_getattro == PyObject_GenericGetAttr && (type->tp_flags & Py_TPFLAGS_MANAGED_DICT)) {
        if (PyObject** values = inline_values(o)) {
            // In its place, as the interpreter's own specialised read takes it; an empty place (a class
            // attribute, a method, no such attribute) is the generic read's.
            const Place* place = place_of(type, name.ptr());
            if (place && place->readable) {
                if (PyObject* value = values[place->place]) {
                    ++roads.inline_reads;
                    return nb::borrow(value);
                }
            }
            return owned(PyObject_GenericGetAttr(o, name.ptr()));
        }
    }
    return get_own_elsewhere(o, type, name);
}

bool holds_no_attributes(nb::handle self) noexcept {
    PyObject* o = self.ptr();
    PyTypeObject* type = Py_TYPE(o);
    if (type->tp_flags & Py_TPFLAGS_MANAGED_DICT) {
        if constexpr (!inline_values_known) return false;
        // The count of inline values in use stands in the byte in front of the order of first stores.
        if (PyObject** values = inline_values(o)) return reinterpret_cast<const std::uint8_t*>(values)[-2] == 0;
        PyObject* dict = *managed_dict(o);
        return !dict || PyDict_GET_SIZE(dict) == 0;
    }
    if (type->tp_dictoffset == 0) return true;
    PyObject** slot = _PyObject_GetDictPtr(o);  // a dict at a fixed place is read as it is
    return !slot || !*slot || PyDict_GET_SIZE(*slot) == 0;
}

void set_own(nb::handle self, nb::handle name, nb::handle value) {
    PyObject* o = self.ptr();
    PyTypeObject* type = Py_TYPE(o);
    int status;
    PyObject** values = (type->tp_flags & Py_TPFLAGS_MANAGED_DICT) ? inline_values(o) : nullptr;
    const Place* place = values && type->tp_setattro == PyObject_GenericSetAttr ? place_of(type, name.ptr()) : nullptr;
    if (place && place->writable) {
        // In its place, as the interpreter's own specialised store writes it.
        PyObject* old = values[place->place];
        values[place->place] = Py_NewRef(value.ptr());
        ++roads.inline_stores;
        if (!old) add_to_insertion_order(values, place->place);
        else Py_DECREF(old);
        return;
    }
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

// --- Class calls and calls with keywords.

namespace {

// The arguments of one call by vector, on the stack for the usual counts. A
// free place stands in front of them, for self or for the callee, as
// PY_VECTORCALL_ARGUMENTS_OFFSET allows.
class Vector {
public:
    explicit Vector(std::size_t count) {
        if (count + 1 > inline_.size()) {
            heap_.resize(count + 1);
            data_ = heap_.data();
        }
    }
    PyObject** with_front() noexcept { return data_; }
    PyObject** values() noexcept { return data_ + 1; }

private:
    std::array<PyObject*, 24> inline_;
    std::vector<PyObject*> heap_;
    PyObject** data_ = inline_.data();
};

// A tuple of the keywords' names, or null for none. There is one for each
// list of names, made once and kept; it holds the names, so no other string
// can come to stand at their addresses.
nb::handle keyword_names(std::initializer_list<Keyword> keywords) {
    if (keywords.size() == 0) return nb::handle();
    std::size_t hash = keywords.size();
    for (const Keyword& keyword : keywords)
        hash = hash * 1000003u ^ reinterpret_cast<std::uintptr_t>(keyword.name.ptr());
    static auto* made = new std::unordered_multimap<std::size_t, PyObject*>();
    auto [first, last] = made->equal_range(hash);
    for (auto it = first; it != last; ++it) {
        PyObject* names = it->second;
        if (static_cast<std::size_t>(PyTuple_GET_SIZE(names)) != keywords.size()) continue;
        Py_ssize_t i = 0;
        bool same = true;
        for (const Keyword& keyword : keywords) same = same && PyTuple_GET_ITEM(names, i++) == keyword.name.ptr();
        if (same) return names;
    }
    PyObject* names = PyTuple_New(static_cast<Py_ssize_t>(keywords.size()));
    if (!names) throw nb::python_error();
    Py_ssize_t i = 0;
    for (const Keyword& keyword : keywords) PyTuple_SET_ITEM(names, i++, Py_NewRef(keyword.name.ptr()));
    made->emplace(hash, names);
    return names;
}

// The __init__ that the class call would enter directly, or null when the call must be the interpreter's.
PyObject* own_init(PyObject* callee) {
    if (!PyType_Check(callee) || Py_TYPE(callee)->tp_call != PyType_Type.tp_call) return nullptr;
    auto* type = reinterpret_cast<PyTypeObject*>(callee);
    if (type->tp_new != PyBaseObject_Type.tp_new || (type->tp_flags & Py_TPFLAGS_IS_ABSTRACT)) return nullptr;
    PyObject* init = _PyType_Lookup(type, "__init__"_name.ptr());
    return init && is_compiled_function(init) ? init : nullptr;
}

// Makes an instance of `callee` and enters `found`, the __init__ that own_init
// found for it. `with_self` is a free place, then the positional values, then
// one value for each of `names`.
nb::object make_directly(PyObject* callee, PyObject* found, PyObject** with_self, std::size_t positional,
                         PyObject* names) {
    nb::object init = nb::borrow(found);  // held while it runs, whatever it does to the class
    auto* type = reinterpret_cast<PyTypeObject*>(callee);
    // object's __new__ itself: it also lays out the instance's attributes as a class's instances share them.
    static Once<nb::object> no_arguments;
    const nb::handle nothing = no_arguments.get([] { return owned(PyTuple_New(0)); });
    nb::object made = owned(type->tp_new(type, nothing.ptr(), nullptr));
    ++roads.instances;
    with_self[0] = made.ptr();
    nb::object result = owned(PyObject_Vectorcall(init.ptr(), with_self, positional + 1, names));
    // As the interpreter's class call refuses an __init__ that gives a value.
    if (!result.is_none()) raise_init_gave(result);
    return made;
}

// `callee(*values, **names)` with `values` laid out after a free place.
nb::object instantiate_vector(PyObject* callee, Vector& vector, std::size_t count, PyObject* names) {
    const std::size_t keywords = names ? static_cast<std::size_t>(PyTuple_GET_SIZE(names)) : 0;
    const std::size_t positional = count - keywords;
    if (PyObject* found = own_init(callee)) return make_directly(callee, found, vector.with_front(), positional, names);
    return owned(PyObject_Vectorcall(callee, vector.values(), positional | PY_VECTORCALL_ARGUMENTS_OFFSET, names));
}

// A class's own vectorcall, which the interpreter takes for `cls(...)` in
// place of type's call (instantiate_directly).
PyObject* class_vectorcall(PyObject* callee, PyObject* const* args, std::size_t nargsf, PyObject* names) noexcept {
    const auto positional = static_cast<std::size_t>(PyVectorcall_NARGS(nargsf));
    return gate<PyObject*>(nullptr, [&]() -> PyObject* {
        PyObject* found = own_init(callee);
        // The interpreter's class call: the values as a tuple and a dict, type's call (or a metaclass's).
        if (!found)
            return _PyObject_MakeTpCall(PyThreadState_Get(), callee, args, static_cast<Py_ssize_t>(positional), names);
        if (nargsf & PY_VECTORCALL_ARGUMENTS_OFFSET) {
            // The caller lets the place in front of its values be used for the call, if it is given back.
            auto* with_self = const_cast<PyObject**>(args) - 1;
            PyObject* front = with_self[0];
            try {
                nb::object made = make_directly(callee, found, with_self, positional, names);
                with_self[0] = front;
                return made.release().ptr();
            } catch (...) {
                with_self[0] = front;
                throw;
            }
        }
        const std::size_t count = positional + (names ? static_cast<std::size_t>(PyTuple_GET_SIZE(names)) : 0);
        Vector vector(count);
        std::copy(args, args + count, vector.values());
        return make_directly(callee, found, vector.with_front(), positional, names).release().ptr();
    });
}

}  // namespace

nb::object instantiate(nb::handle cls, std::initializer_list<nb::handle> positional,
                       std::initializer_list<Keyword> keywords) {
    Vector vector(positional.size() + keywords.size());
    PyObject** values = vector.values();
    for (nb::handle value : positional) *values++ = value.ptr();
    for (const Keyword& keyword : keywords) *values++ = keyword.value.ptr();
    nb::handle names = keyword_names(keywords);
    return instantiate_vector(cls.ptr(), vector, positional.size() + keywords.size(), names.ptr());
}

nb::object instantiate(nb::handle cls, std::span<const nb::handle> values, nb::handle names) {
    Vector vector(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) vector.values()[i] = values[i].ptr();
    return instantiate_vector(cls.ptr(), vector, values.size(), names.ptr());
}

nb::object call_with(nb::handle callee, std::initializer_list<nb::handle> positional,
                     std::initializer_list<Keyword> keywords) {
    Vector vector(positional.size() + keywords.size());
    PyObject** values = vector.values();
    for (nb::handle value : positional) *values++ = value.ptr();
    for (const Keyword& keyword : keywords) *values++ = keyword.value.ptr();
    nb::handle names = keyword_names(keywords);
    return owned(PyObject_Vectorcall(callee.ptr(), vector.values(), positional.size() | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                     names.ptr()));
}

nb::object call_method_with(nb::handle self, nb::handle name, std::initializer_list<nb::handle> positional,
                            std::initializer_list<Keyword> keywords) {
    Vector vector(1 + positional.size() + keywords.size());
    PyObject** values = vector.values();
    *values++ = self.ptr();
    for (nb::handle value : positional) *values++ = value.ptr();
    for (const Keyword& keyword : keywords) *values++ = keyword.value.ptr();
    nb::handle names = keyword_names(keywords);
    return owned(PyObject_VectorcallMethod(name.ptr(), vector.values(),
                                           (1 + positional.size()) | PY_VECTORCALL_ARGUMENTS_OFFSET, names.ptr()));
}

void instantiate_directly(nb::handle cls) {
    if (!PyType_Check(cls.ptr()) || !(reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_flags & Py_TPFLAGS_HEAPTYPE))
        throw std::invalid_argument("instantiate_directly: a class that a class statement or type() made");
    reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_vectorcall = class_vectorcall;
}

namespace {

// The places of `kept` found anew for the class of `self`, which they do not hold for. False for a class that
// keeps a name otherwise, or whose places are not all there yet. Out of line: the places hold for the class
// met before in all but a few calls.
[[gnu::noinline]] bool places_found(PyObject* self, detail::InlinePlaces& kept, std::span<const nb::handle> names,
                                    Access access) {
    PyTypeObject* type = Py_TYPE(self);
    if (tessam_type_tag_holds(type, kept.refused)) return false;
    switch (find_places(type, names, kept.places, access)) {
        case Found::places:
            // Read after the lookups, which give the class a tag when it has none.
            kept.version = tessam_type_tag(type);
            return kept.version != 0;
        case Found::not_yet: return false;
        case Found::never: kept.refused = tessam_type_tag(type); return false;
    }
    return false;
}

// Whether the places of `kept` hold for the class of `self`, found anew when the class has changed.
inline bool places_hold(PyObject* self, detail::InlinePlaces& kept, std::span<const nb::handle> names,
                        Access access) {
    return tessam_type_tag_holds(Py_TYPE(self), kept.version) || places_found(self, kept, names, access);
}

}  // namespace

std::size_t detail::load_inline(nb::handle self, InlinePlaces& kept, std::span<const nb::handle> names,
                                nb::object* values) {
    PyObject* o = self.ptr();
    if (!places_hold(o, kept, names, Access::read)) return 0;
    PyObject** inline_ = inline_values(o);
    if (!inline_) return 0;
    // A read runs nothing of the app's: the places stay as they are while the values are taken.
    std::size_t read = 0;
    for (; read < names.size(); ++read) {
        PyObject* value = inline_[kept.places[read]];
        if (!value) break;
        values[read] = nb::borrow(value);
        ++roads.inline_reads;
    }
    return read;
}

std::size_t detail::store_inline(nb::handle self, InlinePlaces& kept, std::span<const nb::handle> names,
                                 std::span<const nb::handle> values) {
    PyObject* o = self.ptr();
    if (!places_hold(o, kept, names, Access::store)) return 0;
    PyObject** inline_ = inline_values(o);
    if (!inline_) return 0;
    std::size_t stored = 0;
    for (; stored < names.size(); ++stored) {
        const std::uint8_t place = kept.places[stored];
        PyObject* old = inline_[place];
        inline_[place] = Py_NewRef(values[stored].ptr());
        ++roads.inline_stores;
        if (!old) {
            add_to_insertion_order(inline_, place);
            continue;
        }
        // Giving back the value the place held runs whatever its release runs, which may find other places
        // for the list or change the class: the places are read again, and only while they still hold.
        Py_DECREF(old);
        inline_ = inline_values(o);
        if (!tessam_type_tag_holds(Py_TYPE(o), kept.version) || !inline_) return stored + 1;
    }
    return stored;
}

// --- The attributes of one list of names.

OwnAttributes::OwnAttributes(std::span<const char* const> names) {
    for (const char* name : names) names_.push_back(interned(name).release());
}

namespace {

// The reads of a list from its attribute `i` on, each by get_own. Out of line:
// the reads in place are the ones that run by the thousand.
[[gnu::noinline]] void get_each(nb::handle self, std::span<const nb::handle> names, std::size_t i,
                                nb::object* values) {
    for (; i < names.size(); ++i) values[i] = get_own(self, names[i]);
}

}  // namespace

void OwnAttributes::get(nb::handle self, nb::object* values) const {
    // An empty place (a class attribute, no such attribute) is the generic read's, and so are those after it.
    const std::size_t read = detail::load_inline(self, reads_, names_, values);
    if (read < names_.size()) get_each(self, names_, read, values);
}

void OwnAttributes::set(nb::handle self, std::span<const nb::handle> values) const {
    if (values.size() != names_.size()) throw std::invalid_argument("OwnAttributes::set: one value for each name");
    std::size_t stored = detail::store_inline(self, stores_, names_, values);
    for (; stored < names_.size(); ++stored) set_own(self, names_[stored], values[stored]);
}

// --- Dicts of known keys.
//
// A copy of a dict of str keys that nothing has deleted from is a table of
// its own with the same entries in the same order (3.11's dict_copy clones
// the table). Writing a value in an entry's place is what the store of an
// existing key does once it has found the entry. The dict is our own until it
// is given back, so no code has seen its version tag. Its tracking by the
// collector follows the values, as a store's does. The table's layout is
// that of support/internals.h (TESSAM_DICT_TABLES); without it each dict is
// filled key by key.

#if TESSAM_DICT_TABLES
namespace {

// Whether a store of `value` makes a dict the collector tracks (3.11's
// _PyObject_GC_MAY_BE_TRACKED).
bool may_be_tracked(PyObject* value) {
    PyTypeObject* type = Py_TYPE(value);
    if (!PyType_IS_GC(type) || (type->tp_is_gc && !type->tp_is_gc(value))) return false;
    return type != &PyTuple_Type || PyObject_GC_IsTracked(value);
}

}  // namespace
#endif

// Only names are made here (no object the collector tracks, so no Python code
// runs): a DictKeys is a static's, and its template is made at the first dict.
DictKeys::DictKeys(std::span<const char* const> keys) {
    for (const char* key : keys) {
        nb::handle name = interned(key).release();
        // One text, one interned str.
        if (std::any_of(keys_.begin(), keys_.end(), [&](nb::handle other) { return other.is(name); }))
            throw std::invalid_argument("DictKeys: a key given twice");
        keys_.push_back(name);
    }
}

nb::dict DictKeys::make(std::span<const nb::handle> values) const {
    const std::size_t count = keys_.size();
    if (values.size() != count) throw std::invalid_argument("DictKeys::make: one value for each key");
    if (count == 1) {
        // A store into an empty dict costs less than a copy, and gives the same table.
        nb::dict made;
        if (PyDict_SetItem(made.ptr(), keys_[0].ptr(), values[0].ptr()) < 0) throw nb::python_error();
        return made;
    }
#if TESSAM_DICT_TABLES
    const nb::object& filled = template_.get([this] {
        // Filled one key after the other, its table has the size a display of the keys gives its own.
        nb::dict made;
        for (nb::handle key : keys_) made[key] = nb::none();
        return made;
    });
    nb::dict made = nb::steal<nb::dict>(owned(PyDict_Copy(filled.ptr())).release());
    auto* dict = reinterpret_cast<PyDictObject*>(made.ptr());
    auto* keys = reinterpret_cast<tessam_keys_head*>(dict->ma_keys);
    if (!dict->ma_values && keys->kind == tessam_unicode_keys && keys->entries == static_cast<Py_ssize_t>(count)) {
        auto* entries = const_cast<tessam_unicode_entry*>(entries_of(keys));
        const nb::handle* key = keys_.data();
        bool tracked = false;
        std::size_t i = 0;
        for (; i < count && entries[i].key == key[i].ptr(); ++i) {
            PyObject* value = values[i].ptr();
            PyObject* old = entries[i].value;  // the template's None
            entries[i].value = Py_NewRef(value);
            Py_DECREF(old);
            tracked = tracked || may_be_tracked(value);
        }
        if (i == count) {
            if (tracked && !PyObject_GC_IsTracked(made.ptr())) PyObject_GC_Track(made.ptr());
            return made;
        }
    }
#else
    nb::dict made;
#endif
    // A table of another layout: each value stored by its key.
    for (std::size_t i = 0; i < count; ++i)
        if (PyDict_SetItem(made.ptr(), keys_[i].ptr(), values[i].ptr()) < 0) throw nb::python_error();
    return made;
}

namespace {

template <const char* AttributeDict::Entry::*Field>
std::vector<const char*> texts_of(std::initializer_list<AttributeDict::Entry> entries) {
    if (entries.size() > AttributeDict::MOST) throw std::invalid_argument("AttributeDict: too many entries");
    std::vector<const char*> texts;
    for (const AttributeDict::Entry& entry : entries) texts.push_back(entry.*Field);
    return texts;
}

}  // namespace

AttributeDict::AttributeDict(std::initializer_list<Entry> entries)
    : keys_(texts_of<&Entry::key>(entries)), attributes_(texts_of<&Entry::attribute>(entries)) {}

nb::dict AttributeDict::make(nb::handle self) const {
    nb::object values[MOST];
    attributes_.get(self, values);
    nb::handle handles[MOST];
    for (std::size_t i = 0; i < keys_.size(); ++i) handles[i] = values[i];
    return keys_.make(std::span<const nb::handle>(handles, keys_.size()));
}

// --- Attributes made on first sight: the classes' own lookup slot.

namespace {

struct Deferring {
    PyTypeObject* type;  // held for the process, as the module holds its classes
    PyObject* name;
    std::vector<PyObject*> quiet;  // interned
    bool (*stands_in)(nb::handle) noexcept;
    nb::object (*make)(nb::handle);
};

// A deque: an entry stays where it is while another class is added, which
// the making of a value (app code) may do while its entry is in use.
std::deque<Deferring>& deferring() {
    static std::deque<Deferring>* classes = new std::deque<Deferring>;  // never freed: read up to the end
    return *classes;
}

const Deferring* deferring_of(PyTypeObject* type) noexcept {
    for (const Deferring& each : deferring())
        if (each.type == type) return &each;
    return nullptr;
}

// The stand-in of `self`, if it holds one, replaced by its value. 0, or -1
// with the error set.
int realize(PyObject* self, const Deferring& deferred) {
    PyObject* held = PyObject_GenericGetAttr(self, deferred.name);
    if (!held) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
        PyErr_Clear();
        return 0;
    }
    nb::object value = nb::steal(held);
    if (!deferred.stands_in(value)) return 0;
    try {
        nb::object made = deferred.make(value);
        // Stored unless the making let another thread replace the stand-in
        // first: every look then sees the one value.
        nb::object now = nb::steal(PyObject_GenericGetAttr(self, deferred.name));
        if (!now.is_valid()) {
            if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
            PyErr_Clear();
            return 0;
        }
        if (!now.is(value)) return 0;
        return PyObject_GenericSetAttr(self, deferred.name, made.ptr());
    } catch (nb::python_error& e) {
        e.restore();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
    return -1;
}

// A name of code is interned and found by identity; one made at run time
// (getattr with a name built from pieces) is compared as text.
bool is_quiet(const Deferring& deferred, PyObject* name) noexcept {
    if (std::find(deferred.quiet.begin(), deferred.quiet.end(), name) != deferred.quiet.end()) return true;
    if (!PyUnicode_CheckExact(name) || PyUnicode_CHECK_INTERNED(name)) return false;
    for (PyObject* quiet : deferred.quiet)
        if (PyUnicode_Compare(name, quiet) == 0) return true;
    return false;
}

PyObject* deferring_getattro(PyObject* self, PyObject* name) {
    return gate<PyObject*>(nullptr, [&]() -> PyObject* {
        if (const Deferring* deferred = deferring_of(Py_TYPE(self))) {
            if (!is_quiet(*deferred, name) && realize(self, *deferred) < 0) return nullptr;
        }
        return PyObject_GenericGetAttr(self, name);
    });
}

// The store that changes the class an instance looks up through (`__class__`)
// makes the stand-in first: the new class's lookup may be one that makes
// nothing (a subclass's, an app's).
int deferring_setattro(PyObject* self, PyObject* name, PyObject* value) {
    return gate(-1, [&] {
        static PyObject* const class_name = interned_text("__class__");
        if (const Deferring* deferred = deferring_of(Py_TYPE(self))) {
            const bool to_class = name == class_name || (PyUnicode_CheckExact(name) &&
                                                         !PyUnicode_CHECK_INTERNED(name) &&
                                                         PyUnicode_Compare(name, class_name) == 0);
            if (to_class && realize(self, *deferred) < 0) return -1;
        }
        return PyObject_GenericSetAttr(self, name, value);
    });
}

// Our slots put back where the interpreter gave the class the generic ones
// again: a `__getattribute__`, `__getattr__` or `__setattr__` of an app's,
// assigned to the class and removed since. Where the app's is still there,
// the slot stays the interpreter's.
void resume_slots(const Deferring& deferred) noexcept {
#if TESSAM_LOOKUP_SLOTS
    PyTypeObject* type = deferred.type;
    bool changed = false;
    if (type->tp_getattro == PyObject_GenericGetAttr) {
        type->tp_getattro = deferring_getattro;
        changed = true;
    }
    if (type->tp_setattro == PyObject_GenericSetAttr) {
        type->tp_setattro = deferring_setattro;
        changed = true;
    }
    if (changed) PyType_Modified(type);
#else
    (void)deferred;
#endif
}

}  // namespace

void defer_attribute(nb::handle cls, const DeferredAttribute& deferred) {
#if TESSAM_LOOKUP_SLOTS
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    if (!PyType_Check(cls.ptr()) || !(type->tp_flags & Py_TPFLAGS_HEAPTYPE) ||
        type->tp_getattro != PyObject_GenericGetAttr || type->tp_setattro != PyObject_GenericSetAttr ||
        deferring_of(type))
        throw std::logic_error("defer_attribute: a class of a class statement, once");
    Deferring entry{type, nb::handle(deferred.name).inc_ref().ptr(), {}, deferred.stands_in, deferred.make};
    for (const char* quiet : deferred.quiet) entry.quiet.push_back(interned_text(quiet));
    Py_INCREF(type);
    deferring().push_back(std::move(entry));
    resume_slots(deferring().back());  // the interpreter's specialised reads of its attributes start again
#else
    (void)cls;
    (void)deferred;
#endif
}

bool defers_attributes(nb::handle self) noexcept {
    PyTypeObject* type = Py_TYPE(self.ptr());
    const Deferring* deferred = deferring_of(type);
    if (!deferred) return false;
    resume_slots(*deferred);
    return type->tp_getattro == deferring_getattro && type->tp_setattro == deferring_setattro;
}

nb::object get_deferred(nb::handle self, nb::handle name) {
    // The class's slots back first, where nothing of an app's is in the way.
    if (const Deferring* own = deferring_of(Py_TYPE(self.ptr()))) resume_slots(*own);
    nb::object value = get_own(self, name);
    for (const Deferring& each : deferring()) {
        if (each.name != name.ptr() || !each.stands_in(value)) continue;
        // Made where the instance holds it, whatever lookup showed it.
        if (realize(self.ptr(), each) < 0) throw nb::python_error();
        nb::object made = peek_own(self, name);
        return each.stands_in(made) ? each.make(value) : made;
    }
    return value;
}

nb::object peek_own(nb::handle self, nb::handle name) {
    return owned(PyObject_GenericGetAttr(self.ptr(), name.ptr()));
}

nb::handle found_on_class(nb::handle cls, nb::handle name) noexcept {
    if (!PyType_Check(cls.ptr())) return {};
    return _PyType_Lookup(reinterpret_cast<PyTypeObject*>(cls.ptr()), name.ptr());
}

bool instantiates_plainly(nb::handle cls) noexcept {
    if (!PyType_Check(cls.ptr())) return false;
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    static PyObject* const new_name = interned_text("__new__");
    return Py_IS_TYPE(cls.ptr(), &PyType_Type) && !(type->tp_flags & Py_TPFLAGS_IS_ABSTRACT) &&
           type->tp_getattro == PyObject_GenericGetAttr && type->tp_setattro == PyObject_GenericSetAttr &&
           !type->tp_finalize && !type->tp_del &&
           _PyType_Lookup(type, new_name) == _PyType_Lookup(&PyBaseObject_Type, new_name);
}

}  // namespace tessam
