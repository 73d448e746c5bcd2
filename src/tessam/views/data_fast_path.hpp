// The data view's fast path: building and serialising data groups and items,
// and display values.
#pragma once

#include "support/support.hpp"

namespace tessam::views::fast {

// The status values a serialisation writes: each member's `value`, read once
// per member met.
struct StatusValues {
    static constexpr int size = 4;  // the members of the module's enumeration
    PyObject* members[size] = {};
    nb::object values[size];
    int count = 0;
};

// What a serialisation looks up once per call: the status enumeration, and the
// bodies that run directly while an item or group still resolves to them.
struct DataClasses {
    nb::object status;
    Body::Function item_serialize;
    Body::Function group_serialize;
    // DataGroup, when its `_serialize` is our own. An empty group of exactly
    // this class, nothing set on the instance, serialises to [].
    nb::object plain_group = nb::object();
    // Whether `status` members still have the enumeration's own `value`, which
    // gives `_value_`: nothing on the class replaced the name.
    bool plain_status_value = false;
    mutable StatusValues status_values = {};
};

// The classes of one serialisation: `status` the module's enumeration, `group`
// DataGroup when its `_serialize` is our own (else null).
DataClasses data_classes(nb::handle status, Body::Function item_serialize, Body::Function group_serialize,
                         nb::handle group);

// DataItem._serialize and DataGroup._serialize.
nb::object serialize_item(nb::handle item, const DataClasses& classes);
nb::object serialize_group(nb::handle group, const DataClasses& classes);

// format(value, ".<decimals>f") for a float or int and a whole count of
// decimals from 0 to 100; null for anything else.
nb::object fixed_decimals(nb::handle value, nb::handle decimals);

// `cls()` for a class made by `type` whose __init__ is the compiled `init`, a
// body that does nothing without arguments: just `cls.__new__(cls)`. Null for
// any other class; the caller then calls it.
nb::object new_instance(nb::handle cls, Body::Function init);

// `group[key] = item` for "pos0", "pos1", ... and the given items, in order.
void set_positional_items(nb::handle group, nb::handle items);

// `cls(...)` goes straight to __init__ with the call's own arguments while
// __init__ is the compiled `init` and `cls.__new__` is object's or dict's
// (which ignore arguments). Anything assigned later, and any subclass, takes
// the generic call. For DataItem and DataGroup.
void construct_directly(nb::handle cls, Body::Function init);

}  // namespace tessam::views::fast
