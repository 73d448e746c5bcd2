// The records of every form element's per-request state: visibility, exceptions, violations.
#include "tessam/parametrization/form_walk.hpp"

namespace tessam::parametrization {

using namespace nb::literals;

// Turns visibility rules and failed callbacks into the plain dicts and lists that make up an
// element's state. A failed callback becomes a record with its origin and message, records become
// entries with the element's label and path, and request_state joins the specification, entries
// and violations. The visibility-only functions run this whole path for elements whose visibility
// is the one rule to evaluate. For an element inside a dynamic array they can leave the entries
// out while keeping the records in the specification, where the array's own generation collects
// them.
nb::dict exception_record(const Args& a, const nb::python_error& error, const char* origin) {
    Handling handling(error);
    nb::handle exception = error.value();
    const bool shown = nb::isinstance(exception, nb::make_tuple(a.global("UserError"), a.global("UserException")));
    nb::dict record;
    record["origin"_name] = origin;
    // Only the text of the two user exception classes reaches the user. Any other exception gives
    // None as its message and is found in the log alone.
    record["message"_name] = shown ? nb::object(nb::str(exception)) : nb::none();
    a.global("logger").attr("exception"_name)("", "exc_info"_a = exception);
    return record;
}

nb::object request_visibility(nb::handle handler, nb::handle visible, nb::handle params,
                              nb::handle dynamic_array_name, nb::handle entity_id, nb::handle entity_name,
                              nb::list records) {
    // The array name is passed only when the handle is valid, so a handler without that parameter
    // can be called too. A None is a valid handle and is passed on.
    nb::object pair = dynamic_array_name.is_valid()
                          ? handler(visible, params, dynamic_array_name, "entity_id"_a = entity_id,
                                    "entity_name"_a = entity_name)
                          : handler(visible, params, "entity_id"_a = entity_id, "entity_name"_a = entity_name);
    auto [visibility, record] = unpack_pair(pair);
    if (truthy(record)) records.append(record);
    return visibility;
}

void add_callback_exception_entries(nb::list entries, nb::handle label, nb::handle name, nb::handle records) {
    for (nb::handle record : records) {
        nb::dict entry;
        entry["label"_name] = label;
        entry["parametrization_path"_name] = name;
        // The origin of the record is dropped; label and path are the same for all entries of one
        // call.
        entry["message"_name] = record["message"_name];
        entries.append(entry);
    }
}

nb::list callback_exception_entries(nb::handle element, nb::handle name, nb::list records) {
    nb::list entries;
    // The label is read from the element only when there is something to report.
    if (nb::len(records) > 0) add_callback_exception_entries(entries, get_own(element, "_ui_name"_name), name, records);
    return entries;
}

nb::dict request_state(nb::handle specification, nb::handle entries, nb::handle violations) {
    nb::dict state;
    state["parametrization"_name] = specification;
    state["callback_exceptions"_name] = entries;
    state["constraint_violations"_name] = violations;
    return state;
}

nb::list constraint_violations(nb::handle element, nb::handle name, bool violated) {
    nb::list violations;
    if (violated) {
        nb::dict violation;
        violation["label"_name] = get_own(element, "_ui_name"_name);
        violation["parametrization_path"_name] = name;
        violations.append(violation);
    }
    return violations;
}

namespace {

nb::object visibility_only_state(Walk& a, nb::handle self, nb::handle name, nb::handle params,
                                 nb::handle array, Identity who, bool reported_in_arrays) {
    nb::object specification = entity_type_of(a, self, name);
    nb::list records;
    auto [visibility, record] = visible_constraint(a, self, get_own(self, "_visible"_name), params, array, who);
    if (truthy(record)) records.append(record);
    specification["visible"_name] = visibility;
    specification["callback_exceptions"_name] = records;
    // Inside an array the records stay in the specification, from which the array reports them
    // itself; entries here as well would report them twice.
    const bool reported = reported_in_arrays || !array.is_valid() || array.is_none();
    nb::object entries =
        reported ? nb::object(callback_exception_entries(self, name, records)) : nb::list();
    return request_state(specification, entries, nb::list());
}

nb::object visibility_only_state(const Args& a, bool reported_in_arrays) {
    Walk walk(a);
    return visibility_only_state(walk, a["self"], a["name"], a["params"], a["dynamic_array_name"], identity_of(a),
                                 reported_in_arrays);
}

}  // namespace

nb::object visibility_only_generate(const Args& a) { return visibility_only_state(a, false); }

nb::object visibility_only_generate_direct(Walk& a, nb::handle self, nb::handle name, nb::handle params,
                                           nb::handle array, Identity who) {
    // An invalid handle becomes None, the form in which a call from Python says that there is no
    // array.
    return visibility_only_state(a, self, name, params, array.is_valid() ? array : Py_None, who, false);
}

nb::object visibility_only_generate_everywhere(const Args& a) { return visibility_only_state(a, true); }

nb::object static_generate(const Args& a) {
    // Evaluates no rule, so params play no part and both lists are empty.
    return request_state(a["self"].attr("_generate_entity_type"_name)(a["name"]), nb::list(), nb::list());
}

}  // namespace tessam::parametrization
