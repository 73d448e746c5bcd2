// What the entity and file fields share: values that are platform ids, their checks, and the objects they stand for.
#pragma once

#include "parametrization/parametrization.hpp"

namespace tessam::parametrization {

// The keys the entity and file field specifications start with: "name",
// "description", "parametrization_path", "ui_name", "flex" and "type".
nb::dict platform_field_head(nb::handle field, nb::handle name);

// The value checks: `single` and `multi` are the class names the messages carry.
void check_id_or_none(nb::handle value, const char* single);
void check_id_list(nb::handle value, const char* multi);

// A kind of platform object that params hold as its id.
struct PlatformObject {
    const char* id_attribute;  // the attribute that holds the id
    const char* name;          // the class name in the messages
    const char* not_an_id;     // the message for a stored id that is no integer
    // The object of an id, which is an int.
    nb::object (*from_id)(const Args& a, nb::handle id, nb::handle api);
};

// The stored form of an object, and of a list of them: ids.
nb::object stored_id(const PlatformObject& kind, nb::handle object);
nb::object stored_ids(const PlatformObject& kind, nb::handle objects);

// The object of a stored id (None for None); TypeError for an id that is not exactly an int.
nb::object object_from_id(const PlatformObject& kind, const Args& a, nb::handle value, nb::handle api);
// The objects of a stored list of ids; TypeError for a value that is no
// sequence, and for a None among the ids.
nb::object objects_from_ids(const PlatformObject& kind, const Args& a, nb::handle value, nb::handle api);

}  // namespace tessam::parametrization
