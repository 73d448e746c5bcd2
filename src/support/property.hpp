// The short road through a property of our own: the attribute its getter
// gives, read where the instance keeps it, while the class's property is
// still the one the class statement made.
#pragma once

#include <nanobind/nanobind.h>

#include "support/function.hpp"

namespace tessam {

namespace nb = nanobind;

// `self.<name>`, where the class's `name` may be a property whose getter gives
// `self.<attribute>`:
//
//     nb::object id = get_through(item, "id"_name, object_id, "_id"_name);
//
// While the name, looked up on the type, is a `property` whose getter is the
// compiled function with `getter` (and the type keeps the generic getattr),
// the value is `get_own(self, attribute)`: what that getter gives, without
// the property's call. Anything else is `self.<name>` as the interpreter reads
// it: a subclass's property or attribute of that name, a property assigned
// over ours, a subclass of `property`, a `__getattribute__` of the class's own.
// What the type gives for the name is kept for its version tag, so a change
// to the class or a base is seen at the next read.
nb::object get_through(nb::handle self, nb::handle name, Body::Function getter, nb::handle attribute);

// Whether `type.<name>`, looked up on the type, is still the property whose
// getter is the compiled function with `getter`, and the type reads its
// instances' attributes by the generic getattr: then `obj.<name>` of each of
// its instances is what that getter gives. For a body that reads the property
// of many objects of one class, or that does the getter's work in its place.
bool property_runs(nb::handle type, nb::handle name, Body::Function getter);

// Whether reading `obj.<name>` of an instance of `type` runs no code besides
// the lookup itself: the type keeps the generic getattr, and the class has no
// attribute of the name or one of an immutable type that is no descriptor (a
// str, an int). Then the read gives the instance's own attribute (or that
// class attribute) and can neither fail in an app's code nor change anything,
// so a body may take it earlier than its rules would, say when it indexes
// what it just made.
bool reads_plainly(nb::handle type, nb::handle name) noexcept;

}  // namespace tessam
