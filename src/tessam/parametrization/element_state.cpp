// The records every form element's per-request state is made of: visibility, exceptions and violations.
#include "tessam/parametrization/parametrization.hpp"

namespace tessam::parametrization {

using namespace nb::literals;

nb::dict exception_record(const Args& a, const nb::python_error& error, const char* origin) {
    Handling handling(error);
    nb::handle exception = error.value();
    const bool shown = nb::isinstance(exception, nb::make_tuple(a.global("UserError"), a.global("UserException")));
    nb::dict record;
    record["origin"] = origin;
    record["message"] = shown ? nb::object(nb::str(exception)) : nb::none();
    a.global("logger").attr("exception")("", "exc_info"_a = exception);
    return record;
}

nb::object request_visibility(nb::handle handler, nb::handle visible, nb::handle params,
                              nb::handle dynamic_array_name, nb::handle entity_id, nb::handle entity_name,
                              nb::list records) {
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
        entry["label"] = label;
        entry["parametrization_path"] = name;
        entry["message"] = record["message"];
        entries.append(entry);
    }
}

nb::list callback_exception_entries(nb::handle element, nb::handle name, nb::list records) {
    nb::list entries;
    if (nb::len(records) > 0) add_callback_exception_entries(entries, element.attr("_ui_name"), name, records);
    return entries;
}

nb::dict request_state(nb::handle specification, nb::handle entries, nb::handle violations) {
    nb::dict state;
    state["parametrization"] = specification;
    state["callback_exceptions"] = entries;
    state["constraint_violations"] = violations;
    return state;
}

nb::list constraint_violations(nb::handle element, nb::handle name, bool violated) {
    nb::list violations;
    if (violated) {
        nb::dict violation;
        violation["label"] = element.attr("_ui_name");
        violation["parametrization_path"] = name;
        violations.append(violation);
    }
    return violations;
}

namespace {

nb::object visibility_only_state(const Args& a, bool reported_in_arrays) {
    nb::handle self = a["self"], name = a["name"], array = a["dynamic_array_name"];
    nb::object specification = self.attr("_generate_entity_type")(name);
    nb::list records;
    nb::object visibility = request_visibility(self.attr("_handle_visible_constraint"), self.attr("_visible"),
                                               a["params"], array, a["entity_id"], a["entity_name"], records);
    specification["visible"] = visibility;
    specification["callback_exceptions"] = records;
    const bool reported = reported_in_arrays || array.is_none();
    nb::object entries =
        reported ? nb::object(callback_exception_entries(self, name, records)) : nb::list();
    return request_state(specification, entries, nb::list());
}

}  // namespace

nb::object visibility_only_generate(const Args& a) { return visibility_only_state(a, false); }

nb::object visibility_only_generate_everywhere(const Args& a) { return visibility_only_state(a, true); }

nb::object static_generate(const Args& a) {
    return request_state(a["self"].attr("_generate_entity_type")(a["name"]), nb::list(), nb::list());
}

}  // namespace tessam::parametrization
