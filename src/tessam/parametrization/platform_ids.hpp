// What the entity and file fields share: platform-id values, their checks, and
// the objects they stand for.
#pragma once

#include "tessam/parametrization/parametrization.hpp"

namespace tessam::parametrization {

// The keys the entity and file field specifications start with: "name",
// "description", "parametrization_path", "ui_name", "flex" and "type".
nb::dict platform_field_head(nb::handle field, nb::handle name);

// A kind of platform object that params hold as its id. The bodies below are
// declared with the kind bound: `Body(serialize_id, &entity)`.
struct PlatformObject {
    const char* single;        // the class of one object, as the messages name it
    const char* multi;         // the class of a list of them
    const char* id_attribute;  // the attribute that holds the id
    const char* not_an_id;     // the message for a stored id that is no integer
    const char* not_a_list;    // the message for a stored list of ids that is no sequence
    const char* none_in_list;  // the message for a None among them
    // The object of an id, which is an int.
    nb::object (*from_id)(const Args& a, nb::handle id, nb::handle api);
};

// `_specific_validation`: an id or None; a list of ids.
nb::object check_id(const Args& a);
nb::object check_ids(const Args& a);

// `_serialize_param`: the id of an object; the ids of a list of them.
nb::object serialize_id(const Args& a);
nb::object serialize_ids(const Args& a);

// `_deserialize_param`: the object of a stored id (None for None); TypeError
// for an id not exactly an int. For a stored list, the objects of its ids;
// TypeError for a non-sequence or a None among the ids.
nb::object deserialize_id(const Args& a);
nb::object deserialize_ids(const Args& a);

}  // namespace tessam::parametrization
