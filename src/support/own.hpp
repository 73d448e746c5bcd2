// The short roads of our own code to the methods and attributes of objects.
//
// Objects keep their state in their `__dict__` and apps subclass and patch our
// classes, so every method call and attribute access of a body follows the
// interpreter's rules. These words follow them too, and skip the steps that
// cannot change the outcome: the bound method of a call, the generic slot of a
// read or store. Whatever an app or a subclass has put in place (an override,
// an instance attribute, a property, a custom __getattribute__ or
// __setattr__) is found and used exactly as the interpreter would use it.
#pragma once

#include <nanobind/nanobind.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "support/function.hpp"

namespace tessam {

namespace nb = nanobind;

// `self.<name>` as a method call looks it up: on the type, through its MRO and
// the interpreter's per-type lookup cache (which a class change invalidates),
// unless the instance's own attributes hold the name (an instance attribute
// shadows a method, never a data descriptor such as a property).
//
//     Method serialize(item, "_serialize"_name);
//     nb::object mapping = serialize.runs(item_serialize) ? serialize_directly(item, state) : serialize();
//
// A Method is a local of one body: `self` is the caller's and must outlive it.
// For a class method or a static method (found through `cls` or bound by its
// descriptor), `runs` is false; `runs_body(obj.attr(name), body)` tells those.
class Method {
public:
    Method(nb::handle self, nb::handle name);

    // Whether `self.<name>` is the compiled function whose body is `body`,
    // taken from the type as a method of `self`: nothing has overridden or
    // shadowed it, so the caller may do that body's work directly.
    bool runs(Body::Function body) const noexcept;

    // `self.<name>(*values)`, values being handles. A compiled function found
    // on the type is entered directly with `self` and the values (its binding,
    // conversions and checks are those of any call); anything else is called as
    // the interpreter calls it.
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

// `self.<name>` and `self.<name> = value`, for an interned name (`"_x"_name`).
// When the type keeps the generic attribute protocol (no __getattribute__,
// __getattr__ or __setattr__ of its own, nor its metaclass's doing) and has no
// data descriptor of the name, the instance's dict is read or written directly;
// an instance whose attributes the interpreter keeps inline (the usual plain
// class) is read and written by the generic protocol itself, without the
// dispatch in front of it. Otherwise the interpreter's protocol, whole.
nb::object get_own(nb::handle self, nb::handle name);
void set_own(nb::handle self, nb::handle name, nb::handle value);

// How often each short road was taken in this module: a compiled method
// entered directly, an attribute read from or written to the instance dict,
// an attribute written in the place a plain class keeps it for the name
// (set_attributes), a class called without the interpreter's class call.
// For the tests that must tell the roads apart.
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
// interned names: a class made as every class is (type's own call, object's
// __new__, not abstract) whose __init__, as the call finds it on the class, is
// a compiled function gets its instance allocated here and that __init__
// entered with it and the values as they are, with no tuple and dict of the
// arguments made for the call and taken apart again. The binding, checks,
// errors and traceback entry are the __init__'s own, an __init__ that gives a
// value is refused as the class call refuses it. Any other class (an app's
// subclass with an __init__ or __new__ of its own, a metaclass with its own
// __call__, a patched name that is no class) is called as the interpreter
// calls it.
struct Keyword {
    nb::handle name;  // interned, `"resolved"_name`
    nb::handle value;
};
nb::object instantiate(nb::handle cls, std::initializer_list<nb::handle> positional,
                       std::initializer_list<Keyword> keywords = {});
// The same for values laid out by the caller: the positional values, then
// one value for each name of `names`, a tuple of interned keyword names (or
// a null handle for none).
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
// of the instances of one class: found once for the class, used while its
// version tag (renewed by any change to it or a base) is the one read then.
struct InlinePlaces {
    unsigned int version = 0;  // the class's tag when the places were found; 0: none
    unsigned int refused = 0;  // the tag of a class that keeps a name of the list otherwise
    std::vector<std::uint8_t> places;
};
// Stores values[i] as the attribute names[i] of `self`, in order, each in its
// place while the places hold for the class of `self`, as the interpreter's
// own specialised store of an attribute does; gives how many it stored. The
// caller stores the rest through the generic road (set_own).
std::size_t store_inline(nb::handle self, InlinePlaces& places, std::span<const nb::handle> names,
                         std::span<const nb::handle> values);
}  // namespace detail

}  // namespace tessam
