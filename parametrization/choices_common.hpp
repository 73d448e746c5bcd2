// What the choice, entity, file and geographic fields share: the first keys of
// their field specifications, the per-request state of the fields whose only
// per-request evaluation is their visibility, and the checks of stored ids.
#pragma once

#include "parametrization/parametrization.hpp"

namespace tessam::parametrization {

// `_generate` of the entity, file and geographic fields: the specification
// with the request's visibility, its exception record, and no constraint
// violations. The record's callback exception entry is made outside dynamic
// arrays only, or `everywhere`.
enum class Entries { outside_arrays, everywhere };
nb::object visibility_only_state(const Args& a, Entries entries);

// The value checks of fields that store platform ids (entities, files):
// `single` and `multi` are the class names the messages carry.
void check_id_or_none(nb::handle value, const char* single);
void check_id_list(nb::handle value, const char* multi);

// `iter(value)`, or TypeError `message` raised from None when the value cannot be iterated.
nb::object iterate_or_refuse(nb::handle value, const char* message);

}  // namespace tessam::parametrization
