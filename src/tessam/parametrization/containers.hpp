// What the form's containers (root, layout groups, dynamic arrays, tables)
// share: their children.
#pragma once

#include "tessam/parametrization/parametrization.hpp"

namespace tessam::parametrization {

// A child's place in params: the container's dotted path, a point, the child's
// key. A container without a path is written as the text None.
nb::str child_path(nb::handle path, nb::handle key);

// Names beginning with "_" are a container's own settings or an app's
// auxiliary values, never children.
bool is_private_name(nb::handle name);

// Calls visit(name, element) for each entry of a container's `_attrs`, in the
// mapping's order. The first error stops the walk, as in a for loop.
template <class Visit>
void for_each_entry(nb::handle container, Visit&& visit) {
    nb::object items = nb::getattr(container, "_attrs"_name).attr("items"_name)();
    for (nb::handle item : items) {
        // A mapping's items are pairs; anything else unpacks as the interpreter
        // unpacks it.
        if (is_exactly<nb::tuple>(item) && nb::len(item) == 2) {
            nb::tuple pair = nb::borrow<nb::tuple>(item);
            visit(pair[0], pair[1]);
            continue;
        }
        auto [name, element] = unpack_pair(item);
        visit(name, element);
    }
}

// The same for the public entries only: the container's children.
template <class Visit>
void for_each_child(nb::handle container, Visit&& visit) {
    for_each_entry(container, [&](nb::handle name, nb::handle element) {
        if (!is_private_name(name)) visit(name, element);
    });
}

// `container.<name>` for a setting kept in `_attrs`. Read there directly while
// the class's `__getattr__` is the module's own and nothing on the class or
// instance answers to the name first.
nb::object group_attribute(nb::handle container, nb::handle name);

// `isinstance(value, cls)`, without the class's own check when the value's
// class derives from it. Form classes such as Field are abstract classes, whose
// check runs interpreted code.
bool is_instance(nb::handle value, nb::handle cls);

// Elements that add values to the valid params: layout groups and fields of any
// kind, and output fields, hidden fields and dynamic arrays of exactly those
// classes. Line breaks and buttons do not.
bool takes_part_in_validation(const Args& a, nb::handle element);

// `mapping[key]` for a mapping a child returned.
nb::object item(nb::handle mapping, const char* key);

// `target.extend(values)`.
void extend(nb::handle target, nb::handle values);

// The controller's flag that makes constraint violations block the user, read
// on the job context's class at each call.
bool constraints_enforced(const Args& a);

// Whether an element's own name (the `_name` that replaces its attribute name
// in params) is set and holds a point. No column of a dynamic array or table
// may have one.
bool has_dotted_own_name(nb::handle element);

}  // namespace tessam::parametrization
