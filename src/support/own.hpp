// Short roads of our own code to objects' methods and attributes. They follow
// the interpreter's rules, skipping only steps that cannot change the outcome.
// An app's or subclass's override, instance attribute, property, or custom
// __getattribute__ or __setattr__ is used as the interpreter would use it.
#pragma once

#include <nanobind/nanobind.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "support/function.hpp"
#include "support/once.hpp"

namespace tessam {

namespace nb = nanobind;

// `self.<name>` looked up as a method call: on the type, through the MRO and
// the per-type cache. An instance attribute shadows a method, never a data
// descriptor.
//
//     Method serialize(item, "_serialize"_name);
//     nb::object mapping = serialize.runs(item_serialize) ? serialize_directly(item, state) : serialize();
//
// A local of one body; `self` must outlive it. `runs` is false for class and
// static methods: ask `runs_body(obj.attr(name), body)`.
class Method {
public:
    Method(nb::handle self, nb::handle name);

    // Whether `self.<name>` is the compiled function with `body`, found on the
    // type. Then nothing overrides or shadows it, and its work may run
    // directly.
    bool runs(Body::Function body) const noexcept;
    // What the lookup found: once `runs` is true, the compiled function whose
    // body a caller may run in place of the call (`as_body`).
    nb::handle function() const noexcept { return found_; }

    // `self.<name>(*values)`. A compiled function on the type is entered
    // directly, with the checks of any call; anything else is called normally.
    template <class... Values>
    nb::object operator()(const Values&... values) const {
        PyObject* with_self[] = {nullptr, self_.ptr(), nb::handle(values).ptr()...};
        return call(with_self, sizeof...(Values));
    }

private:
    // `with_self` is a free slot, then self, then `count` values.
    nb::object call(PyObject** with_self, std::size_t count) const;

    nb::handle self_;
    nb::object found_;
    bool unbound_;  // found on the type: called with self first
};

// `self.<name>(*values)`: a Method looked up and called once.
template <class... Values>
nb::object call_method(nb::handle self, nb::handle name, const Values&... values) {
    return Method(self, name)(values...);
}

// `self.<name>` and `self.<name> = value`, for an interned name. The instance
// dict is used directly when the type keeps the generic protocol (no own or
// metaclass __getattribute__, __getattr__, __setattr__) and the name is no data
// descriptor. Inline attributes are read and written in their places, where
// the class has nothing of the name in the way (see README). Otherwise the
// full protocol runs.
nb::object get_own(nb::handle self, nb::handle name);
void set_own(nb::handle self, nb::handle name, nb::handle value);

// An attribute whose value is made the first time anything looks at it. An
// instance of the class keeps a stand-in under `name` (stored with set_own);
// any lookup on the instance, of any name but those of `quiet`, first turns
// the stand-in into `make(stand_in)`, stored in its place (the order of the
// instance's attributes stays), so `vars()`, `__dict__`, `getattr`, copies and
// pickles see the value itself. The quiet names are the class's own members
// that answer from the stand-in (see peek_own) and hand out nothing of it.
// Set once, right after the class statement; the class's namespace does not
// change.
struct DeferredAttribute {
    nb::handle name;                                  // interned
    std::initializer_list<const char*> quiet;
    bool (*stands_in)(nb::handle value) noexcept;     // whether the value is a stand-in
    nb::object (*make)(nb::handle stand_in);
};
void defer_attribute(nb::handle cls, const DeferredAttribute& deferred);

// Whether a stand-in stored in `self` now would be replaced on sight: its class
// is one defer_attribute was given, whose lookup and store are its own (put
// back if an app's came and went). False for a subclass, while an app's
// `__getattribute__`, `__getattr__` or `__setattr__` is on the class, and where
// the short roads are off: store the value itself.
bool defers_attributes(nb::handle self) noexcept;

// `self.<name>` as it stands, a stand-in left as it is.
nb::object peek_own(nb::handle self, nb::handle name);

// `self.<name>` as get_own reads it, a stand-in turned into its value first
// (stored in its place) whatever the class's lookup is now: how the class's
// own members read the attribute.
nb::object get_deferred(nb::handle self, nb::handle name);

// `cls.<name>` as the class and its bases hold it, no descriptor bound (the
// interpreter's per-type cache), or a null handle. Borrowed from the class.
nb::handle found_on_class(nb::handle cls, nb::handle name) noexcept;

// Whether `cls(...)` runs nothing but object's `__new__` and the `__init__`
// found on the class: type's own call, nothing abstract, and no
// `__getattribute__`, `__setattr__` or finalizer of an app's on its instances.
bool instantiates_plainly(nb::handle cls) noexcept;

// Whether `self` holds no attributes of its own (`vars(self)` would be
// empty), told without making its dict. False where it cannot be told so.
bool holds_no_attributes(nb::handle self) noexcept;

// `member.value` of an enumeration member. While the `value` its class finds
// is the enum module's own property and the class keeps the generic attribute
// protocol, `member._value_` is read without the property's two Python calls.
nb::object enum_value(nb::handle member);

// How often each short road was taken in this module, for tests that tell
// the roads apart. The roads: a compiled method entered directly; an
// attribute read from or written to the instance dict, or in the place a
// plain class keeps it; a class called without the interpreter's class call.
struct DirectRoads {
    unsigned long long calls = 0;
    unsigned long long reads = 0;
    unsigned long long stores = 0;
    unsigned long long inline_reads = 0;
    unsigned long long inline_stores = 0;
    unsigned long long instances = 0;
};
const DirectRoads& direct_roads() noexcept;

// `cls(*positional)`, and `cls(*positional, **keywords)` with the keywords'
// interned names. Take a class made as every class is (type's own call,
// object's __new__, not abstract) whose __init__, as the call finds it, is a
// compiled function. Its instance is allocated here and that __init__ entered
// with the values as they are: no tuple and dict of the arguments are made
// and taken apart again. The binding, checks, errors and traceback entry are
// the __init__'s own; an __init__ that gives a value is refused as the class
// call refuses it. Any other class is called as the interpreter calls it: an
// app's subclass with its own __init__ or __new__, a metaclass with its own
// __call__, a patched name that is no class.
struct Keyword {
    nb::handle name;  // interned, `"resolved"_name`
    nb::handle value;
};
nb::object instantiate(nb::handle cls, std::initializer_list<nb::handle> positional,
                       std::initializer_list<Keyword> keywords = {});
// The same for values laid out by the caller: the positional values, then one
// value for each name of `names`. `names` is a tuple of interned keyword
// names, or a null handle for none.
nb::object instantiate(nb::handle cls, std::span<const nb::handle> values, nb::handle names);

// `callee(*positional, **keywords)` and `self.<name>(*positional, **keywords)`
// with the keywords' interned names, as one call by vector: no dict of the
// keywords, no name made anew at each call.
nb::object call_with(nb::handle callee, std::initializer_list<nb::handle> positional,
                     std::initializer_list<Keyword> keywords = {});
nb::object call_method_with(nb::handle self, nb::handle name, std::initializer_list<nb::handle> positional,
                            std::initializer_list<Keyword> keywords = {});

namespace detail {
// Where the names of one list of set_attributes stand among the inline values
// of one class's instances. Found once for the class, used while its version
// tag holds (any change to it or a base renews the tag).
struct InlinePlaces {
    unsigned int version = 0;  // the class's tag when the places were found; 0: none
    unsigned int refused = 0;  // the tag of a class that keeps a name of the list otherwise
    std::vector<std::uint8_t> places;
};
// Stores values[i] as the attribute names[i] of `self`, in order, each in its
// place while the places hold for the class of `self`. So the interpreter's
// specialised store does it. Gives how many it stored; the caller stores the
// rest through the generic road (set_own).
std::size_t store_inline(nb::handle self, InlinePlaces& places, std::span<const nb::handle> names,
                         std::span<const nb::handle> values);
// Reads the attributes names[i] of `self` into values[i], in order, each from
// its place while the places hold for the class of `self` (the generic
// getattr, nothing of a name in the way). So the interpreter's specialised
// read takes them. Gives how many it read: it stops at an empty place (a
// class attribute, a deleted one). The caller reads the rest through get_own.
// A list of names keeps places of its own for reads, apart from stores.
std::size_t load_inline(nb::handle self, InlinePlaces& places, std::span<const nb::handle> names,
                        nb::object* values);
}  // namespace detail

// Calls of `cls` from anywhere, the interpreter's `cls(...)` included, take
// instantiate's road from now on: while the class is made as instantiate asks,
// its instance is made and its compiled __init__ entered with the caller's
// values, without the tuple and dict of the class call. It is asked at each
// call, so a patched __init__ or __new__, a metaclass __call__ or an abstract
// method brings back the interpreter's class call. A subclass keeps the
// interpreter's call: the road is never inherited.
void instantiate_directly(nb::handle cls);

// The attributes of one list of names, read and stored as `self.<name>` and
// `self.<name> = value` are, one after the other. Where a plain class keeps
// them inline they are taken in their places, found once for the class last
// seen. Any other object, and a name without a place, takes get_own's or
// set_own's road. For the bodies that read or store the same few attributes
// of many objects of one class:
//
//     static const OwnAttributes address{"sheet_name", "column", "row"};
//     nb::object values[3];
//     address.get(self, values);          // values[i] = self.<name i>
//     address.set(self, {sheet, column, row});
//
// A static of one body, used under the GIL.
class OwnAttributes {
public:
    OwnAttributes(std::initializer_list<const char*> names)
        : OwnAttributes(std::span<const char* const>(names.begin(), names.size())) {}
    explicit OwnAttributes(std::span<const char* const> names);
    std::size_t size() const noexcept { return names_.size(); }
    // The interned name of attribute `i`.
    nb::handle name(std::size_t i) const noexcept { return names_[i]; }
    // `values[i] = self.<name i>` for each, in order, into size() empty objects.
    void get(nb::handle self, nb::object* values) const;
    // `self.<name i> = values[i]` for each, in order.
    void set(nb::handle self, std::initializer_list<nb::handle> values) const {
        set(self, std::span<const nb::handle>(values.begin(), values.size()));
    }
    void set(nb::handle self, std::span<const nb::handle> values) const;

private:
    std::vector<nb::handle> names_;  // interned, kept for the process
    mutable detail::InlinePlaces reads_, stores_;
};

// The str keys of one kind of dict, in the order a display writes them:
// `{"name": name, "value": value}`. Each dict is a copy of one that holds the
// keys, its values written in their keys' places: no key is hashed, looked up
// or inserted, and the dict takes the room the display gives it.
//
//     static const DictKeys keys{"name", "value"};
//     return keys.make({name, value});
class DictKeys {
public:
    DictKeys(std::initializer_list<const char*> keys)
        : DictKeys(std::span<const char* const>(keys.begin(), keys.size())) {}
    explicit DictKeys(std::span<const char* const> keys);
    std::size_t size() const noexcept { return keys_.size(); }
    // The interned key `i`.
    nb::handle key(std::size_t i) const noexcept { return keys_[i]; }
    // The dict of the keys, `values[i]` for key `i`: one value for each key.
    nb::dict make(std::span<const nb::handle> values) const;
    nb::dict make(std::initializer_list<nb::handle> values) const {
        return make(std::span<const nb::handle>(values.begin(), values.size()));
    }

private:
    std::vector<nb::handle> keys_;  // interned, kept for the process
    Once<nb::object> template_;     // the keys, each with None, made at the first dict
};

// A dict of an object's attributes under keys of their own:
// `{"label": self._label, "type": self._item_type}`. The attributes are read
// as one list (OwnAttributes), in order, and the dict is made as DictKeys
// makes it.
class AttributeDict {
public:
    struct Entry {
        const char* key;
        const char* attribute;
    };
    AttributeDict(std::initializer_list<Entry> entries);
    // The dict of `self`'s attributes.
    nb::dict make(nb::handle self) const;

    static constexpr std::size_t MOST = 16;  // entries of one dict

private:
    DictKeys keys_;
    OwnAttributes attributes_;
};

}  // namespace tessam
