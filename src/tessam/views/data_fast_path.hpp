// The fast-path core of the data view: building and serialising data groups and items, and display values.
#pragma once

#include "support/support.hpp"

namespace tessam::views::fast {

// The values that a serialisation writes for the statuses of its items: a
// member's `value`, read once for each member that the call meets.
struct StatusValues {
    static constexpr int size = 4;  // the members of the module's enumeration
    PyObject* members[size] = {};
    nb::object values[size];
    int count = 0;
};

// What a serialisation looks up once per call: the status enumeration, and the
// bodies whose functions, when they are the ones an item or group resolves,
// are run directly rather than called through the interpreter.
struct DataClasses {
    nb::object status;
    Body::Function item_serialize;
    Body::Function group_serialize;
    // DataGroup, when its `_serialize` is the module's own: an empty group of
    // exactly this class with nothing set on the instance serialises to [].
    nb::object plain_group = nb::object();
    // Whether a member of `status` has the enumeration's own `value`, which
    // gives its `_value_`: nothing on the class has taken the name's place.
    bool plain_status_value = false;
    mutable StatusValues status_values = {};
};

// The classes of one serialisation, `status` the module's enumeration and
// `group` DataGroup when its `_serialize` is the module's own (else null).
DataClasses data_classes(nb::handle status, Body::Function item_serialize, Body::Function group_serialize,
                         nb::handle group);

// DataItem._serialize and DataGroup._serialize.
nb::object serialize_item(nb::handle item, const DataClasses& classes);
nb::object serialize_group(nb::handle group, const DataClasses& classes);

// format(value, ".<decimals>f") for a float or an int and a whole count of
// decimals from 0 to 100; a null object for any other value or count.
nb::object fixed_decimals(nb::handle value, nb::handle decimals);

// `cls()` for a class made by `type` whose __init__ is the compiled function
// of `init`, a body that does nothing when called without arguments: the
// instance that `cls.__new__(cls)` makes, initialised no further. A null
// object for any other class, which the caller then calls.
nb::object new_instance(nb::handle cls, Body::Function init);

// `group[key] = item` for "pos0", "pos1", ... and the given items, in order.
void set_positional_items(nb::handle group, nb::handle items);

// Calls of `cls(...)` go straight to its __init__ while that is the compiled
// function of `init` and `cls.__new__` is still object's or dict's, which
// ignore the arguments: the new instance and the call's own arguments, without
// the tuple and dict of the generic class call. Any other __init__ or __new__
// (assigned to the class later) is called as the interpreter calls it. A
// subclass keeps the generic call whatever it defines. For DataItem and DataGroup.
void construct_directly(nb::handle cls, Body::Function init);

}  // namespace tessam::views::fast
