// What the choice, entity, file and geographic fields share: the first keys of
// their field specifications, the per-request state of the fields whose only
// per-request evaluation is their visibility, and the checks of stored ids.
#pragma once

#include "parametrization/parametrization.hpp"

namespace tessam::parametrization {

// The "name" of a field specification: the field's own `_name` when it is
// true (a non-empty text), else the path the field is asked for.
nb::object specified_name(nb::handle field, nb::handle path);

// What a field specification hands out for a list the field was declared
// with: a copy, so that the editor's side of a request cannot change the field
// that serves every request. Anything that is not a list is handed out as it is.
nb::object handed_out(nb::handle value);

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

// `list` exactly, not a subclass and not None, else TypeError "Expected list, got ...".
void require_exact_list(nb::handle value);

// `iter(value)`, or TypeError `message` raised from None when the value cannot be iterated.
nb::object iterate_or_refuse(nb::handle value, const char* message);

}  // namespace tessam::parametrization
