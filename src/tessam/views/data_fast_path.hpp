// The fast-path core of the data view: serialising data groups and items, and display values.
#pragma once

#include "support/support.hpp"

namespace tessam::views::fast {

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
};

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

}  // namespace tessam::views::fast
