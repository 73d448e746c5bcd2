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

// `member.value` of an enumeration member. While the `value` its class finds
// is the enum module's own property (no enumeration overrides it, nothing was
// assigned over it, the property's class keeps its own __get__) and the class
// keeps the generic attribute protocol, that property only gives
// `member._value_` back, which is then read without its two Python calls.
nb::object enum_value(nb::handle member);

// How often each short road was taken in this module: a compiled method
// entered directly, an attribute read from or written to the instance dict.
// For the tests that must tell the roads apart.
struct DirectRoads {
    unsigned long long calls = 0;
    unsigned long long reads = 0;
    unsigned long long stores = 0;
};
const DirectRoads& direct_roads() noexcept;

}  // namespace tessam
