// Short roads of our own code to objects' methods and attributes. They follow
// the interpreter's rules, skipping only steps that cannot change the outcome.
// An app's or subclass's override, instance attribute, property, or custom
// __getattribute__ or __setattr__ is used as the interpreter would use it.
#pragma once

#include <nanobind/nanobind.h>

#include <cstddef>

#include "support/function.hpp"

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
// descriptor. Inline attributes go straight to the generic protocol. Otherwise
// the full protocol runs.
nb::object get_own(nb::handle self, nb::handle name);
void set_own(nb::handle self, nb::handle name, nb::handle value);

// `member.value` of an enumeration member. While the `value` its class finds
// is the enum module's own property and the class keeps the generic attribute
// protocol, `member._value_` is read without the property's two Python calls.
nb::object enum_value(nb::handle member);

// How often each short road was taken in this module, for tests that tell the
// roads apart.
struct DirectRoads {
    unsigned long long calls = 0;
    unsigned long long reads = 0;
    unsigned long long stores = 0;
};
const DirectRoads& direct_roads() noexcept;

}  // namespace tessam
